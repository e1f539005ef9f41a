// The native methods of com.example.tools.library.ToolsLibrary: the library's own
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
#include "value_table.h"

namespace {

using corvassa::AudioParams;
using corvassa::ConfigLine;

// readConfigFile's answers.
constexpr jint kRead = 0;
// Also the answer for unusable arguments, a failed allocation and a caught exception, not just for
// a file that cannot be read.
constexpr jint kUnreadable = 1;
// Given only when the reader itself reports the size as the reason.
constexpr jint kTooLarge = 2;

// Null means that the VM could not allocate the array, and its OutOfMemoryError is then pending.
// Empty input gives an array of length 0, not null.
jbyteArray byte_array(JNIEnv* env, const std::string& bytes) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
    if (array != nullptr && !bytes.empty())
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

// A null result leaves a Java exception pending, so callers must return without further work in
// the VM. NewStringUTF reads up to the first zero byte and expects modified UTF-8.
jobjectArray string_array(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass string_class = env->FindClass("java/lang/String");
    if (string_class == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()), string_class, nullptr);
    if (array == nullptr) return nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        jstring text = env->NewStringUTF(texts[i].c_str());
        if (text == nullptr) return nullptr;
        env->SetObjectArrayElement(array, static_cast<jsize>(i), text);
        // The array keeps the string alive by itself. Without this release each text would hold a
        // local reference until the native method returns, and their number is limited.
        env->DeleteLocalRef(text);
    }
    return array;
}

// Like byte_array, tells a failed allocation (null) from no values (length 0).
jfloatArray float_array(JNIEnv* env, const std::vector<jfloat>& values) {
    jfloatArray array = env->NewFloatArray(static_cast<jsize>(values.size()));
    if (array != nullptr && !values.empty())
        env->SetFloatArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
}

// The record chainSettings answers, described once: each slot's name (the
// Java side finds its offsets by these) and how it is read. The head first,
// then the band slots once per band.
using corvassa::tools::BandSettings;
using corvassa::tools::ChainSettings;

// Ties a name to the function that reads its value. The lambdas capture nothing, so they convert
// to plain function pointers and the tables can be constexpr.
template <typename Record>
struct Slot {
    const char* name;
    float (*read)(const Record&);
};

constexpr Slot<ChainSettings> kHeadSlots[] = {
    {"tablet", [](const ChainSettings& s) { return s.tablet ? 1.0f : 0.0f; }},
    {"bass.weight", [](const ChainSettings& s) { return s.bass.weight; }},
    {"bass.coefficient", [](const ChainSettings& s) { return s.bass.coefficient; }},
    {"treble.weight", [](const ChainSettings& s) { return s.treble.weight; }},
    {"treble.coefficient", [](const ChainSettings& s) { return s.treble.coefficient; }},
    {"clarity.weight", [](const ChainSettings& s) { return s.clarity.weight; }},
    {"clarity.coefficient", [](const ChainSettings& s) { return s.clarity.coefficient; }},
    {"width", [](const ChainSettings& s) { return s.width; }},
    {"volume.gain", [](const ChainSettings& s) { return s.volume_gain; }},
    {"compressor.threshold", [](const ChainSettings& s) { return s.threshold; }},
    {"compressor.ratio", [](const ChainSettings& s) { return s.ratio; }},
    {"compressor.attackTime", [](const ChainSettings& s) { return s.attack_time; }},
    {"compressor.releaseTime", [](const ChainSettings& s) { return s.release_time; }},
    {"compressor.attackCoefficient", [](const ChainSettings& s) { return s.attack_coefficient; }},
    {"compressor.releaseCoefficient", [](const ChainSettings& s) { return s.release_coefficient; }},
};

// Repeated for each band after the 15 head slots, 7 floats at a time: slot i of band b lies at 15
// + 7 * b + i. The gain (i = 1) of band 2 is therefore at 30.
constexpr Slot<BandSettings> kBandSlots[] = {
    {"frequency", [](const BandSettings& b) { return b.frequency; }},
    {"gain", [](const BandSettings& b) { return b.gain; }},
    {"bypassed", [](const BandSettings& b) { return b.bypassed ? 1.0f : 0.0f; }},
    {"b0", [](const BandSettings& b) { return b.coefficients.b0; }},
    {"k", [](const BandSettings& b) { return b.coefficients.k; }},
    {"b2", [](const BandSettings& b) { return b.coefficients.b2; }},
    {"a2", [](const BandSettings& b) { return b.coefficients.a2; }},
};

// Offset of a view into text, and of its end.
void put_span(std::vector<jint>& out, const std::string& text, std::string_view part) {
    // part must point into text, or have no data at all; the null case is split off because
    // subtracting unrelated pointers is undefined, and it yields the empty span 0, 0. Offsets
    // count bytes: in "bass 2" the part "2" gives 5 and 6.
    const jint start = part.data() == nullptr ? 0 : static_cast<jint>(part.data() - text.data());
    out.push_back(start);
    out.push_back(start + static_cast<jint>(part.size()));
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_example_tools_library_ToolsLibrary_maxConfigBytes(JNIEnv*, jclass) {
    return static_cast<jint>(corvassa::kMaxConfigBytes);
}

JNIEXPORT jobjectArray JNICALL Java_com_example_tools_library_ToolsLibrary_valueTexts(JNIEnv* env, jclass) {
    try {
        return string_array(env, corvassa::tools::value_texts(corvassa::kValueTable));
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jfloatArray JNICALL Java_com_example_tools_library_ToolsLibrary_valueNumbers(JNIEnv* env, jclass) {
    try {
        return float_array(env, corvassa::tools::value_numbers(corvassa::kValueTable));
    } catch (...) {
        return nullptr;
    }
}

// Names a single band's slots or the head's. The band names come once, without a band number, and
// the caller repeats them for each band.
JNIEXPORT jobjectArray JNICALL Java_com_example_tools_library_ToolsLibrary_settingsLayout(JNIEnv* env, jclass,
                                                                                jboolean band) {
    try {
        std::vector<std::string> names;
        if (band == JNI_TRUE) {
            for (const auto& slot : kBandSlots) names.push_back(slot.name);
        } else {
            for (const auto& slot : kHeadSlots) names.push_back(slot.name);
        }
        return string_array(env, names);
    } catch (...) {
        return nullptr;
    }
}

// The status is the return value, and the file's bytes go out through contents[0]. They are passed
// on undecoded, so byte offsets into them keep their meaning.
JNIEXPORT jint JNICALL Java_com_example_tools_library_ToolsLibrary_readConfigFile(JNIEnv* env, jclass,
                                                                          jstring path,
                                                                          jobjectArray contents) {
    if (contents == nullptr || env->GetArrayLength(contents) < 1) return kUnreadable;
    try {
        bool ok;
        const std::string file = corvassa::copy_path(env, path, ok);
        if (!ok) return kUnreadable;
        std::string bytes;
        // Starts as false, so a failure that does not set it is answered as kUnreadable.
        bool too_large = false;
        if (!corvassa::read_config_contents(file, bytes, &too_large))
            return too_large ? kTooLarge : kUnreadable;
        jbyteArray array = byte_array(env, bytes);
        if (array == nullptr) return kUnreadable;
        // Storing throws in the VM if the caller's array cannot hold a byte[]; the check on the
        // next line turns that into kUnreadable.
        env->SetObjectArrayElement(contents, 0, array);
        return env->ExceptionCheck() ? kUnreadable : kRead;
    } catch (...) {
        return kUnreadable;
    }
}

JNIEXPORT jintArray JNICALL Java_com_example_tools_library_ToolsLibrary_readConfigLines(JNIEnv* env, jclass,
                                                                               jbyteArray contents) {
    if (contents == nullptr) return nullptr;
    try {
        // The views the reader hands out are turned into offsets against this string, so it must
        // neither change nor go away until the loop is done.
        std::string text(static_cast<size_t>(env->GetArrayLength(contents)), '\0');
        // An empty array skips the copy and goes on to give an answer of length 0.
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
        // Each line adds 11 ints: three single ones and four spans of two. Line n starts at 11 *
        // n, and the Java side has to step by the same number, so a new entry here changes the
        // format for both.
        while (reader.next(line_text, line)) {
            out.push_back(static_cast<jint>(line.status));
            out.push_back(line.field);
            jint bits;
            static_assert(sizeof bits == sizeof line.value, "a float's bits in a jint");
            // Copies the pattern instead of converting the number, so fractions and NaNs survive:
            // 1.0f travels as 0x3F800000, not as 1.
            std::memcpy(&bits, &line.value, sizeof bits);
            out.push_back(bits);
            put_span(out, text, line_text);
            put_span(out, text, line.key);
            put_span(out, text, line.ignored_in_key);
            put_span(out, text, line.ignored);
        }
        jintArray array = env->NewIntArray(static_cast<jsize>(out.size()));
        // No lines give an empty array; null is kept for failures.
        if (array != nullptr && !out.empty())
            env->SetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
        return array;
    } catch (...) {
        return nullptr;
    }
}

// Builds and drops a whole chain at each call. The answer holds 15 + 7 * kBandCount floats, or is
// null if an argument does not fit or something fails.
JNIEXPORT jfloatArray JNICALL Java_com_example_tools_library_ToolsLibrary_chainSettings(
    JNIEnv* env, jclass, jfloatArray values, jstring device, jboolean mapped, jint sample_rate) {
    if (values == nullptr) return nullptr;
    try {
        // given has a fixed size and is read by position, so a shorter or longer array is refused
        // and not padded or cut.
        if (env->GetArrayLength(values) != corvassa::kConfigFieldCount) return nullptr;
        float given[corvassa::kConfigFieldCount];
        env->GetFloatArrayRegion(values, 0, corvassa::kConfigFieldCount, given);
        // The VM must not be called on with an exception pending, and copy_device_text below uses
        // env again.
        if (env->ExceptionCheck()) return nullptr;
        AudioParams params;
        for (int f = 0; f < corvassa::kConfigFieldCount; ++f) corvassa::config_field(params, f) = given[f];
        bool ok;
        const std::string text = corvassa::copy_device_text(env, device, ok);
        if (!ok) return nullptr;
        const corvassa::tools::ChainSettings s =
            corvassa::tools::chain_settings(params, text, mapped == JNI_TRUE, sample_rate);
        // The slots in the order settingsLayout names them.
        std::vector<jfloat> out;
        for (const auto& slot : kHeadSlots) out.push_back(slot.read(s));
        // All the bands are written, bypassed ones too, so that the offsets do not depend on the
        // sample rate.
        for (const auto& band : s.bands) {
            for (const auto& slot : kBandSlots) out.push_back(slot.read(band));
        }
        return float_array(env, out);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
