// The 8-bit text of the text records as Unicode: each font character set
// reads its bytes through its own code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::render {

// Character sets of a LOGFONT that the text decoder tells apart.
namespace charset {
constexpr uint8_t ANSI = 0, DEFAULT = 1, SYMBOL = 2, MAC = 77, SHIFTJIS = 128, HANGUL = 129,
                  JOHAB = 130, GB2312 = 134, CHINESEBIG5 = 136, GREEK = 161, TURKISH = 162,
                  VIETNAMESE = 163, HEBREW = 177, ARABIC = 178, BALTIC = 186, RUSSIAN = 204,
                  THAI = 222, EASTEUROPE = 238, OEM = 255;
}

// How the bytes of a string become characters.
enum class TextEncoding : uint8_t {
    CodePage,     // the code page of the character set (Windows-1252 for ANSI and DEFAULT)
    SymbolFont,   // the Symbol font's own layout: Greek letters and mathematical signs
    PrivateArea,  // a symbol font's glyphs at U+F000 + byte
};

// A decoded string: UTF-8 for the layout, and for each character where it
// lies in the UTF-8 and which bytes of the record it came from (a double-byte
// character takes two bytes; every byte belongs to exactly one character).
struct DecodedText {
    std::string utf8;
    struct Char {
        char32_t code = 0;
        uint32_t utf8Offset = 0;
        uint32_t firstByte = 0;
        uint32_t byteCount = 1;
    };
    std::vector<Char> chars;
};

// The Windows code page of a LOGFONT character set; 1252 for sets without one
// of their own (ANSI, DEFAULT and unknown values).
unsigned codePageOf(uint8_t charSet);

// Decodes `bytes`. Bytes a code page does not define (and a double-byte lead
// byte without its trail) become U+FFFD; control characters become spaces,
// as they show no glyph, and NUL a zero-width space. Never fails.
DecodedText decodeText(std::string_view bytes, uint8_t charSet,
                       TextEncoding encoding = TextEncoding::CodePage);

// A face name (8-bit, in the font's character set) as UTF-8 fit for a font
// family list: no control characters, commas or semicolons; a leading '@'
// (a face for vertical writing) dropped; spaces trimmed.
std::string faceNameUtf8(std::string_view face, uint8_t charSet);

}  // namespace qv::render
