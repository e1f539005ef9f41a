// The native methods of com.example.tools.library.CountingChain (see
// counting_chain.h). No C++ exception crosses into the VM.

#include <jni.h>

#include <string>
#include <vector>

#include "core/config_loader.h"
#include "counting_chain.h"
#include "jni/java_strings.h"

namespace {

using corvassa::tools::CountingChain;

// The handle is the pointer openNative returned, as a number; 0 becomes a null pointer. After
// closeNative it must not be used again.
CountingChain* chain_of(jlong handle) { return reinterpret_cast<CountingChain*>(handle); }

}  // namespace

extern "C" {

// Answers a handle that the caller owns until it passes it to closeNative, or 0 if the arguments
// do not fit or construction fails.
JNIEXPORT jlong JNICALL Java_com_example_tools_library_CountingChain_openNative(JNIEnv* env, jclass,
                                                                       jfloatArray values, jstring device,
                                                                       jboolean mapped) {
    if (values == nullptr) return 0;
    try {
        // The length must match exactly, because the values are copied into a fixed array and
        // assigned to the record's fields by position.
        if (env->GetArrayLength(values) != corvassa::kConfigFieldCount) return 0;
        float given[corvassa::kConfigFieldCount];
        env->GetFloatArrayRegion(values, 0, corvassa::kConfigFieldCount, given);
        if (env->ExceptionCheck()) return 0;
        corvassa::AudioParams params;
        for (int f = 0; f < corvassa::kConfigFieldCount; ++f) corvassa::config_field(params, f) = given[f];
        bool ok;
        const std::string text = corvassa::copy_device_text(env, device, ok);
        if (!ok) return 0;
        return reinterpret_cast<jlong>(new CountingChain(params, text, mapped == JNI_TRUE));
    } catch (...) {
        return 0;
    }
}

// The block's clip count, and with process the samples [0, count) through the
// chain in place; -1 without memory, the samples then as they were.
JNIEXPORT jlong JNICALL Java_com_example_tools_library_CountingChain_runNative(JNIEnv* env, jclass, jlong handle,
                                                                      jfloatArray samples, jint count,
                                                                      jint channels, jint sample_rate,
                                                                      jboolean process) {
    CountingChain* chain = chain_of(handle);
    // The null test on samples has to come before GetArrayLength. A count above the array's length
    // is refused here, so the region copies below stay within its bounds.
    if (chain == nullptr || samples == nullptr || count < 0 || count > env->GetArrayLength(samples)) return -1;
    try {
        // The chain works on this native copy. If the allocation throws, the Java array has not
        // been touched yet.
        std::vector<float> block(static_cast<size_t>(count));
        if (count > 0) env->GetFloatArrayRegion(samples, 0, count, block.data());
        if (env->ExceptionCheck()) return -1;
        const int64_t clipped = chain->run(block.data(), block.size(), channels, sample_rate, process == JNI_TRUE);
        // Written back only once run has returned: an exception from it skips this line, and the
        // Java array keeps its old samples. Without process the block is unchanged, so there is
        // nothing to write.
        if (process == JNI_TRUE && count > 0) env->SetFloatArrayRegion(samples, 0, count, block.data());
        return static_cast<jlong>(clipped);
    } catch (...) {
        return -1;
    }
}

// Deleting a null pointer does nothing, so a handle of 0 from a failed openNative may be passed.
// Any other handle may be closed only once.
JNIEXPORT void JNICALL Java_com_example_tools_library_CountingChain_closeNative(JNIEnv*, jclass, jlong handle) {
    delete chain_of(handle);
}

}  // extern "C"
