// The core's two log lines have no place in a plugin host: one is about
// configuration files, which the plugin never reads, the other about a
// host's block that could not be copied, which the plugin never makes. The
// plugin drops them here, so it needs no Android log library at run time.

#include <android/log.h>

extern "C" {

int __android_log_write(int, const char*, const char*) { return 0; }

int __android_log_print(int, const char*, const char*, ...) { return 0; }

}  // extern "C"
