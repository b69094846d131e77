// Decoding bitmaps: every depth and header, colour tables, bit fields, row
// orders, run-length data and colour indexes into a palette, pixel by pixel;
// and bitmaps that claim more than they hold.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "render/bitmap.h"
#include "render/bitmap_test_util.h"

namespace qv::render {
namespace {

using test::kTransparent;
using test::px;
using test::rows;
using test::TestDib;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Sixteen distinct colours, entry i = 0x10 * i in every channel but blue.
std::vector<uint32_t> ramp16() {
    std::vector<uint32_t> c;
    for (uint32_t i = 0; i < 16; ++i) c.push_back((i * 0x10) << 16 | (i * 0x10) << 8 | 0x80);
    return c;
}
uint32_t rampPx(uint32_t i) {
    return px((i * 0x10) << 16 | (i * 0x10) << 8 | 0x80);
}

struct DecodeCase {
    std::string name;
    mf::Bytes dib;
    uint16_t usage = 0;
    const Palette* palette = nullptr;
    int width = 0, height = 0;
    std::vector<uint32_t> expected;  // rows top-down
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

const Palette kPalette{{0x0000FF, 0x00FF00, 0xFF0000}};  // COLORREFs: red, green, blue

std::vector<DecodeCase> decodeCases() {
    std::vector<DecodeCase> cases;
    {  // 1 bit, bottom-up: the first stored row is the bottom one
        TestDib d = test::testDib(3, 2, 1, 0);
        d.colors = {kRed, kBlue};
        d.pixels = rows({{0b10100000}, {0b01100000}});
        cases.push_back({"OneBitBottomUp",
                         d.bytes(),
                         0,
                         nullptr,
                         3,
                         2,
                         {px(kRed), px(kBlue), px(kBlue), px(kBlue), px(kRed), px(kBlue)}});
    }
    {  // 4 bits, top-down, a short colour table: index 5 lies past it
        TestDib d = test::testDib(3, -2, 4, 0);
        d.clrUsed = 3;
        d.colors = {kRed, kGreen, kBlue};
        d.pixels = rows({{0x01, 0x20}, {0x52, 0x10}});
        cases.push_back({"FourBitTopDownShortTable",
                         d.bytes(),
                         0,
                         nullptr,
                         3,
                         2,
                         {px(kRed), px(kGreen), px(kBlue), px(0), px(kBlue), px(kGreen)}});
    }
    {  // 8 bits with the 12-byte core header and its three-byte colours
        TestDib d = test::testDib(2, 2, 8, 0);
        d.headerSize = 12;
        d.colors.assign(256, 0);
        d.colors[7] = 0x123456;
        d.colors[255] = kWhite;
        d.pixels = rows({{7, 255}, {255, 0}});
        cases.push_back({"EightBitCoreHeader",
                         d.bytes(),
                         0,
                         nullptr,
                         2,
                         2,
                         {px(kWhite), px(0), px(0x123456), px(kWhite)}});
    }
    {  // 8 bits, no biClrUsed: the full table of 256 entries
        TestDib d = test::testDib(2, -1, 8, 0);
        d.colors.assign(256, 0);
        d.colors[200] = 0xABCDEF;
        d.pixels = rows({{200, 1}});
        cases.push_back({"EightBitFullTable", d.bytes(), 0, nullptr, 2, 1, {px(0xABCDEF), px(0)}});
    }
    {  // 16 bits without masks: 5-5-5, channels widened by repeating their bits
        TestDib d = test::testDib(3, 1, 16, 0);
        d.pixels = rows({{0x00, 0x7C, 0x10, 0x02, 0xFF, 0x7F}});  // 0x7C00, 0x0210, 0x7FFF
        cases.push_back({"SixteenBitDefault555",
                         d.bytes(),
                         0,
                         nullptr,
                         3,
                         1,
                         {px(kRed), px(0x008484), px(kWhite)}});
    }
    {  // 16 bits, BI_BITFIELDS 5-6-5 after a 40-byte header
        TestDib d = test::testDib(3, 1, 16, 3);
        d.withMasks = true;
        d.masks = {0xF800, 0x07E0, 0x001F};
        d.pixels = rows({{0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84}});  // 0xF800, 0x07E0, 0x8410
        cases.push_back({"SixteenBitBitfields565",
                         d.bytes(),
                         0,
                         nullptr,
                         3,
                         1,
                         {px(kRed), px(kGreen), px(0x848284)}});
    }
    {  // the same masks inside a 124-byte header
        TestDib d = test::testDib(2, -1, 16, 3);
        d.headerSize = 124;
        d.masks = {0xF800, 0x07E0, 0x001F};
        d.pixels = rows({{0x1F, 0x00, 0xE0, 0x07}});
        cases.push_back(
            {"SixteenBitMasksInV5Header", d.bytes(), 0, nullptr, 2, 1, {px(kBlue), px(kGreen)}});
    }
    {  // 24 bits, bottom-up, rows padded to whole words
        TestDib d = test::testDib(2, 2, 24, 0);
        d.pixels = rows({{0xFF, 0, 0, 0, 0xFF, 0}, {0, 0, 0xFF, 0x56, 0x34, 0x12}});
        cases.push_back({"TwentyFourBitPadded",
                         d.bytes(),
                         0,
                         nullptr,
                         2,
                         2,
                         {px(kRed), px(0x123456), px(kBlue), px(kGreen)}});
    }
    {  // 32 bits BI_RGB: the fourth byte is no alpha
        TestDib d = test::testDib(2, 1, 32, 0);
        d.pixels = rows({{0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03, 0x7F}});
        cases.push_back(
            {"ThirtyTwoBitOpaque", d.bytes(), 0, nullptr, 2, 1, {px(0x302010), px(0x030201)}});
    }
    {  // 32 bits with masks that put red in the low byte
        TestDib d = test::testDib(1, 1, 32, 3);
        d.withMasks = true;
        d.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        d.pixels = rows({{0x11, 0x22, 0x33, 0x00}});
        cases.push_back({"ThirtyTwoBitBitfields", d.bytes(), 0, nullptr, 1, 1, {px(0x112233)}});
    }
    {  // RLE8: a run, end of line, an odd absolute run with its pad byte, a
       // delta, a run, end of bitmap; pixels never reached stay transparent
        TestDib d = test::testDib(4, 3, 8, 1);
        d.clrUsed = 4;
        d.colors = {0, kRed, kGreen, kBlue};
        d.pixels = {4, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 1, 0, 1};
        d.sizeImage = uint32_t(d.pixels.size());
        cases.push_back({"Rle8RunsDeltaAbsolute",
                         d.bytes(),
                         0,
                         nullptr,
                         4,
                         3,
                         {kTransparent, kTransparent, kTransparent, px(kRed),  //
                          px(kGreen), px(kBlue), px(kGreen), kTransparent,     //
                          px(kRed), px(kRed), px(kRed), px(kRed)}});
    }
    {  // RLE4: an absolute run of five pixels (three bytes and a pad), a run,
       // end of line, a run of alternating nibbles, end of bitmap
        TestDib d = test::testDib(6, 2, 4, 2);
        d.colors = ramp16();
        d.pixels = {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x66, 0, 0, 4, 0x78, 0, 1};
        cases.push_back({"Rle4AbsoluteAndRuns",
                         d.bytes(),
                         0,
                         nullptr,
                         6,
                         2,
                         {rampPx(7), rampPx(8), rampPx(7), rampPx(8), kTransparent, kTransparent,
                          rampPx(1), rampPx(2), rampPx(3), rampPx(4), rampPx(5), rampPx(6)}});
    }
    {  // RLE4 delta: skips to the right and upwards
        TestDib d = test::testDib(4, 2, 4, 2);
        d.colors = ramp16();
        d.pixels = {1, 0x90, 0, 2, 2, 1, 1, 0xA0, 0, 1};
        cases.push_back({"Rle4Delta",
                         d.bytes(),
                         0,
                         nullptr,
                         4,
                         2,
                         {kTransparent, kTransparent, kTransparent, rampPx(10),  //
                          rampPx(9), kTransparent, kTransparent, kTransparent}});
    }
    {  // DIB_PAL_COLORS: the table holds indexes into the selected palette
        TestDib d = test::testDib(2, 1, 1, 0);
        d.indexes = {2, 0};
        d.pixels = rows({{0b01000000}});
        cases.push_back({"PaletteIndexes",
                         d.bytes(),
                         gdi::DIB_PAL_COLORS,
                         &kPalette,
                         2,
                         1,
                         {px(kBlue), px(kRed)}});
    }
    {  // ... past the palette's end: black; without a palette: the default one
        TestDib d = test::testDib(2, 1, 1, 0);
        d.indexes = {9, 1};
        d.pixels = rows({{0b01000000}});
        cases.push_back({"PaletteIndexPastEnd",
                         d.bytes(),
                         gdi::DIB_PAL_COLORS,
                         &kPalette,
                         2,
                         1,
                         {px(0), px(kGreen)}});
        cases.push_back({"PaletteIndexesWithoutPalette",
                         d.bytes(),
                         gdi::DIB_PAL_COLORS,
                         nullptr,
                         2,
                         1,
                         {px(0xA6CAF0), px(0x800000)}});
    }
    return cases;
}

class DecodeDib : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDib, GivesEveryPixel) {
    const DecodeCase& c = GetParam();
    std::string error;
    const std::optional<Image> img = decodeDib(c.dib, c.usage, c.palette, &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, c.width);
    ASSERT_EQ(img->height, c.height);
    ASSERT_EQ(img->pixels.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(img->pixels[i], c.expected[i])
            << std::hex << "pixel " << std::dec << i % c.width << "," << i / c.width;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, DecodeDib, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& i) { return i.param.name; });

// --- Bitmaps that lie ------------------------------------------------------

struct HostileCase {
    std::string name;
    mf::Bytes dib;
    std::string errorPart;  // a part of the error text
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    {  // a few bytes of runs claiming 30000 by 30000 pixels
        TestDib d = test::testDib(30000, 30000, 8, 1);
        d.colors = {kRed};
        d.clrUsed = 1;
        d.pixels = {255, 0, 0, 1};
        cases.push_back({"HugeRunLengthBitmap", d.bytes(), "more than"});
    }
    {  // the limit is on width times height, not on each
        TestDib d = test::testDib(int32_t(kMaxBitmapPixels / 2 + 1), 2, 4, 2);
        d.colors = {kRed};
        d.clrUsed = 1;
        d.pixels = {0, 1};
        cases.push_back({"JustOverThePixelLimit", d.bytes(), "more than"});
    }
    {  // widths that overflow 32 bits when multiplied
        TestDib d = test::testDib(0x7FFFFFFF, 0x7FFFFFFF, 8, 1);
        d.colors = {kRed};
        d.clrUsed = 1;
        d.pixels = {0, 1};
        cases.push_back({"OverflowingSize", d.bytes(), "more than"});
    }
    {  // 24 bits, 4 by 4: one row short
        TestDib d = test::testDib(4, 4, 24, 0);
        d.pixels.assign(12 * 3, 0x55);
        cases.push_back({"TruncatedPixels", d.bytes(), "bytes"});
    }
    {  // a colour table cut off
        TestDib d = test::testDib(1, 1, 8, 0);
        d.colors = {kRed, kGreen};
        cases.push_back({"TruncatedColourTable", d.bytes(), "colour table"});
    }
    {
        mf::Bytes header = test::testDib(2, 2, 24).bytes();
        header.resize(20);
        cases.push_back({"TruncatedHeader", header, "header"});
    }
    {
        TestDib d = test::testDib(1, 1, 7, 0);
        d.pixels = rows({{0}});
        cases.push_back({"OddBitCount", d.bytes(), "bits per pixel"});
    }
    {
        TestDib d = test::testDib(4, 1, 8, 3);
        d.withMasks = true;
        d.colors.assign(256, 0);
        d.pixels = rows({{0, 0, 0, 0}});
        cases.push_back({"BitfieldsAtEightBits", d.bytes(), "bit-field"});
    }
    {
        TestDib d = test::testDib(2, -2, 8, 1);
        d.colors.assign(256, 0);
        d.pixels = {2, 0, 0, 1};
        cases.push_back({"TopDownRunLength", d.bytes(), "top-down"});
    }
    {
        TestDib d = test::testDib(0, 3, 24, 0);
        cases.push_back({"NoPixels", d.bytes(), "no pixels"});
    }
    {
        TestDib d = test::testDib(2, 2, 24, 5);
        d.pixels = {0x89, 'P', 'N', 'G'};
        d.sizeImage = 4;
        cases.push_back({"Png", d.bytes(), "PNG"});
    }
    return cases;
}

class HostileDib : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileDib, IsRefusedWithAReason) {
    const HostileCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(decodeDib(c.dib, 0, nullptr, &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, HostileDib, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& i) { return i.param.name; });

TEST(DecodeDibRunLength, RunsLeavingTheBitmapAreCutOff) {
    // A run longer than the row, a delta far above the top, then more runs,
    // and an absolute run promising more bytes than there are.
    TestDib d = test::testDib(2, 2, 8, 1);
    d.clrUsed = 3;
    d.colors = {0, kRed, kGreen};
    d.pixels = {200, 1, 0, 2, 0, 0, 0, 0, 0, 2, 250, 250, 7, 2, 0, 0xFF, 2};
    const std::optional<Image> img = decodeDib(d.bytes(), 0, nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (std::vector<uint32_t>{kTransparent, kTransparent, px(kRed), px(kRed)}));
}

TEST(DecodeDibRunLength, AbsoluteRunCutShortByTheData) {
    TestDib d = test::testDib(4, 1, 8, 1);
    d.clrUsed = 3;
    d.colors = {0, kRed, kGreen};
    d.pixels = {0, 4, 1, 2};  // four pixels promised, two given
    const std::optional<Image> img = decodeDib(d.bytes(), 0, nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels,
              (std::vector<uint32_t>{px(kRed), px(kGreen), kTransparent, kTransparent}));
}

// --- Pattern brushes -------------------------------------------------------

mf::Bytes patternBrushRecord(uint16_t style, uint16_t usage, const mf::Bytes& dib) {
    return mf::RecordBuilder(uint16_t(mf::Fn::DibCreatePatternBrush))
        .u16(style)
        .u16(usage)
        .bytes(dib)
        .finish();
}

TEST(DecodePatternBrush, TakesTheRecordsBitmap) {
    TestDib d = test::testDib(2, 2, 1, 0);
    d.colors = {kWhite, kBlue};
    d.pixels = rows({{0b10000000}, {0b01000000}});
    const mf::Bytes rec = patternBrushRecord(gdi::BS_DIBPATTERN, 0, d.bytes());
    const std::optional<Image> img =
        decodePatternBrush(mf::Record(rec.data(), rec.size()), nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (std::vector<uint32_t>{px(kWhite), px(kBlue), px(kBlue), px(kWhite)}));
}

TEST(DecodePatternBrush, PaletteIndexesUseThePaletteGiven) {
    TestDib d = test::testDib(2, 1, 1, 0);
    d.indexes = {1, 2};
    d.pixels = rows({{0b01000000}});
    const mf::Bytes rec = patternBrushRecord(gdi::BS_DIBPATTERNPT, 1, d.bytes());
    const std::optional<Image> img =
        decodePatternBrush(mf::Record(rec.data(), rec.size()), &kPalette);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (std::vector<uint32_t>{px(kGreen), px(kBlue)}));
}

TEST(DecodePatternBrush, DamagedRecordsAreRefused) {
    TestDib d = test::testDib(8, 8, 24, 0);
    d.pixels.assign(10, 0);
    const mf::Bytes truncated = patternBrushRecord(gdi::BS_DIBPATTERN, 0, d.bytes());
    std::string error;
    EXPECT_FALSE(
        decodePatternBrush(mf::Record(truncated.data(), truncated.size()), nullptr, &error));
    EXPECT_FALSE(error.empty());

    const mf::Bytes cut = mf::RecordBuilder(uint16_t(mf::Fn::DibCreatePatternBrush)).finish();
    EXPECT_FALSE(decodePatternBrush(mf::Record(cut.data(), cut.size()), nullptr));

    const mf::Bytes other = mf::RecordBuilder(uint16_t(mf::Fn::SaveDc)).finish();
    EXPECT_FALSE(decodePatternBrush(mf::Record(other.data(), other.size()), nullptr));
}

}  // namespace
}  // namespace qv::render
