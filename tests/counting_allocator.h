// The process's allocator and mutex lock, counted while a thread is inside
// the code under test: a test host includes this in exactly one source file
// (it defines malloc, free, pthread_mutex_lock and the rest) and links with
// its symbols exported, so that a shared library's calls reach these through
// the dynamic linker, as the executable's definitions come first. The
// allocator can also be made to fail, so that out of memory shows as a
// status. Under ThreadSanitizer, which brings an allocator of its own,
// nothing is replaced and nothing counted.
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

namespace corvassa_test {

// Set while the thread is inside the calls that may not allocate or lock.
thread_local bool t_counting = false;
[[maybe_unused]] long g_heap_calls = 0;
[[maybe_unused]] long g_lock_calls = 0;
// Requests of at least this many bytes fail while it is not 0.
[[maybe_unused]] size_t g_fail_from_bytes = 0;

}  // namespace corvassa_test

#if !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    if (corvassa_test::t_counting) ++corvassa_test::g_heap_calls;
    if (corvassa_test::g_fail_from_bytes != 0 && n >= corvassa_test::g_fail_from_bytes) return nullptr;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    if (corvassa_test::t_counting) ++corvassa_test::g_heap_calls;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    if (corvassa_test::t_counting) ++corvassa_test::g_heap_calls;
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (corvassa_test::t_counting && p != nullptr) ++corvassa_test::g_heap_calls;
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    if (corvassa_test::t_counting) ++corvassa_test::g_heap_calls;
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock real_mutex_lock() {
    static MutexLock real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (corvassa_test::t_counting) ++corvassa_test::g_lock_calls;
    return real_mutex_lock()(mutex);
}
}  // extern "C"
#endif
