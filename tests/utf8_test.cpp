#include <string>
#include <vector>

#include "core/utf8.h"
#include "test_support.h"

namespace corvassa::test {
namespace {

TEST(Utf16ToUtf8Test, EveryLengthOfSequenceAndItsBoundaries) {
    const struct {
        std::vector<uint16_t> text;
        std::string utf8;
    } cases[] = {
        {{}, ""},
        {{'a', '/', 'Z'}, "a/Z"},
        {{0x7F}, "\x7F"},
        {{0x80}, "\xC2\x80"},
        {{0xE9}, "\xC3\xA9"},
        {{0x7FF}, "\xDF\xBF"},
        {{0x800}, "\xE0\xA0\x80"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0xD7FF}, "\xED\x9F\xBF"},
        {{0xE000}, "\xEE\x80\x80"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
        {{'m', 0xD83C, 0xDFB5, '.'}, "m\xF0\x9F\x8E\xB5."},  // U+1F3B5, one sequence
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_TRUE(utf16_to_utf8(c.text.data(), c.text.size(), out)) << c.utf8;
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(Utf16ToUtf8Test, TextThatNamesNoFileIsRefused) {
    const std::vector<uint16_t> cases[] = {
        {0xD800},                // a high surrogate at the end
        {'a', 0xD83C, 'b'},      // followed by no low one
        {0xD83C, 0xD83C, 0xDFB5},  // two high ones
        {0xDC00},                // a low one alone
        {'a', 0xDFB5, 0xD83C},   // a pair in the wrong order
        {'a', 0x0000, 'b'},      // U+0000
        {0x0000},
    };
    for (const auto& text : cases) {
        std::string out;
        EXPECT_FALSE(utf16_to_utf8(text.data(), text.size(), out)) << text.size();
    }
}

}  // namespace
}  // namespace corvassa::test
