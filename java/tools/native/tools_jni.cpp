// The native methods of com.example.tools.ToolsLibrary: the library's own
// configuration reading and effect settings for the tools, in a library of
// their own (libcorvassa_tools.so) that no app loads. Each call is
// self-contained (no state between calls), so calls may overlap. No C++
// exception may cross into the VM: every entry point catches them all and
// answers null.

#include <jni.h>

#include <cstring>
#include <string>
#include <vector>

#include "chain_settings.h"
#include "core/config_loader.h"
#include "jni/java_strings.h"

namespace {

using corvassa::AudioParams;
using corvassa::ConfigLine;

// readConfigFile's answers.
constexpr jint kRead = 0;
// Also the answer for a contents array that is null or empty, a path that could not be copied, and
// a result that could not be stored.
constexpr jint kUnreadable = 1;
constexpr jint kTooLarge = 2;

// Empty input gives an array of length zero; null means the VM could not allocate it, with an
// OutOfMemoryError pending.
jbyteArray byte_array(JNIEnv* env, const std::string& bytes) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
    if (array != nullptr && !bytes.empty())
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

// Offset of a view into text, and of its end.
void put_span(std::vector<jint>& out, const std::string& text, std::string_view part) {
    // The view must point into text itself, since the offset is a pointer difference. A view
    // without data has no such place and becomes the empty span 0, 0. In "a 1\nclarity 3" the key
    // of the second line gives 4, 11.
    const jint start = part.data() == nullptr ? 0 : static_cast<jint>(part.data() - text.data());
    out.push_back(start);
    out.push_back(start + static_cast<jint>(part.size()));
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_example_tools_ToolsLibrary_maxConfigBytes(JNIEnv*, jclass) {
    return static_cast<jint>(corvassa::kMaxConfigBytes);
}

// A key's index here is the field number that chainSettings expects in its values array. The
// scalar names come first, then the bands counted from one, so index kEffectValueCount is "eq1".
JNIEXPORT jobjectArray JNICALL Java_com_example_tools_ToolsLibrary_configKeys(JNIEnv* env, jclass) {
    try {
        jclass string_class = env->FindClass("java/lang/String");
        if (string_class == nullptr) return nullptr;
        jobjectArray keys = env->NewObjectArray(corvassa::kConfigFieldCount, string_class, nullptr);
        if (keys == nullptr) return nullptr;
        for (int f = 0; f < corvassa::kConfigFieldCount; ++f) {
            const std::string key = f < corvassa::kEffectValueCount
                                        ? corvassa::kConfigKeys[f]
                                        : "eq" + std::to_string(f - corvassa::kEffectValueCount + 1);
            jstring text = env->NewStringUTF(key.c_str());
            // The VM has an exception pending at this point, and storing an element in that state
            // is not allowed.
            if (text == nullptr) return nullptr;
            env->SetObjectArrayElement(keys, f, text);
            // Released on each turn, so the number of local references does not grow with the
            // number of keys.
            env->DeleteLocalRef(text);
        }
        return keys;
    } catch (...) {
        return nullptr;
    }
}

// The status is the return value and the bytes go into contents[0], which is written only after a
// successful read. Being a number, the answer to a C++ exception is kUnreadable rather than null.
JNIEXPORT jint JNICALL Java_com_example_tools_ToolsLibrary_readConfigFile(JNIEnv* env, jclass,
                                                                          jstring path,
                                                                          jobjectArray contents) {
    if (contents == nullptr || env->GetArrayLength(contents) < 1) return kUnreadable;
    try {
        bool ok;
        const std::string file = corvassa::copy_path(env, path, ok);
        if (!ok) return kUnreadable;
        std::string bytes;
        // Starts false, so a failed read that does not set it is reported as kUnreadable.
        bool too_large = false;
        if (!corvassa::read_config_contents(file, bytes, &too_large))
            return too_large ? kTooLarge : kUnreadable;
        jbyteArray array = byte_array(env, bytes);
        if (array == nullptr) return kUnreadable;
        env->SetObjectArrayElement(contents, 0, array);
        // The store throws ArrayStoreException when the element type of contents cannot hold a
        // byte array.
        return env->ExceptionCheck() ? kUnreadable : kRead;
    } catch (...) {
        return kUnreadable;
    }
}

// Flattens the parsed lines into eleven ints each: three values, then four start and end pairs, so
// line i begins at index 11 * i. Offsets count bytes of contents, not characters, and differ from
// String indices after any multi-byte character.
JNIEXPORT jintArray JNICALL Java_com_example_tools_ToolsLibrary_readConfigLines(JNIEnv* env, jclass,
                                                                               jbyteArray contents) {
    if (contents == nullptr) return nullptr;
    try {
        // This copy has to stay alive and unchanged through the loop, because the spans are
        // measured against its buffer.
        std::string text(static_cast<size_t>(env->GetArrayLength(contents)), '\0');
        if (!text.empty()) {
            env->GetByteArrayRegion(contents, 0, static_cast<jsize>(text.size()),
                                    reinterpret_cast<jbyte*>(&text[0]));
            if (env->ExceptionCheck()) return nullptr;
        }
        // Per line: status, field, the value's bits, then the offsets of the
        // line, the key, the text passed over in the key and after the number.
        std::vector<jint> out;
        corvassa::ConfigLineReader reader(text);
        std::string_view line_text;
        ConfigLine line;
        while (reader.next(line_text, line)) {
            out.push_back(static_cast<jint>(line.status));
            out.push_back(line.field);
            jint bits;
            static_assert(sizeof bits == sizeof line.value, "a float's bits in a jint");
            // Copying the bits keeps NaN patterns and the sign of zero intact; 1.0f travels as
            // 1065353216.
            std::memcpy(&bits, &line.value, sizeof bits);
            out.push_back(bits);
            put_span(out, text, line_text);
            put_span(out, text, line.key);
            put_span(out, text, line.ignored_in_key);
            put_span(out, text, line.ignored);
        }
        // With no lines the result is an empty array, so null is left to mean failure.
        jintArray array = env->NewIntArray(static_cast<jsize>(out.size()));
        if (array != nullptr && !out.empty())
            env->SetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
        return array;
    } catch (...) {
        return nullptr;
    }
}

// Returns 15 leading floats and then seven for each band, so band j starts at 15 + 7 * j and ten
// bands give 85 in all.
JNIEXPORT jfloatArray JNICALL Java_com_example_tools_ToolsLibrary_chainSettings(
    JNIEnv* env, jclass, jfloatArray values, jstring device, jboolean mapped, jint sample_rate) {
    if (values == nullptr) return nullptr;
    try {
        // An exact match is required: a shorter array would make the region copy throw, and extra
        // entries would belong to no field.
        if (env->GetArrayLength(values) != corvassa::kConfigFieldCount) return nullptr;
        float given[corvassa::kConfigFieldCount];
        env->GetFloatArrayRegion(values, 0, corvassa::kConfigFieldCount, given);
        if (env->ExceptionCheck()) return nullptr;
        AudioParams params;
        for (int f = 0; f < corvassa::kConfigFieldCount; ++f) corvassa::config_field(params, f) = given[f];
        bool ok;
        const std::string text = corvassa::copy_device_text(env, device, ok);
        if (!ok) return nullptr;
        const corvassa::tools::ChainSettings s =
            corvassa::tools::chain_settings(params, text, mapped == JNI_TRUE, sample_rate);
        // The order ToolsLibrary documents.
        std::vector<jfloat> out;
        out.push_back(s.tablet ? 1.0f : 0.0f);
        for (const auto* filter : {&s.bass, &s.treble, &s.clarity}) {
            out.push_back(filter->weight);
            out.push_back(filter->coefficient);
        }
        for (float v : {s.width, s.volume_gain, s.threshold, s.ratio, s.attack_time, s.release_time,
                        s.attack_coefficient, s.release_coefficient})
            out.push_back(v);
        // The flag is sent as 1 or 0; when it is 1, the four coefficients after it are zero.
        for (const auto& band : s.bands) {
            for (float v : {band.frequency, band.gain, band.bypassed ? 1.0f : 0.0f, band.coefficients.b0,
                            band.coefficients.k, band.coefficients.b2, band.coefficients.a2})
                out.push_back(v);
        }
        jfloatArray array = env->NewFloatArray(static_cast<jsize>(out.size()));
        if (array != nullptr) env->SetFloatArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
        return array;
    } catch (...) {
        // A C++ exception ends as a bare null without a Java exception being raised for it, so the
        // caller has to test the result.
        return nullptr;
    }
}

}  // extern "C"
