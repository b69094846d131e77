// Drawing the bitmap records onto a small image: where the bitmap lands,
// which part of it, mirrored or not, under which raster operation and
// stretch mode; damaged records draw nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "render/bitmap.h"
#include "render/bitmap_test_util.h"

namespace qv::render {
namespace {

using mf::Bytes;
using test::BitmapCanvas;
using test::px;
using test::rows;
using test::TestDib;
using test::testDib;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kBlack = 0x000000, kGrey = 0x808080, kCyan = 0x00FFFF;

bool draw(BitmapCanvas& canvas, DcState& dc, const Bytes& record) {
    return drawBitmapRecord(canvas.cr(), dc, mf::Record(record.data(), record.size()), 20, 20);
}

// Logical units are `scale` pixels.
DcState scaled(double scale) {
    DcState dc;
    dc.map.winExtX = dc.map.winExtY = 10;
    dc.map.vpExtX = dc.map.vpExtY = 10 * scale;
    return dc;
}

// 2 by 2, 24 bits, bottom-up: red, green over blue, white.
Bytes quad() {
    TestDib d = testDib(2, 2, 24);
    d.pixels = rows({{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
    return d.bytes();
}

// One column of four pixels, red, green, blue, white from the top.
Bytes column(bool topDown) {
    TestDib d = testDib(1, topDown ? -4 : 4, 24);
    if (topDown)
        d.pixels = rows({{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}, {0xFF, 0xFF, 0xFF}});
    else
        d.pixels = rows({{0xFF, 0xFF, 0xFF}, {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}});
    return d.bytes();
}

// 2 by 1: the colours given, left to right.
Bytes pair(uint32_t left, uint32_t right) {
    TestDib d = testDib(2, 1, 24);
    d.pixels = rows({{uint8_t(left), uint8_t(left >> 8), uint8_t(left >> 16), uint8_t(right),
                      uint8_t(right >> 8), uint8_t(right >> 16)}});
    return d.bytes();
}

TEST(DrawBitmap, StretchDibFillsTheMappedDestination) {
    BitmapCanvas canvas(20, 20, kGrey);
    DcState dc = scaled(2);
    // Logical (1, 1) size 4 by 4 is device (2, 2)-(10, 10): 4 pixels a bitmap pixel.
    ASSERT_TRUE(draw(canvas, dc, test::stretchDibRecord(1, 1, 4, 4, 0, 0, 2, 2, quad())));
    EXPECT_EQ(canvas.at(2, 2), px(kRed));
    EXPECT_EQ(canvas.at(5, 5), px(kRed));
    EXPECT_EQ(canvas.at(6, 2), px(kGreen));
    EXPECT_EQ(canvas.at(2, 9), px(kBlue));
    EXPECT_EQ(canvas.at(6, 6), px(kWhite));
    EXPECT_EQ(canvas.at(9, 9), px(kWhite));
    EXPECT_EQ(canvas.at(1, 1), px(kGrey));
    EXPECT_EQ(canvas.at(10, 10), px(kGrey));
    EXPECT_EQ(canvas.at(10, 2), px(kGrey));
    EXPECT_EQ(canvas.at(2, 10), px(kGrey));
}

// The source rectangle's y: from the bottom row of a bottom-up bitmap, from
// the top row of a top-down one.
struct SourceCase {
    std::string name;
    bool topDown;
    int16_t ySrc, srcHeight;
    uint32_t top, bottom;  // what lands in the destination's halves
};
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawSourceRect : public testing::TestWithParam<SourceCase> {};

TEST_P(DrawSourceRect, CountsRowsFromTheBitmapsOrigin) {
    const SourceCase& c = GetParam();
    BitmapCanvas canvas(4, 4, kGrey);
    DcState dc;
    ASSERT_TRUE(
        draw(canvas, dc,
             test::stretchDibRecord(0, 0, 2, 4, 0, c.ySrc, 1, c.srcHeight, column(c.topDown))));
    EXPECT_EQ(canvas.at(0, 0), px(c.top));
    EXPECT_EQ(canvas.at(1, 1), px(c.top));
    EXPECT_EQ(canvas.at(0, 2), px(c.bottom));
    EXPECT_EQ(canvas.at(1, 3), px(c.bottom));
    EXPECT_EQ(canvas.at(2, 0), px(kGrey));
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DrawSourceRect,
    testing::Values(SourceCase{"BottomUpLowestRows", false, 0, 2, kBlue, kWhite},
                    SourceCase{"BottomUpMiddleRows", false, 1, 2, kGreen, kBlue},
                    SourceCase{"BottomUpTopRows", false, 2, 2, kRed, kGreen},
                    SourceCase{"TopDownFirstRows", true, 0, 2, kRed, kGreen},
                    SourceCase{"TopDownLastRows", true, 2, 2, kBlue, kWhite},
                    SourceCase{"BottomUpTurnedOver", false, 2, -2, kWhite, kBlue}),
    [](const testing::TestParamInfo<SourceCase>& i) { return i.param.name; });

// Negative sizes mirror the bitmap, on either side; both negative cancel.
struct MirrorCase {
    std::string name;
    int16_t xDest, destWidth, xSrc, srcWidth;
    uint32_t left, right;
};
void PrintTo(const MirrorCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawMirrored : public testing::TestWithParam<MirrorCase> {};

TEST_P(DrawMirrored, FollowsTheSignsOfTheSizes) {
    const MirrorCase& c = GetParam();
    BitmapCanvas canvas(6, 2, kGrey);
    DcState dc;
    ASSERT_TRUE(draw(canvas, dc,
                     test::stretchDibRecord(c.xDest, 0, c.destWidth, 2, c.xSrc, 0, c.srcWidth, 1,
                                            pair(kRed, kGreen))));
    EXPECT_EQ(canvas.at(0, 0), px(c.left));
    EXPECT_EQ(canvas.at(1, 1), px(c.left));
    EXPECT_EQ(canvas.at(2, 0), px(c.right));
    EXPECT_EQ(canvas.at(3, 1), px(c.right));
    EXPECT_EQ(canvas.at(4, 0), px(kGrey));
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, DrawMirrored,
                         testing::Values(MirrorCase{"Upright", 0, 4, 0, 2, kRed, kGreen},
                                         MirrorCase{"NegativeDestination", 4, -4, 0, 2, kGreen,
                                                    kRed},
                                         MirrorCase{"NegativeSource", 0, 4, 2, -2, kGreen, kRed},
                                         MirrorCase{"BothNegative", 4, -4, 2, -2, kRed, kGreen}),
                         [](const testing::TestParamInfo<MirrorCase>& i) { return i.param.name; });

TEST(DrawBitmap, MappingWithYUpwardsTurnsTheBitmapOverUnlessTheHeightIsNegative) {
    DcState dc;
    dc.map.winExtX = dc.map.winExtY = 10;
    dc.map.vpExtX = 10;
    dc.map.vpExtY = -10;
    dc.map.vpOrgY = 10;
    {
        BitmapCanvas canvas(10, 10, kGrey);
        // Logical top 10, height -10: device rows 0 to 10, upright.
        ASSERT_TRUE(draw(canvas, dc, test::stretchDibRecord(0, 10, 10, -10, 0, 0, 2, 2, quad())));
        EXPECT_EQ(canvas.at(2, 2), px(kRed));
        EXPECT_EQ(canvas.at(7, 7), px(kWhite));
    }
    {
        BitmapCanvas canvas(10, 10, kGrey);
        ASSERT_TRUE(draw(canvas, dc, test::stretchDibRecord(0, 0, 10, 10, 0, 0, 2, 2, quad())));
        EXPECT_EQ(canvas.at(2, 2), px(kBlue));
        EXPECT_EQ(canvas.at(7, 7), px(kGreen));
    }
}

TEST(DrawBitmap, SourceOutsideTheBitmapLeavesTheDestination) {
    BitmapCanvas canvas(6, 1, kGrey);
    DcState dc;
    // Source x 1 to 3 of a bitmap 2 wide: only its right pixel is there.
    ASSERT_TRUE(
        draw(canvas, dc, test::stretchDibRecord(0, 0, 4, 1, 1, 0, 2, 1, pair(kRed, kGreen))));
    EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(kGreen), px(kGreen), px(kGrey), px(kGrey),
                                                   px(kGrey), px(kGrey)}));
}

TEST(DrawBitmap, DibBitBltCopiesOneToOneFromTheSourceOrigin) {
    BitmapCanvas canvas(8, 8, kGrey);
    DcState dc;
    const Bytes bitmap = quad();
    // Source (1, 0) of a bottom-up bitmap: the right pixel of its bottom row.
    ASSERT_TRUE(draw(canvas, dc, test::dibBitBltRecord(5, 5, 1, 1, 1, 0, &bitmap, gdi::SRCCOPY)));
    EXPECT_EQ(canvas.at(5, 5), px(kWhite));
    EXPECT_EQ(canvas.at(4, 5), px(kGrey));
    EXPECT_EQ(canvas.at(6, 5), px(kGrey));
    EXPECT_EQ(canvas.at(5, 4), px(kGrey));
    EXPECT_EQ(canvas.at(5, 6), px(kGrey));
}

TEST(DrawBitmap, DibStretchBltTakesItsSourceRectangle) {
    BitmapCanvas canvas(8, 8, kGrey);
    DcState dc;
    const Bytes bitmap = quad();
    // The top row (y 1 from the bottom), stretched over 8 by 4.
    ASSERT_TRUE(
        draw(canvas, dc, test::dibStretchBltRecord(0, 0, 8, 4, 0, 1, 2, 1, &bitmap, gdi::SRCCOPY)));
    EXPECT_EQ(canvas.at(0, 0), px(kRed));
    EXPECT_EQ(canvas.at(3, 3), px(kRed));
    EXPECT_EQ(canvas.at(4, 0), px(kGreen));
    EXPECT_EQ(canvas.at(7, 3), px(kGreen));
    EXPECT_EQ(canvas.at(0, 4), px(kGrey));
}

TEST(DrawBitmap, ShortFormIsAPatternBlit) {
    DcState dc;
    dc.brush.color = 0x0000FF;  // COLORREF red
    {
        BitmapCanvas canvas(6, 6, kGrey);
        ASSERT_TRUE(draw(canvas, dc,
                         test::dibStretchBltRecord(1, 1, 3, 2, 0, 0, 3, 2, nullptr, gdi::PATCOPY)));
        EXPECT_EQ(canvas.at(1, 1), px(kRed));
        EXPECT_EQ(canvas.at(3, 2), px(kRed));
        EXPECT_EQ(canvas.at(4, 2), px(kGrey));
        EXPECT_EQ(canvas.at(1, 3), px(kGrey));
    }
    {
        BitmapCanvas canvas(6, 6, kGrey);
        ASSERT_TRUE(
            draw(canvas, dc, test::dibBitBltRecord(0, 0, 2, 2, 0, 0, nullptr, gdi::BLACKNESS)));
        EXPECT_EQ(canvas.at(1, 1), px(kBlack));
        EXPECT_EQ(canvas.at(2, 2), px(kGrey));
    }
    {
        BitmapCanvas canvas(6, 6, kGrey);
        ASSERT_TRUE(
            draw(canvas, dc, test::dibBitBltRecord(0, 0, 2, 2, 0, 0, nullptr, gdi::DSTINVERT)));
        EXPECT_EQ(canvas.at(1, 1), px(0x7F7F7F));
    }
}

// Red and green blocks of 2 by 2 at (4, 0) and (6, 0) of a grey 8 by 4.
void paintBlocks(test::BitmapCanvas& canvas) {
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 4, 0, 2, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 6, 0, 2, 2);
    cairo_fill(cr);
}

TEST(DrawBitmap, ShortFormCopiesFromTheDevice) {
    DcState dc;
    {
        test::BitmapCanvas canvas(8, 4, kGrey);
        paintBlocks(canvas);
        ASSERT_TRUE(
            draw(canvas, dc, test::dibBitBltRecord(0, 2, 4, 2, 4, 0, nullptr, gdi::SRCCOPY)));
        EXPECT_EQ(canvas.at(0, 2), px(kRed));
        EXPECT_EQ(canvas.at(1, 3), px(kRed));
        EXPECT_EQ(canvas.at(2, 2), px(kGreen));
        EXPECT_EQ(canvas.at(3, 3), px(kGreen));
        EXPECT_EQ(canvas.at(4, 2), px(kGrey));
    }
    {
        // Stretched to half its width, mirrored, and inverted.
        test::BitmapCanvas canvas(8, 4, kGrey);
        paintBlocks(canvas);
        ASSERT_TRUE(
            draw(canvas, dc,
                 test::dibStretchBltRecord(2, 2, -2, 2, 4, 0, 4, 2, nullptr, gdi::NOTSRCCOPY)));
        EXPECT_EQ(canvas.at(0, 2), px(0xFF00FF));  // inverted green
        EXPECT_EQ(canvas.at(1, 3), px(kCyan));     // inverted red
        EXPECT_EQ(canvas.at(2, 2), px(kGrey));
    }
    {
        // The part of the source outside the frame is not copied.
        test::BitmapCanvas canvas(8, 4, kGrey);
        paintBlocks(canvas);
        const Bytes record = test::dibBitBltRecord(0, 2, 4, 2, 4, 0, nullptr, gdi::SRCCOPY);
        ASSERT_TRUE(
            drawBitmapRecord(canvas.cr(), dc, mf::Record(record.data(), record.size()), 6, 4));
        EXPECT_EQ(canvas.at(1, 3), px(kRed));
        EXPECT_EQ(canvas.at(2, 2), px(kGrey));
        EXPECT_EQ(canvas.at(3, 3), px(kGrey));
    }
}

// Raster operations of a black and a white pixel onto red, where the bit
// operations and the blend modes that stand for them agree.
struct RopCase {
    std::string name;
    uint32_t rop;
    uint32_t onBlack, onWhite;
};
void PrintTo(const RopCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawRop : public testing::TestWithParam<RopCase> {};

TEST_P(DrawRop, CombinesSourceAndDestination) {
    const RopCase& c = GetParam();
    BitmapCanvas canvas(2, 1, kRed);
    DcState dc;
    dc.brush.color = 0x00FF00;  // green, for the operations with the brush
    ASSERT_TRUE(draw(canvas, dc,
                     test::stretchDibRecord(0, 0, 2, 1, 0, 0, 2, 1, pair(kBlack, kWhite), c.rop)));
    EXPECT_EQ(canvas.at(0, 0), px(c.onBlack));
    EXPECT_EQ(canvas.at(1, 0), px(c.onWhite));
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, DrawRop,
                         testing::Values(RopCase{"SrcCopy", gdi::SRCCOPY, kBlack, kWhite},
                                         RopCase{"NotSrcCopy", gdi::NOTSRCCOPY, kWhite, kBlack},
                                         RopCase{"SrcPaint", gdi::SRCPAINT, kRed, kWhite},
                                         RopCase{"SrcAnd", gdi::SRCAND, kBlack, kRed},
                                         RopCase{"SrcInvert", gdi::SRCINVERT, kRed, kCyan},
                                         RopCase{"MergePaint", 0x00BB0226, kWhite, kRed},
                                         RopCase{"SrcErase", 0x00440328, kBlack, kCyan},
                                         RopCase{"NotSrcErase", 0x001100A6, kCyan, kBlack},
                                         RopCase{"MergeCopy", gdi::MERGECOPY, kBlack, kGreen},
                                         RopCase{"PatPaint", gdi::PATPAINT, kWhite, 0xFFFF00},
                                         RopCase{"PatCopyIgnoresTheBitmap", gdi::PATCOPY, kGreen,
                                                 kGreen},
                                         RopCase{"Whiteness", gdi::WHITENESS, kWhite, kWhite},
                                         RopCase{"DstInvert", gdi::DSTINVERT, kCyan, kCyan}),
                         [](const testing::TestParamInfo<RopCase>& i) { return i.param.name; });

TEST(DrawBitmap, InvertedSourceRectangleTakesItsOwnPixels) {
    test::BitmapCanvas canvas(3, 1, kGrey);
    DcState dc;
    // The right pixel (green) of a red and green pair, inverted, twice as wide.
    ASSERT_TRUE(
        draw(canvas, dc,
             test::stretchDibRecord(0, 0, 2, 1, 1, 0, 1, 1, pair(kRed, kGreen), gdi::NOTSRCCOPY)));
    EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(0xFF00FF), px(0xFF00FF), px(kGrey)}));
}

// Whether any channel of any pixel lies strictly between black and white.
bool hasInBetween(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels)
        for (int shift : {0, 8, 16}) {
            const uint32_t v = (p >> shift) & 0xFF;
            if (v > 8 && v < 247) return true;
        }
    return false;
}

TEST(DrawBitmap, HalftoneSmoothsOthersPickTheNearestPixel) {
    for (uint16_t mode : {gdi::BLACKONWHITE, gdi::WHITEONBLACK, gdi::COLORONCOLOR, gdi::HALFTONE}) {
        BitmapCanvas canvas(20, 1, kGrey);
        DcState dc;
        dc.stretchMode = mode;
        ASSERT_TRUE(draw(canvas, dc,
                         test::stretchDibRecord(0, 0, 20, 1, 0, 0, 2, 1, pair(kBlack, kWhite))));
        const std::vector<uint32_t> all = canvas.all();
        EXPECT_EQ(hasInBetween(all), mode == gdi::HALFTONE) << "mode " << mode;
        EXPECT_EQ(all.front(), px(kBlack));
        EXPECT_EQ(all.back(), px(kWhite));
    }
}

// Eight pixels of one colour with one of another at x 6.
Bytes lineOf(uint32_t line, uint32_t ground) {
    TestDib d = testDib(8, 1, 24);
    for (int x = 0; x < 8; ++x) {
        const uint32_t c = x == 6 ? line : ground;
        d.pixels.push_back(uint8_t(c));
        d.pixels.push_back(uint8_t(c >> 8));
        d.pixels.push_back(uint8_t(c >> 16));
    }
    return d.bytes();
}

TEST(DrawBitmap, ShrinkingKeepsBlackOrWhiteLinesAsTheStretchModeSays) {
    struct Case {
        uint16_t mode;
        uint32_t line, ground;
        uint32_t left, right;
    };
    const Case cases[] = {
        // AND: a black line survives on white; OR: a white one on black.
        {gdi::BLACKONWHITE, kBlack, kWhite, kWhite, kBlack},
        {gdi::WHITEONBLACK, kWhite, kBlack, kBlack, kWhite},
        // A white line on black under AND, and any line under COLORONCOLOR,
        // goes with the pixels a nearest pick drops.
        {gdi::BLACKONWHITE, kWhite, kBlack, kBlack, kBlack},
        {gdi::COLORONCOLOR, kBlack, kWhite, kWhite, kWhite},
        // AND and OR are bitwise on colours.
        {gdi::BLACKONWHITE, 0x00FF00, 0xFFFF00, 0xFFFF00, 0x00FF00},
        {gdi::WHITEONBLACK, 0x0000FF, 0xFF0000, 0xFF0000, 0xFF00FF},
    };
    for (const Case& c : cases) {
        test::BitmapCanvas canvas(3, 1, kGrey);
        DcState dc;
        dc.stretchMode = c.mode;
        ASSERT_TRUE(draw(canvas, dc,
                         test::stretchDibRecord(0, 0, 2, 1, 0, 0, 8, 1, lineOf(c.line, c.ground))));
        EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(c.left), px(c.right), px(kGrey)}))
            << "mode " << c.mode << " line " << std::hex << c.line;
    }
}

TEST(DrawBitmap, ShrinkingFoldsTheSourceBeforeTheOperation) {
    // The bitmap is shrunk first, then inverted: a black line on white is
    // kept by AND, then turns white on black; the mirrored destination puts
    // it on the left.
    test::BitmapCanvas canvas(2, 1, kGrey);
    DcState dc;  // BLACKONWHITE
    ASSERT_TRUE(draw(
        canvas, dc,
        test::stretchDibRecord(2, 0, -2, 1, 0, 0, 8, 1, lineOf(kBlack, kWhite), gdi::NOTSRCCOPY)));
    EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(kWhite), px(kBlack)}));
    // A white line on black is lost to AND before it is inverted.
    ASSERT_TRUE(draw(
        canvas, dc,
        test::stretchDibRecord(2, 0, -2, 1, 0, 0, 8, 1, lineOf(kWhite, kBlack), gdi::NOTSRCCOPY)));
    EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(kWhite), px(kWhite)}));
}

TEST(DrawBitmap, RunLengthPixelsNeverReachedLeaveTheDestination) {
    TestDib d = testDib(3, 1, 8, 1);
    d.clrUsed = 2;
    d.colors = {0, kRed};
    d.pixels = {0, 2, 1, 0, 1, 1, 0, 1};  // skip one, one red, end
    BitmapCanvas canvas(3, 1, kGrey);
    DcState dc;
    ASSERT_TRUE(draw(canvas, dc, test::stretchDibRecord(0, 0, 3, 1, 0, 0, 3, 1, d.bytes())));
    EXPECT_EQ(canvas.all(), (std::vector<uint32_t>{px(kGrey), px(kRed), px(kGrey)}));
}

TEST(DrawBitmap, SetDibToDevDrawsTheScanLinesItCarries) {
    // A bitmap of four rows, of which the record holds scan lines 1 and 2
    // (from the bottom): blue, then green above it.
    TestDib d = testDib(1, 4, 24);
    d.pixels = rows({{0xFF, 0, 0}, {0, 0xFF, 0}});
    BitmapCanvas canvas(2, 8, kGrey);
    DcState dc = scaled(2);
    ASSERT_TRUE(draw(canvas, dc, test::setDibToDevRecord(0, 0, 1, 4, 0, 0, 1, 2, d.bytes())));
    const uint32_t expected[8] = {kGrey, kGrey, kGreen, kGreen, kBlue, kBlue, kGrey, kGrey};
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(canvas.at(0, y), px(expected[y])) << "row " << y;
        EXPECT_EQ(canvas.at(1, y), px(expected[y])) << "row " << y;
    }
}

TEST(DrawBitmap, SetDibToDevWithTheWholeBitmap) {
    BitmapCanvas canvas(4, 4, kGrey);
    DcState dc;
    ASSERT_TRUE(draw(canvas, dc, test::setDibToDevRecord(1, 1, 2, 2, 0, 0, 0, 2, quad())));
    EXPECT_EQ(canvas.at(1, 1), px(kRed));
    EXPECT_EQ(canvas.at(2, 2), px(kWhite));
    EXPECT_EQ(canvas.at(0, 0), px(kGrey));
    EXPECT_EQ(canvas.at(3, 3), px(kGrey));
}

TEST(DrawBitmap, DamagedRecordsDrawNothing) {
    Bytes truncatedPixels = quad();
    truncatedPixels.resize(truncatedPixels.size() - 4);
    TestDib huge = testDib(30000, 30000, 8, 1);
    huge.clrUsed = 1;
    huge.colors = {kRed};
    huge.pixels = {255, 0, 0, 1};
    Bytes badHeader = quad();
    badHeader[0] = 7;
    const Bytes cutFields =
        mf::RecordBuilder(uint16_t(mf::Fn::StretchDib)).u32(gdi::SRCCOPY).finish();
    const Bytes notABitmapRecord = mf::RecordBuilder(uint16_t(mf::Fn::SaveDc)).finish();

    const std::vector<std::pair<std::string, Bytes>> records = {
        {"truncated pixels", test::stretchDibRecord(0, 0, 4, 4, 0, 0, 2, 2, truncatedPixels)},
        {"huge run-length bitmap", test::stretchDibRecord(0, 0, 4, 4, 0, 0, 2, 2, huge.bytes())},
        {"bad header", test::dibBitBltRecord(0, 0, 4, 4, 0, 0, &badHeader, gdi::SRCCOPY)},
        {"no bitmap at all", test::stretchDibRecord(0, 0, 4, 4, 0, 0, 2, 2, Bytes())},
        {"fields cut off", cutFields},
        {"not a bitmap record", notABitmapRecord},
        {"pattern blit with a damaged bitmap",
         test::dibStretchBltRecord(0, 0, 4, 4, 0, 0, 2, 2, &badHeader, gdi::PATCOPY)},
    };
    for (const auto& [name, record] : records) {
        BitmapCanvas canvas(6, 6, kGrey);
        DcState dc;
        EXPECT_FALSE(draw(canvas, dc, record)) << name;
        EXPECT_EQ(canvas.all(), std::vector<uint32_t>(36, px(kGrey))) << name;
    }
}

TEST(DrawBitmap, BitmapAsWideAsASurfaceMayBe) {
    TestDib d = testDib(32767, 1, 1);
    d.colors = {kRed, kBlue};
    d.pixels.assign(4096, 0);
    test::BitmapCanvas canvas(4, 4, kGrey);
    DcState dc;
    ASSERT_TRUE(
        draw(canvas, dc, test::stretchDibRecord(0, 0, 32767, 4, 0, 0, 32767, 1, d.bytes())));
    EXPECT_EQ(canvas.all(), std::vector<uint32_t>(16, px(kRed)));
}

TEST(DrawBitmap, ExtremeFieldsAndMappingsKeepTheContextUsable) {
    TestDib wide = testDib(25, 4, 32);
    wide.pixels.assign(25 * 4 * 4, 0x40);
    const int16_t lo = INT16_MIN, hi = INT16_MAX;
    const std::vector<std::vector<int16_t>> fields = {
        // xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight
        {lo, lo, hi, hi, lo, lo, hi, hi}, {hi, hi, lo, lo, hi, hi, lo, lo},
        {0, 0, 1, 1, lo, lo, lo, lo},     {0, 0, hi, hi, 0, 0, 1, 1},
        {0, 0, 1, 1, 0, 0, hi, hi},       {0, 0, 0, 5, 0, 0, 2, 2},
        {0, 0, 5, 5, 0, 0, 0, 2},         {17640, -7, -2, 5875, -9, -1, 30, 7},
    };
    // The last: millions of pixels a unit across, thousands down, mirrored.
    for (double scale : {1e-9, 1.0, 1e9, 0.0}) {
        for (uint16_t mode :
             {gdi::BLACKONWHITE, gdi::WHITEONBLACK, gdi::COLORONCOLOR, gdi::HALFTONE}) {
            for (const auto& f : fields) {
                for (const Bytes& bitmap : {quad(), wide.bytes()}) {
                    test::BitmapCanvas canvas(8, 8, kGrey);
                    DcState dc = scaled(scale);
                    if (scale == 0) {
                        dc.map.winExtX = 4;
                        dc.map.vpExtX = -3e7;
                        dc.map.winExtY = 0.001;
                        dc.map.vpExtY = 2;
                    }
                    dc.stretchMode = mode;
                    draw(canvas, dc,
                         test::stretchDibRecord(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                                                bitmap));
                    draw(canvas, dc,
                         test::setDibToDevRecord(f[0], f[1], f[2], f[3], f[4], f[5], 0, 2, bitmap));
                    EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS)
                        << "scale " << scale << " mode " << mode;
                    // The context still draws.
                    cairo_set_source_rgb(canvas.cr(), 0, 0, 1);
                    cairo_rectangle(canvas.cr(), 7, 7, 1, 1);
                    cairo_fill(canvas.cr());
                    EXPECT_EQ(canvas.at(7, 7), px(kBlue)) << "scale " << scale << " mode " << mode;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qv::render
