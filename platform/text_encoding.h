// UTF-16 text as UTF-8 and back, losing nothing: files in UTF-16 are read
// into UTF-8 for the text functions and written back in their own encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// Appends the UTF-8 bytes of code point `cp` (surrogate values included).
void appendUtf8(std::string& out, uint32_t cp);

// The UTF-16 code units of `bytes` (little- or big-endian, no byte-order
// mark) as UTF-8. A surrogate without its partner becomes the three bytes
// that UTF-8 would give its value, and a zero unit a zero byte, so that
// encodeUtf16 gives back the same units. An odd last byte is not a unit and
// is left out: the caller keeps it.
std::string decodeUtf16(std::string_view bytes, bool bigEndian);

// UTF-8 (as decodeUtf16 gives it, lone surrogates included) as UTF-16 code
// units; a byte that starts no character becomes U+FFFD.
std::string encodeUtf16(std::string_view utf8, bool bigEndian);

// Whether the bytes are UTF-8 text: no stray or cut sequence, no overlong
// form, no surrogate, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text);

}  // namespace qv::platform
