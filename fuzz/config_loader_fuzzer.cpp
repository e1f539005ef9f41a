// Arbitrary bytes as a configuration file. A file that opens always loads;
// the record keeps its ten bands and its name; it ends exactly as an
// independent reading gives it (the key grammar written anew, each value
// read with std::istream >> float in the classic locale, the last line
// naming a field winning); loading through a processor leaves the same
// record as reading into a plain one, and a block through the processor
// afterwards leaves its lasting states finite. The same bytes grown past
// the size limit fail to load and change nothing, the record and the chain.
// The status the per-line reading gives each line agrees with that
// independent reading: the value stored exactly when the stream reads key
// and value, the text glued to the number (or after a band number) named as
// passed over, and a failed number told apart by the stream's own mark of a
// value too large (its largest float).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "core/audio_processor.h"
#include "jni/host_record.h"
#include "core/config_loader.h"
#include "fuzz_support.h"
#include "lasting_states.h"

namespace corvassa::fuzz {
namespace {

constexpr int kScalarCount = 6;
const char* const kScalarKeys[kScalarCount] = {"bass_boost",   "treble_boost", "spatial_width",
                                               "clarity",      "volume_boost", "dynamic_range"};

// The sixteen fields in key order: the six scalars, then eq1 .. eq10.
std::vector<float*> fields(AudioParams& p) {
    std::vector<float*> f = {&p.bass_boost,   &p.treble_boost, &p.spatial_width,
                             &p.clarity,      &p.volume_boost, &p.dynamic_range};
    for (float& g : p.eq_gains) f.push_back(&g);
    return f;
}

// Which field a key names, read independently of the loader: a scalar name,
// or "eq", an optional '+', digits whose value is 1..10 (leading zeros
// allowed), then anything (rest, when given, is set to it). -1 for none.
int field_of_key(const std::string& key, std::string* rest = nullptr) {
    for (int i = 0; i < kScalarCount; ++i)
        if (key == kScalarKeys[i]) return i;
    if (key.compare(0, 2, "eq") != 0) return -1;
    size_t pos = 2;
    if (pos < key.size() && key[pos] == '+') ++pos;
    const size_t digits_start = pos;
    while (pos < key.size() && key[pos] >= '0' && key[pos] <= '9') ++pos;
    if (pos == digits_start) return -1;
    size_t first = digits_start;
    while (first + 1 < pos && key[first] == '0') ++first;
    const std::string significant = key.substr(first, pos - first);
    if (significant.size() > 2) return -1;
    const int band = std::stoi(significant);
    if (rest != nullptr) *rest = key.substr(pos);
    return band >= 1 && band <= kBandCount ? kScalarCount + band - 1 : -1;
}

// The record as the file should leave it, read line by line with string
// streams.
AudioParams expected_record(const uint8_t* data, size_t size, const AudioParams& before) {
    AudioParams expected = before;
    const std::vector<float*> targets = fields(expected);
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        std::string key;
        float value;
        if (!(in >> key >> value)) continue;
        const int field = field_of_key(key);
        if (field >= 0) *targets[field] = value;
    }
    return expected;
}

// Every field NaN, so that any value the loader writes shows.
AudioParams marked_record() {
    AudioParams p;
    p.name = "untouched";
    for (float* f : fields(p)) *f = std::numeric_limits<float>::quiet_NaN();
    return p;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal bits, or both NaN: which NaN an operation passes on depends on
// operand order.
bool same_value(float a, float b) { return same_bits(a, b) || (a != a && b != b); }

// The sixteen fields of two records hold the same bits.
bool same_fields(AudioParams a, AudioParams b) {
    const std::vector<float*> fa = fields(a), fb = fields(b);
    for (size_t i = 0; i < fa.size(); ++i)
        if (!same_bits(*fa[i], *fb[i])) return false;
    return true;
}

// The two processors give the same block, bit for bit (any NaN equal to any
// other), and leave it finite in their states.
void check_same_chain(AudioProcessor& a, AudioProcessor& b) {
    float block_a[64], block_b[64];
    for (int i = 0; i < 64; ++i) block_a[i] = block_b[i] = (i % 7) * 0.1f - 0.3f;
    a.process_samples(block_a, block_a, 64, 2, 48000);
    b.process_samples(block_b, block_b, 64, 2, 48000);
    for (int i = 0; i < 64; ++i)
        FUZZ_CHECK(same_value(block_a[i], block_b[i]), "sample %d: %g after the failed load, %g without it",
                   i, block_a[i], block_b[i]);
    const std::string bad = test::non_finite_lasting_state(a);
    FUZZ_CHECK(bad.empty(), "%s", bad.c_str());
}

bool is_classic_space(char c) { return std::isspace(c, std::locale::classic()); }

// What the stream reading says one line should get.
void check_line_status(const std::string& text, const ConfigLine& line) {
    using S = ConfigLineStatus;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string key;
    if (!(in >> key)) {
        FUZZ_CHECK(line.status == S::kBlank, "status %d of a line without a key", static_cast<int>(line.status));
        return;
    }
    FUZZ_CHECK(line.key == key, "key of %s", key.c_str());
    std::string key_rest;
    const int field = field_of_key(key, &key_rest);
    if (field < 0) {
        const S expected = key[0] == '#' ? S::kRemark : S::kUnknownKey;
        FUZZ_CHECK(line.status == expected && line.field == -1, "status %d of key %s",
                   static_cast<int>(line.status), key.c_str());
        return;
    }
    FUZZ_CHECK(line.field == field, "field %d of key %s", line.field, key.c_str());
    float value = 0.0f;  // a stream at its end leaves it as it is
    if (!(in >> value)) {
        const bool too_large = std::fabs(value) == std::numeric_limits<float>::max();
        FUZZ_CHECK(line.status == (too_large ? S::kTooLarge : S::kNoNumber), "status %d, value failed (%g)",
                   static_cast<int>(line.status), value);
        return;
    }
    std::string glued;
    for (int c = in.peek(); c != std::char_traits<char>::eof() && !is_classic_space(static_cast<char>(c));
         c = in.peek())
        glued += static_cast<char>(in.get());
    const S expected = glued.empty() && key_rest.empty() ? S::kApplied : S::kIgnoredText;
    FUZZ_CHECK(line.status == expected, "status %d of key %s", static_cast<int>(line.status), key.c_str());
    FUZZ_CHECK(line.ignored == glued && line.ignored_in_key == key_rest, "ignored text of key %s",
               key.c_str());
    FUZZ_CHECK(same_bits(line.value, value), "value %g, the stream read %g", line.value, value);
}

// Every line of the file, through the per-line reading.
void check_line_statuses(const uint8_t* data, size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    std::string text(contents);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::istringstream file(text);
    std::string expected_text;
    ConfigLineReader reader(contents);
    std::string_view line_text;
    ConfigLine line;
    while (reader.next(line_text, line)) {
        FUZZ_CHECK(std::getline(file, expected_text), "a line the stream does not see");
        FUZZ_CHECK(line_text == expected_text, "line text");
        check_line_status(expected_text, line);
    }
    FUZZ_CHECK(!std::getline(file, expected_text), "a line the reader does not see");
}

}  // namespace
}  // namespace corvassa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvassa;
    using namespace corvassa::fuzz;
    if (size > kMaxConfigBytes) return 0;
    const std::string& path = scratch_file();
    write_file(path, data, size);

    const AudioParams before = marked_record();
    AudioParams read = before;
    FUZZ_CHECK(read_config_file(path, read), "a file that opened");
    check_line_statuses(data, size);
    FUZZ_CHECK(read.name == before.name, "the name is never read from the file");
    FUZZ_CHECK(read.eq_gains.size() == static_cast<size_t>(kBandCount), "size %zu",
               read.eq_gains.size());
    AudioParams expected = expected_record(data, size, before);
    const std::vector<float*> read_fields = fields(read);
    const std::vector<float*> expected_fields = fields(expected);
    for (size_t i = 0; i < read_fields.size(); ++i)
        FUZZ_CHECK(same_bits(*read_fields[i], *expected_fields[i]), "field %zu is %g, expected %g", i,
                   *read_fields[i], *expected_fields[i]);

    // The same file through a processor and its twin.
    current_params = before;
    const char* device = size % 2 ? "MiPad" : "Pixel";
    AudioProcessor processor(current_params, device), twin(current_params, device);
    FUZZ_CHECK(load_config(&processor, path), "load_config of a file that opened");
    FUZZ_CHECK(load_config(&twin, path), "load_config of a file that opened");
    const AudioParams loaded = current_params;
    FUZZ_CHECK(same_fields(loaded, read), "load_config and read_config_file differ");

    // Grown past the limit, the same lines must change nothing.
    std::string oversized(reinterpret_cast<const char*>(data), size);
    oversized.resize(kMaxConfigBytes + 1, '\n');
    write_file(path, oversized.data(), oversized.size());
    AudioParams untouched = before;
    FUZZ_CHECK(!read_config_file(path, untouched), "a file over the limit loaded");
    FUZZ_CHECK(!load_config(&processor, path), "a file over the limit loaded");
    std::remove(path.c_str());
    FUZZ_CHECK(same_fields(untouched, before), "a failed read changed the record");
    FUZZ_CHECK(same_fields(current_params, loaded), "a failed load changed current_params");
    check_same_chain(processor, twin);
    return 0;
}
