/*
 * Converts UTF-16 to UTF-8 in one pass, checking each unit before encoding it. Surrogates are
 * paired or rejected first, so the byte-writing branches see only whole code points. A rejected
 * text leaves the bytes written so far in out.
 */
#include "utf8.h"

namespace corvassa {

namespace {

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool utf16_to_utf8(const uint16_t* text, size_t length, std::string& out) {
    out.clear();
    out.reserve(length * 3);  // a BMP character takes at most three bytes, a pair four
    for (size_t i = 0; i < length; ++i) {
        uint32_t code = text[i];
        if (code == 0 || is_low_surrogate(code)) return false;
        if (is_high_surrogate(code)) {
            // The end test comes first, so text[i + 1] is never read past length.
            if (i + 1 == length || !is_low_surrogate(text[i + 1])) return false;
            // The ++i consumes the low half, so the loop resumes after the pair: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

}  // namespace corvassa
