// The text of the records read through the font's character set, and fonts
// matched to installed ones.
#include <gtest/gtest.h>

#include <string>

#include "render/font_map.h"
#include "render/text_codec.h"

namespace qv::render {
namespace {

TEST(TextCodec, EachCharacterSetReadsItsOwnCodePage) {
    struct Case {
        const char* name;
        uint8_t charSet;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"ANSI is Windows-1252", charset::ANSI, "\x80\xB0\xD8\xE9", "€°Øé"},
        {"DEFAULT is Windows-1252", charset::DEFAULT, "\x93q\x94", "“q”"},
        {"an unknown set is Windows-1252", 99, "\x9F", "Ÿ"},
        {"EASTEUROPE is 1250", charset::EASTEUROPE, "\x8A\xE8\xF8", "Ščř"},
        {"RUSSIAN is 1251", charset::RUSSIAN, "\xCF\xF0\xE8", "При"},
        {"GREEK is 1253", charset::GREEK, "\xE1\xE2\xD9", "αβΩ"},
        {"TURKISH is 1254", charset::TURKISH, "\xFD\xF0", "ığ"},
        {"HEBREW is 1255", charset::HEBREW, "\xE0", "א"},
        {"VIETNAMESE is 1258", charset::VIETNAMESE, "\xC3", "Ă"},
        {"ARABIC is 1256", charset::ARABIC, "\xC7", "ا"},
        {"BALTIC is 1257", charset::BALTIC, "\xE0", "ą"},
        {"SHIFTJIS is 932", charset::SHIFTJIS,
         "\x93\xFA\x96\x7B"
         "A",
         "日本A"},
        {"GB2312 is 936", charset::GB2312, "\xD6\xD0", "中"},
        {"HANGUL is 949", charset::HANGUL, "\xC7\xD1", "한"},
        {"CHINESEBIG5 is 950", charset::CHINESEBIG5, "\xA4\xA4", "中"},
        {"bytes 1252 leaves undefined", charset::ANSI,
         "A\x81"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"a lead byte at the end", charset::SHIFTJIS, "A\x93", "A\xEF\xBF\xBD"},
        {"a lead byte before a byte that cannot follow it", charset::SHIFTJIS, "\x81\x20Z",
         "\xEF\xBF\xBD Z"},
        {"control characters keep their place as spaces", charset::ANSI, "a\tb\r\n\x01", "a b   "},
        {"NUL takes no room", charset::ANSI, std::string("ab\0", 3), "ab\u200B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeText(c.bytes, c.charSet).utf8, c.utf8);
    }
}

TEST(TextCodec, DoubleByteCharactersRememberBothTheirBytes) {
    const DecodedText d = decodeText(
        "a\x93\xFA"
        "b",
        charset::SHIFTJIS);
    ASSERT_EQ(d.chars.size(), 3u);
    EXPECT_EQ(d.chars[1].code, U'日');
    EXPECT_EQ(d.chars[1].firstByte, 1u);
    EXPECT_EQ(d.chars[1].byteCount, 2u);
    EXPECT_EQ(d.chars[1].utf8Offset, 1u);
    EXPECT_EQ(d.chars[2].firstByte, 3u);
    EXPECT_EQ(d.chars[2].utf8Offset, 4u);
}

TEST(TextCodec, SymbolFontBytesAreGreekLettersAndSigns) {
    EXPECT_EQ(decodeText("abgW\xB1\xB7\xD6\xE5", charset::SYMBOL, TextEncoding::SymbolFont).utf8,
              "αβγΩ±•√∑");
    EXPECT_EQ(decodeText("A\xF0", charset::SYMBOL, TextEncoding::PrivateArea).chars[0].code,
              U'\uF041');
}

TEST(TextCodec, EveryByteStringDecodesToValidUtf8) {
    // Every byte value in every position, through every character set.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(char(i));
        bytes.push_back(char(255 - i));
    }
    const uint8_t sets[] = {0,   2,   77,  128, 129, 130, 134, 136, 161,
                            162, 163, 177, 178, 186, 204, 222, 238, 255};
    for (uint8_t set : sets) {
        SCOPED_TRACE(int(set));
        const DecodedText d = decodeText(bytes, set);
        ASSERT_FALSE(d.chars.empty());
        size_t covered = 0;
        for (const DecodedText::Char& c : d.chars) {
            EXPECT_EQ(c.firstByte, covered);
            covered += c.byteCount;
        }
        EXPECT_EQ(covered, bytes.size());
        EXPECT_TRUE(g_utf8_validate(d.utf8.data(), gssize(d.utf8.size()), nullptr));
    }
}

TEST(TextCodec, FaceNamesBecomeSafeFamilyNames) {
    EXPECT_EQ(faceNameUtf8("Arial", charset::ANSI), "Arial");
    EXPECT_EQ(faceNameUtf8("@MS Mincho", charset::ANSI), "MS Mincho");
    EXPECT_EQ(faceNameUtf8("Bad,Face;\x01Name  ", charset::ANSI), "Bad Face Name");
    EXPECT_EQ(faceNameUtf8("\xCF\xF0\xE8", charset::RUSSIAN), "При");
}

TEST(FontMatch, FacesMapToTheirInstalledTwins) {
    struct Case {
        const char* face;
        uint8_t pitchAndFamily;
        const char* family;
    };
    const Case cases[] = {
        {"Arial", 0, "Liberation Sans"},
        {"Times New Roman", 0, "Liberation Serif"},
        {"Courier New", 0, "Liberation Mono"},
        {"No Such Face 123", 0x10, "DejaVu Serif"},      // FF_ROMAN
        {"No Such Face 123", 0x31, "DejaVu Sans Mono"},  // FF_MODERN, FIXED_PITCH
        {"", 0, "DejaVu Sans"},
    };
    std::lock_guard<std::mutex> lock(fontLock());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchAndFamily));
        mf::LogFont lf;
        lf.faceName = c.face;
        lf.pitchAndFamily = c.pitchAndFamily;
        const MatchedFont& m = matchFont(lf);
        EXPECT_EQ(m.family, c.family);
    }
}

TEST(FontMatch, KnownFacesTakeTheMeasuredMetrics) {
    std::lock_guard<std::mutex> lock(fontLock());
    mf::LogFont lf;
    lf.faceName = "Arial";
    const MatchedFont& arial = matchFont(lf);
    EXPECT_DOUBLE_EQ(arial.ascent, 1854 / 2048.0);
    EXPECT_DOUBLE_EQ(arial.descent, 434 / 2048.0);
    EXPECT_DOUBLE_EQ(arial.aveCharWidth, 904 / 2048.0);
    lf.weight = 700;
    EXPECT_DOUBLE_EQ(matchFont(lf).aveCharWidth, 980 / 2048.0);
}

}  // namespace
}  // namespace qv::render
