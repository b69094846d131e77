#include "render/text_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace qv::render {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The Symbol font's characters for the codes 0x20..0xFF (0: none).
constexpr std::array<char16_t, 0xE0> kSymbolFont = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,  //
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,  //
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,  //
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,  //
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,  //
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,  //
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,  //
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,  //
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,  //
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,       //
    // 0x80..0x9F: none
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,  //
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  //
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,  //
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,  //
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  //
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  //
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  //
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  //
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,  //
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,  //
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,  //
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,  //
};

char32_t symbolFontChar(uint8_t b) {
    if (b < 0x20) return b;
    const char16_t c = kSymbolFont[b - 0x20];
    return c ? char32_t(c) : kReplacement;
}

bool isDoubleByte(unsigned codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

// The converter's name of a code page.
const char* iconvName(unsigned codePage) {
    switch (codePage) {
        case 437:
            return "CP437";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        case 1361:
            return "JOHAB";
        case 10000:
            return "MACINTOSH";
        default:
            return "CP1252";
    }
}

// One code point from `n` bytes, or 0 with `incomplete` set when the bytes
// only begin a character; 0 when they are not one.
char32_t convertOne(iconv_t cd, const uint8_t* bytes, size_t n, bool& incomplete) {
    incomplete = false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4] = {};
    for (size_t i = 0; i < n && i < sizeof in; ++i) in[i] = char(bytes[i]);
    char out[16] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = n, outLeft = sizeof out;
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    if (rc == size_t(-1)) {
        incomplete = errno == EINVAL;
        return 0;
    }
    // Converters that combine letters with the marks after them (1255, 1258)
    // hold a letter back until told that nothing follows.
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    // Exactly one character, all bytes used.
    if (inLeft != 0 || sizeof out - outLeft != 4) return 0;
    const auto* o = reinterpret_cast<const unsigned char*>(out);
    return char32_t(o[0]) | char32_t(o[1]) << 8 | char32_t(o[2]) << 16 | char32_t(o[3]) << 24;
}

class Codecs {
  public:
    // The characters of the 256 bytes of a single-byte code page.
    const std::array<char32_t, 256>& table(unsigned codePage) {
        auto it = tables_.find(codePage);
        if (it != tables_.end()) return *it->second;
        auto t = std::make_unique<std::array<char32_t, 256>>();
        iconv_t cd = converter(codePage);
        for (unsigned b = 0; b < 256; ++b) {
            const uint8_t byte = uint8_t(b);
            bool incomplete = false;
            char32_t c = cd != iconv_t(-1) ? convertOne(cd, &byte, 1, incomplete) : 0;
            if (cd == iconv_t(-1)) c = b < 0x80 ? b : 0;  // no converter: ASCII only
            (*t)[b] = c ? c : (b == 0 ? 0 : kReplacement);
        }
        return *tables_.emplace(codePage, std::move(t)).first->second;
    }

    iconv_t converter(unsigned codePage) {
        auto it = converters_.find(codePage);
        if (it != converters_.end()) return it->second;
        iconv_t cd = iconv_open("UTF-32LE", iconvName(codePage));
        converters_.emplace(codePage, cd);
        return cd;
    }

    std::mutex mutex;

  private:
    std::map<unsigned, std::unique_ptr<std::array<char32_t, 256>>> tables_;
    std::map<unsigned, iconv_t> converters_;  // kept for the life of the program
};

Codecs& codecs() {
    static Codecs* c = new Codecs;  // never destroyed: other statics may still decode at exit
    return *c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Control characters draw no glyph; a space keeps their place without
// breaking the line. NUL (a string's terminator counted into its length)
// takes no room at all, as in the platform's fonts.
char32_t shown(char32_t c) {
    if (c == 0) return 0x200B;  // ZERO WIDTH SPACE
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return 0x20;
    if (c == 0x2028 || c == 0x2029) return 0x20;
    return c;
}

}  // namespace

unsigned codePageOf(uint8_t charSet) {
    switch (charSet) {
        case charset::MAC:
            return 10000;
        case charset::SHIFTJIS:
            return 932;
        case charset::HANGUL:
            return 949;
        case charset::JOHAB:
            return 1361;
        case charset::GB2312:
            return 936;
        case charset::CHINESEBIG5:
            return 950;
        case charset::GREEK:
            return 1253;
        case charset::TURKISH:
            return 1254;
        case charset::VIETNAMESE:
            return 1258;
        case charset::HEBREW:
            return 1255;
        case charset::ARABIC:
            return 1256;
        case charset::BALTIC:
            return 1257;
        case charset::RUSSIAN:
            return 1251;
        case charset::THAI:
            return 874;
        case charset::EASTEUROPE:
            return 1250;
        case charset::OEM:
            return 437;
        default:
            return 1252;
    }
}

DecodedText decodeText(std::string_view bytes, uint8_t charSet, TextEncoding encoding) {
    DecodedText d;
    d.chars.reserve(bytes.size());
    d.utf8.reserve(bytes.size() + bytes.size() / 2);
    auto add = [&](char32_t c, size_t first, size_t count) {
        DecodedText::Char ch;
        ch.code = shown(c);
        ch.utf8Offset = uint32_t(d.utf8.size());
        ch.firstByte = uint32_t(first);
        ch.byteCount = uint32_t(count);
        appendUtf8(d.utf8, ch.code);
        d.chars.push_back(ch);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();

    if (encoding == TextEncoding::SymbolFont) {
        for (size_t i = 0; i < n; ++i) add(symbolFontChar(p[i]), i, 1);
        return d;
    }
    if (encoding == TextEncoding::PrivateArea) {
        for (size_t i = 0; i < n; ++i) add(p[i] < 0x20 ? char32_t(p[i]) : 0xF000 + p[i], i, 1);
        return d;
    }

    const unsigned codePage = codePageOf(charSet);
    Codecs& c = codecs();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!isDoubleByte(codePage)) {
        const auto& t = c.table(codePage);
        for (size_t i = 0; i < n; ++i) add(t[p[i]], i, 1);
        return d;
    }
    iconv_t cd = c.converter(codePage);
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80 || cd == iconv_t(-1)) {
            add(p[i] < 0x80 ? char32_t(p[i]) : kReplacement, i, 1);
            ++i;
            continue;
        }
        bool incomplete = false;
        char32_t ch = convertOne(cd, p + i, 1, incomplete);
        if (ch) {
            add(ch, i, 1);
            ++i;
            continue;
        }
        if (incomplete && i + 1 < n) {
            ch = convertOne(cd, p + i, 2, incomplete);
            if (ch) {
                add(ch, i, 2);
                i += 2;
                continue;
            }
        }
        add(kReplacement, i, 1);
        ++i;
    }
    return d;
}

std::string faceNameUtf8(std::string_view face, uint8_t charSet) {
    // Face names are read as their character set's code page, symbol fonts'
    // names as Windows-1252.
    const DecodedText d = decodeText(face, charSet == charset::SYMBOL ? charset::ANSI : charSet);
    std::string out;
    for (const DecodedText::Char& ch : d.chars) {
        char32_t c = ch.code;
        if (c == ',' || c == ';' || c == kReplacement) c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        if (c == '@' && out.empty()) continue;
        appendUtf8(out, c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace qv::render
