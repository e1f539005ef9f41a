// Arbitrary bytes as a configuration file. A file that opens always loads;
// the record keeps its ten bands and its name; it ends exactly as an
// independent reading gives it (the key grammar written anew, each value
// read with std::istream >> float in the classic locale, the last line
// naming a field winning); loading through a processor leaves the same
// record as reading into a plain one, and a block through the processor
// afterwards leaves its lasting states finite. The same bytes grown past
// the size limit fail to load and change nothing, the record and the chain.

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
