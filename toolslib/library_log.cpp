// LibraryLog's native method: the lowest priority the process's liblog
// prints. liblog is shared with libcorvassa.so, so the setting covers the
// library's lines too; the library itself stays as an app gets it.
#include <android/log.h>
#include <jni.h>

extern "C" JNIEXPORT void JNICALL Java_com_example_tools_library_LibraryLog_setWarningsOnly(JNIEnv*, jclass) {
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);
}
