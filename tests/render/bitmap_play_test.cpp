// Bitmaps in whole pictures: the player draws the bitmap records through the
// picture's mapping and fills with DIB pattern brushes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/picture_builder.h"
#include "render/bitmap.h"
#include "render/bitmap_test_util.h"
#include "render/render_canvas.h"

namespace qv::render {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::RecordBuilder;
using test::rows;
using test::TestDib;
using test::testDib;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

Bytes patternBrush(uint16_t style, uint16_t usage, const Bytes& dib) {
    return RecordBuilder(uint16_t(Fn::DibCreatePatternBrush))
        .u16(style)
        .u16(usage)
        .bytes(dib)
        .finish();
}

// A 2 by 2 checkerboard: colour 0 at the top left.
Bytes checker(std::vector<uint32_t> colors, std::vector<uint16_t> indexes = {}) {
    TestDib d = testDib(2, 2, 1);
    d.colors = std::move(colors);
    d.indexes = std::move(indexes);
    d.pixels = rows({{0b10000000}, {0b01000000}});  // bottom row first
    return d.bytes();
}

TEST(PlayBitmaps, StretchDibFollowsThePicturesMapping) {
    TestDib d = testDib(2, 2, 24);
    d.pixels = rows({{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
    test::Canvas canvas(40, 40);
    // A frame of 20 units on 40 pixels: logical (5, 5)-(15, 15) is (10, 10)-(30, 30).
    test::playRecords(canvas, {test::rec::stretchDibOf(5, 5, 10, 10, d.bytes())}, 20, 20);
    EXPECT_EQ(canvas.stats.damaged, 0u);
    EXPECT_EQ(canvas.at(10, 10), kRed);
    EXPECT_EQ(canvas.at(29, 10), kGreen);
    EXPECT_EQ(canvas.at(10, 29), kBlue);
    EXPECT_EQ(canvas.count(kRed), 100);
    EXPECT_EQ(canvas.count(kGreen), 100);
    EXPECT_EQ(canvas.count(kBlue), 100);
    EXPECT_EQ(canvas.count(kWhite), 40 * 40 - 300);
}

TEST(PlayBitmaps, DamagedBitmapRecordsAreCounted) {
    Bytes dib = testDib(2, 2, 24).bytes();  // no pixels
    test::Canvas canvas(20, 20);
    test::playRecords(canvas, {test::rec::stretchDibOf(0, 0, 10, 10, dib)}, 20, 20);
    EXPECT_EQ(canvas.stats.damaged, 1u);
    EXPECT_EQ(canvas.count(kWhite), 400);
}

TEST(PlayBitmaps, PatternBrushFillsWithTheBitmap) {
    test::Canvas canvas(20, 20);
    test::playRecords(canvas,
                      {patternBrush(gdi::BS_DIBPATTERNPT, 0, checker({kRed, kBlue})),
                       test::rec::selectObject(0), test::rec::createPen(0, gdi::PS_NULL),
                       test::rec::selectObject(1), test::rec::rectangle(0, 0, 21, 21)},
                      20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(canvas.at(x, y), (x + y) % 2 == 0 ? kRed : kBlue) << x << "," << y;
}

TEST(PlayBitmaps, PatternBrushPaletteIndexesUseTheSelectedPalette) {
    // A palette of green and blue, then a brush whose table names entries 1 and 0.
    const Bytes palette = RecordBuilder(uint16_t(Fn::CreatePalette))
                              .u16(0x0300)
                              .u16(2)
                              .u32(0x0000FF00)
                              .u32(0x00FF0000)
                              .finish();
    const Bytes selectPalette = RecordBuilder(uint16_t(Fn::SelectPalette)).u16(0).finish();
    test::Canvas canvas(8, 8);
    test::playRecords(canvas,
                      {palette, selectPalette,
                       patternBrush(gdi::BS_DIBPATTERNPT, gdi::DIB_PAL_COLORS, checker({}, {1, 0})),
                       test::rec::selectObject(1), test::rec::createPen(0, gdi::PS_NULL),
                       test::rec::selectObject(2), test::rec::rectangle(0, 0, 9, 9)},
                      8, 8);
    EXPECT_EQ(canvas.at(0, 0), kBlue);
    EXPECT_EQ(canvas.at(1, 0), kGreen);
    EXPECT_EQ(canvas.count(kBlue), 32);
    EXPECT_EQ(canvas.count(kGreen), 32);
}

TEST(PlayBitmaps, PatternStyleBrushTakesItsColoursAsTheyAre) {
    // BS_PATTERN: the usage word is not looked at; the table holds colours.
    test::Canvas canvas(8, 8);
    test::playRecords(canvas,
                      {patternBrush(gdi::BS_PATTERN, gdi::DIB_PAL_COLORS, checker({kGreen, kRed})),
                       test::rec::selectObject(0), test::rec::createPen(0, gdi::PS_NULL),
                       test::rec::selectObject(1), test::rec::rectangle(0, 0, 9, 9)},
                      8, 8);
    EXPECT_EQ(canvas.at(0, 0), kGreen);
    EXPECT_EQ(canvas.at(1, 0), kRed);
    EXPECT_EQ(canvas.count(kGreen), 32);
}

TEST(PlayBitmaps, PatternBrushWiderThanASurfaceLeavesTheRestOfThePicture) {
    // 40000 by 1 pixels: more than an image surface may be wide.
    TestDib d = testDib(40000, 1, 1);
    d.colors = {kRed, kBlue};
    d.pixels.assign(5000, 0);
    test::Canvas canvas(20, 20);
    test::playRecords(canvas,
                      {patternBrush(gdi::BS_DIBPATTERNPT, 0, d.bytes()), test::rec::selectObject(0),
                       test::rec::rectangle(0, 0, 10, 10), test::rec::createBrush(0x00FF00),
                       test::rec::selectObject(1), test::rec::createPen(0, gdi::PS_NULL),
                       test::rec::selectObject(2), test::rec::rectangle(10, 10, 21, 21)},
                      20, 20);
    EXPECT_EQ(canvas.at(5, 5), kRed);
    EXPECT_EQ(canvas.at(15, 15), kGreen);
}

}  // namespace
}  // namespace qv::render
