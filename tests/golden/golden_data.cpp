/*
 * Turns a GoldenData into one byte string and back. write_golden builds the whole image in a
 * Writer before it opens the file; read_golden loads the whole file, checks the two text markers
 * and walks the rest with a Reader. Lists and names carry their length in front, so both functions
 * must visit the fields in the same order, and a change to one needs the same change to the other.
 */
#include "golden_data.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvassa::golden {

namespace {

const char* const kMagic = "corvassa golden data 1\n";
const char* const kHeaderEnd = "end of header\n";

class Writer {
public:
    void word(uint32_t w) {
        // Sends the lowest byte first whatever the byte order of the machine: 0x01020304 becomes
        // 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(w >> shift));
    }
    void real(float f) {
        uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        word(w);
    }
    std::string bytes;
};

class Reader {
public:
    Reader(const std::string& bytes, size_t pos) : bytes_(bytes), pos_(pos) {}
    uint32_t word() {
        need(4);
        uint32_t w = 0;
        // The step through unsigned char keeps a byte such as 0xFF from being sign-extended and
        // setting the higher bits of the word.
        for (int k = 0; k < 4; ++k)
            w |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[pos_++])) << (8 * k);
        return w;
    }
    float real() {
        const uint32_t w = word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    std::string text(size_t n) {
        need(n);
        std::string s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    void need(size_t n) const {
        // Compares n with the bytes left instead of adding it to pos_, a sum that a huge length
        // could overflow. The subtraction cannot wrap, because pos_ advances only after this
        // check.
        if (bytes_.size() - pos_ < n) throw std::runtime_error("golden data: truncated");
    }
    const std::string& bytes_;
    size_t pos_;
};

}  // namespace

void write_golden(const std::string& path, const GoldenData& data) {
    Writer out;
    out.bytes = std::string(kMagic) + data.header + kHeaderEnd;
    out.word(static_cast<uint32_t>(data.scenarios.size()));
    for (const ScenarioOutput& s : data.scenarios) {
        out.word(static_cast<uint32_t>(s.name.size()));
        out.bytes += s.name;
        out.word(static_cast<uint32_t>(s.blocks.size()));
        for (const std::vector<float>& block : s.blocks) {
            out.word(static_cast<uint32_t>(block.size()));
            for (float f : block) out.real(f);
        }
    }
    out.word(static_cast<uint32_t>(data.math.size()));
    for (const MathCase& c : data.math) {
        out.word(static_cast<uint32_t>(c.function));
        out.real(c.x);
        out.real(c.y);
        out.real(c.result[0]);
        out.real(c.result[1]);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
    // A failed open already leaves the stream in a failed state, and buffered bytes may reach the
    // file only here, so this one test covers opening, writing and flushing.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

GoldenData read_golden(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, std::strlen(kMagic), kMagic) != 0)
        throw std::runtime_error(path + " is no golden data file");
    // The first marker closes the header, so the header text must not contain it.
    const size_t end = bytes.find(kHeaderEnd);
    if (end == std::string::npos) throw std::runtime_error(path + ": header not closed");

    GoldenData data;
    data.header = bytes.substr(std::strlen(kMagic), end - std::strlen(kMagic));
    Reader in(bytes, end + std::strlen(kHeaderEnd));
    data.scenarios.resize(in.word());
    for (ScenarioOutput& s : data.scenarios) {
        s.name = in.text(in.word());
        s.blocks.resize(in.word());
        for (std::vector<float>& block : s.blocks) {
            block.resize(in.word());
            for (float& f : block) f = in.real();
        }
    }
    data.math.resize(in.word());
    for (MathCase& c : data.math) {
        c.function = static_cast<MathFunction>(in.word());
        c.x = in.real();
        c.y = in.real();
        c.result[0] = in.real();
        c.result[1] = in.real();
    }
    // A count that disagrees with the content can leave bytes over, which is treated as damage
    // just like running out of them.
    if (!in.at_end()) throw std::runtime_error(path + ": trailing bytes");
    return data;
}

}  // namespace corvassa::golden
