// The five native methods of com.example.Corvassa. The Java class declares
// them synchronized, so calls never overlap and nothing here needs a lock.
// No C++ exception may cross into the VM: every entry point catches them all.

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "../core/audio_params.h"
#include "../core/audio_processor.h"
#include "../core/config_loader.h"
#include "host_record.h"
#include "java_strings.h"

using corvassa::AudioParams;
using corvassa::AudioProcessor;
using corvassa::current_params;
using corvassa::copy_device_text;
using corvassa::copy_path;

namespace {

AudioProcessor* g_audio_processor = nullptr;

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_example_Corvassa_initAudioProcessor(JNIEnv* env, jclass,
                                                                    jstring config_path,
                                                                    jstring device_model) {
    if (g_audio_processor != nullptr) return;
    try {
        bool ok;
        const std::string device = copy_device_text(env, device_model, ok);
        if (!ok) return;
        g_audio_processor = new AudioProcessor(current_params, device);
        const std::string path = copy_path(env, config_path, ok);
        if (!ok) return;
        corvassa::load_config(g_audio_processor, path);
    } catch (...) {
    }
}

JNIEXPORT void JNICALL Java_com_example_Corvassa_processAudio(JNIEnv* env, jclass,
                                                              jfloatArray samples, jint channels,
                                                              jint sample_rate) {
    if (samples == nullptr || g_audio_processor == nullptr) return;
    const jsize n = env->GetArrayLength(samples);
    try {
        // One copy into the processor's reusable block and one back; on a
        // failed copy in, or without memory for the block, the host's array
        // stays as it was.
        g_audio_processor->process_host_block(
            static_cast<size_t>(n), channels, sample_rate,
            [&](float* block) {
                if (n > 0) env->GetFloatArrayRegion(samples, 0, n, block);
                return !env->ExceptionCheck();
            },
            [&](const float* block) {
                if (n > 0) env->SetFloatArrayRegion(samples, 0, n, block);
            });
    } catch (...) {
    }
}

JNIEXPORT void JNICALL Java_com_example_Corvassa_updateAudioParams(
    JNIEnv* env, jclass, jfloat bass_boost, jfloat treble_boost, jfloat spatial_width,
    jfloat clarity, jfloat volume_boost, jfloat dynamic_range, jfloatArray eq_gains) {
    static_assert(corvassa::kEffectValueCount == 6,
                  "updateAudioParams takes one argument per effect value of the value table");
    try {
        AudioParams params;
        params.bass_boost = bass_boost;
        params.treble_boost = treble_boost;
        params.spatial_width = spatial_width;
        params.clarity = clarity;
        params.volume_boost = volume_boost;
        params.dynamic_range = dynamic_range;
        // Bands the array does not reach stay 2.0; entries past the tenth are
        // ignored. A null array counts as an empty one.
        if (eq_gains != nullptr) {
            const jsize n = std::min<jsize>(env->GetArrayLength(eq_gains), corvassa::kBandCount);
            if (n > 0) {
                env->GetFloatArrayRegion(eq_gains, 0, n, params.eq_gains.data());
                if (env->ExceptionCheck()) return;
            }
        }
        corvassa::update_params(g_audio_processor, params);
    } catch (...) {
    }
}

JNIEXPORT void JNICALL Java_com_example_Corvassa_destroyAudioProcessor(JNIEnv*, jclass) {
    if (g_audio_processor == nullptr) return;
    delete g_audio_processor;
    g_audio_processor = nullptr;
}

JNIEXPORT jboolean JNICALL Java_com_example_Corvassa_loadConfig(JNIEnv* env, jclass,
                                                                jstring config_path) {
    try {
        bool ok;
        const std::string path = copy_path(env, config_path, ok);
        if (!ok) return JNI_FALSE;
        // Without a processor nothing is lost: one built later starts from
        // the values read.
        return corvassa::load_config(g_audio_processor, path) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

}  // extern "C"
