/*
 * Copies Java strings into std::string, and releases the characters it got from the VM even when
 * the copy throws. An empty result with ok still true is a valid answer, so callers must look at
 * ok to tell it from a failure.
 */
#include "java_strings.h"

#include <limits.h>

#include <cstdint>

#include "../core/utf8.h"

namespace corvassa {

std::string copy_device_text(JNIEnv* env, jstring text, bool& ok) {
    ok = true;
    if (text == nullptr) return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        ok = false;
        return std::string();
    }
    std::string copy;
    try {
        copy = chars;
    } catch (...) {
        ok = false;
    }
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

std::string copy_path(JNIEnv* env, jstring text, bool& ok) {
    ok = true;
    if (text == nullptr) return std::string();
    const jsize length = env->GetStringLength(text);
    // PATH_MAX counts the terminating null, so a length equal to it is already too long.
    if (length < 0 || length >= PATH_MAX) return std::string();
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {
        ok = false;
        return std::string();
    }
    static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is a UTF-16 code unit");
    std::string path;
    try {
        // Whatever a failed conversion left in path is dropped; ok stays true.
        if (!utf16_to_utf8(reinterpret_cast<const uint16_t*>(chars),
                           static_cast<size_t>(length), path))
            path.clear();
    } catch (...) {
        ok = false;
    }
    env->ReleaseStringChars(text, chars);
    return path;
}

}  // namespace corvassa
