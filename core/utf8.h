#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvassa {

// The standard UTF-8 form of UTF-16 text (a Java string's characters): a
// surrogate pair becomes one four-byte sequence. Returns false, with out
// unspecified, for text that names no file: an unpaired surrogate or U+0000.
bool utf16_to_utf8(const uint16_t* text, size_t length, std::string& out);

}  // namespace corvassa
