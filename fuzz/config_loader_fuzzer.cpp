// Arbitrary bytes as a configuration file. A file that opens always loads;
// the record keeps its ten bands and its name; a field changes only when a
// line's key names it, and only to a finite number; loading through a
// processor leaves the same record as reading into a plain one, and a block
// through the processor afterwards leaves its lasting states finite.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/audio_processor.h"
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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Which field a key names, read independently of the loader: a scalar name,
// or "eq", an optional '+', digits whose value is 1..10 (leading zeros
// allowed), then anything. -1 for none.
int field_of_key(const std::string& key) {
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
    return band >= 1 && band <= kBandCount ? kScalarCount + band - 1 : -1;
}

// The fields named by the first word of some line.
std::set<int> named_fields(const uint8_t* data, size_t size) {
    std::set<int> named;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t line_start = 0;
    while (line_start <= text.size()) {
        size_t line_end = text.find('\n', line_start);
        if (line_end == std::string::npos) line_end = text.size();
        size_t a = line_start;
        while (a < line_end && is_blank(text[a])) ++a;
        size_t b = a;
        while (b < line_end && !is_blank(text[b])) ++b;
        const int field = field_of_key(text.substr(a, b - a));
        if (field >= 0) named.insert(field);
        line_start = line_end + 1;
    }
    return named;
}

// Every field NaN, so that any value the loader writes shows.
AudioParams marked_record() {
    AudioParams p;
    p.name = "untouched";
    for (float* f : fields(p)) *f = std::numeric_limits<float>::quiet_NaN();
    return p;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace
}  // namespace corvassa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvassa;
    using namespace corvassa::fuzz;
    const std::string& path = scratch_file();
    write_file(path, data, size);

    const AudioParams before = marked_record();
    AudioParams read = before;
    FUZZ_CHECK(read_config_file(path, read), "a file that opened");
    FUZZ_CHECK(read.name == before.name, "the name is never read from the file");
    FUZZ_CHECK(read.eq_gains.size() == static_cast<size_t>(kBandCount), "size %zu",
               read.eq_gains.size());
    const std::set<int> named = named_fields(data, size);
    const std::vector<float*> read_fields = fields(read);
    for (int i = 0; i < static_cast<int>(read_fields.size()); ++i) {
        const float value = *read_fields[i];
        if (same_bits(value, std::numeric_limits<float>::quiet_NaN())) continue;  // unchanged
        FUZZ_CHECK(named.count(i) == 1, "field %d changed to %g without its key", i, value);
        FUZZ_CHECK(std::isfinite(value), "field %d set to %g", i, value);
    }

    // The same file through a processor, then one stereo block.
    current_params = before;
    AudioProcessor processor(size % 2 ? "MiPad" : "Pixel");
    FUZZ_CHECK(processor.load_config(path), "load_config of a file that opened");
    const std::vector<float*> loaded_fields = fields(current_params);
    for (size_t i = 0; i < loaded_fields.size(); ++i)
        FUZZ_CHECK(same_bits(*loaded_fields[i], *read_fields[i]), "field %zu differs", i);
    float block[64];
    for (int i = 0; i < 64; ++i) block[i] = (i % 7) * 0.1f - 0.3f;
    processor.process_samples(block, block, 64, 2, 48000);
    std::remove(path.c_str());
    const std::string bad = test::non_finite_lasting_state(processor);
    FUZZ_CHECK(bad.empty(), "%s", bad.c_str());
    return 0;
}
