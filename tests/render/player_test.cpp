// The record player: mapping, pens, brushes, raster operations, shapes,
// clipping, regions and flood fills, checked pixel by pixel on small canvases.
#include <gtest/gtest.h>

#include "engine/picture_builder.h"
#include "render/dc_state.h"
#include "render/render_canvas.h"

namespace qv::test {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::RecordBuilder;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00,
                   kBlue = 0x0000FF, kMagenta = 0xFF00FF, kYellow = 0xFFFF00, kCyan = 0x00FFFF;
// COLORREFs keep blue in the high byte.
constexpr uint32_t kRedRef = 0x0000FF, kGreenRef = 0x00FF00, kBlueRef = 0xFF0000;

Bytes words(Fn fn, std::initializer_list<int> values) {
    RecordBuilder b{uint16_t(fn)};
    for (int v : values) b.i16(int16_t(v));
    return b.finish();
}
Bytes colorRecord(Fn fn, uint32_t color) {
    return RecordBuilder(uint16_t(fn)).u32(color).finish();
}
Bytes brush(uint16_t style, uint32_t color, uint16_t hatch = 0) {
    return RecordBuilder(uint16_t(Fn::CreateBrushIndirect))
        .u16(style)
        .u32(color)
        .u16(hatch)
        .finish();
}
Bytes nullPen() {
    return rec::createPen(0, render::gdi::PS_NULL);
}
// A red brush and no pen in slots 0 and 1, selected.
std::vector<Bytes> redFill() {
    return {rec::createBrush(kRedRef), rec::selectObject(0), nullPen(), rec::selectObject(1)};
}
std::vector<Bytes> operator+(std::vector<Bytes> a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- Mapping ---------------------------------------------------------------

struct MappingCase {
    const char* name;
    std::vector<Bytes> setup;
    int16_t left, top, right, bottom;  // the rectangle drawn, logical
    int x0, y0, x1, y1;                // where it must land, pixels (right and bottom excluded)
};

TEST(PlayerMapping, RectanglesLandWhereTheMappingPutsThem) {
    const MappingCase cases[] = {
        {"the frame itself", {}, 10, 10, 30, 30, 10, 10, 30, 30},
        {"window twice the frame", {rec::setWindowExt(200, 200)}, 20, 20, 60, 60, 10, 10, 30, 30},
        {"window origin", {rec::setWindowOrg(-50, -50)}, -40, -40, -20, -20, 10, 10, 30, 30},
        {"viewport origin in frame units",
         {rec::setViewportOrg(50, 50)},
         10,
         10,
         30,
         30,
         60,
         60,
         80,
         80},
        {"viewport extent", {rec::setViewportExt(50, 50)}, 20, 20, 60, 60, 10, 10, 30, 30},
        {"offset window origin",
         {rec::offsetOrg(Fn::OffsetWindowOrg, 10, 10)},
         20,
         20,
         40,
         40,
         10,
         10,
         30,
         30},
        {"offset viewport origin",
         {rec::offsetOrg(Fn::OffsetViewportOrg, 10, 10)},
         0,
         0,
         20,
         20,
         10,
         10,
         30,
         30},
        {"scaled window extent",
         {words(Fn::ScaleWindowExt, {1, 2, 1, 2})},
         20,
         20,
         60,
         60,
         10,
         10,
         30,
         30},
        {"scaled viewport extent",
         {words(Fn::ScaleViewportExt, {2, 1, 2, 1})},
         20,
         20,
         60,
         60,
         10,
         10,
         30,
         30},
        {"isotropic keeps units square",
         {rec::setMapMode(render::gdi::MM_ISOTROPIC), rec::setWindowExt(200, 100)},
         20,
         20,
         60,
         60,
         10,
         10,
         30,
         30},
        {"anisotropic stretches",
         {rec::setMapMode(render::gdi::MM_ANISOTROPIC), rec::setWindowExt(200, 100)},
         20,
         20,
         60,
         60,
         10,
         20,
         30,
         60},
        {"a zero window extent is refused",
         {rec::setWindowExt(0, 0)},
         10,
         10,
         30,
         30,
         10,
         10,
         30,
         30},
        {"RESTOREDC -1 undoes the last save",
         {rec::saveDc(), rec::setWindowExt(200, 200), rec::restoreDc(-1)},
         10,
         10,
         30,
         30,
         10,
         10,
         30,
         30},
        {"RESTOREDC 1 goes back to the first save",
         {rec::saveDc(), rec::setWindowOrg(5, 5), rec::saveDc(), rec::setWindowExt(200, 200),
          rec::restoreDc(1)},
         10,
         10,
         30,
         30,
         10,
         10,
         30,
         30},
        {"RESTOREDC beyond the saves is ignored",
         {rec::saveDc(), rec::setWindowExt(200, 200), rec::restoreDc(-2)},
         20,
         20,
         60,
         60,
         10,
         10,
         30,
         30},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        playRecords(canvas,
                    c.setup + redFill() +
                        std::vector<Bytes>{rec::rectangle(c.left, c.top, c.right, c.bottom)});
        EXPECT_EQ(canvas.count(kRed), (c.x1 - c.x0) * (c.y1 - c.y0));
        EXPECT_EQ(canvas.count(kRed, c.x0, c.y0, c.x1, c.y1), (c.x1 - c.x0) * (c.y1 - c.y0));
    }
}

TEST(PlayerMapping, FixedModesUseTheFramesUnitsPerInchAndTurnYUp) {
    // 96 frame units per inch; MM_LOMETRIC is 254 units per inch, y upwards.
    Canvas canvas(100, 100);
    playRecords(canvas, std::vector<Bytes>{rec::setMapMode(render::gdi::MM_LOMETRIC)} + redFill() +
                            std::vector<Bytes>{rec::rectangle(100, -100, 200, -200)});
    EXPECT_EQ(canvas.at(56, 56), kRed);
    EXPECT_EQ(canvas.at(30, 30), kWhite);
    EXPECT_EQ(canvas.at(80, 80), kWhite);
    EXPECT_NEAR(canvas.count(kRed), 38 * 38, 80);
}

// --- Pens --------------------------------------------------------------------

TEST(PlayerPens, WidthsStylesAndTheNullPen) {
    struct Case {
        const char* name;
        std::vector<Bytes> setup;
        uint16_t style;
        int16_t width;
        int minBlack, maxBlack;  // on the line of 80 pixels
    };
    const Case cases[] = {
        {"width 0 is one pixel", {}, 0, 0, 80, 81},
        {"width 5 is five pixels", {}, 0, 5, 5 * 80, 5 * 85},
        {"the width follows the mapping", {rec::setWindowExt(200, 200)}, 0, 10, 5 * 80, 5 * 85},
        {"a null pen draws nothing", {}, render::gdi::PS_NULL, 3, 0, 0},
        {"dashes leave gaps", {}, render::gdi::PS_DASH, 0, 50, 70},
        {"dots leave half", {}, render::gdi::PS_DOT, 0, 38, 42},
        {"a wide dashed pen draws solid", {}, render::gdi::PS_DASH, 4, 4 * 80, 4 * 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        // Lines are drawn in the frame's units: with a window of 200 the
        // line from 20 to 180 is 80 pixels long.
        const int16_t scale = c.setup.empty() ? 1 : 2;
        playRecords(canvas,
                    c.setup + std::vector<Bytes>{
                                  words(Fn::SetBkMode, {render::gdi::TRANSPARENT}),
                                  rec::createPen(0, c.style, c.width), rec::selectObject(0),
                                  rec::polyline({{int16_t(10 * scale), int16_t(50 * scale)},
                                                 {int16_t(90 * scale), int16_t(50 * scale)}})});
        const int black = canvas.count(kBlack);
        EXPECT_GE(black, c.minBlack);
        EXPECT_LE(black, c.maxBlack);
    }
}

TEST(PlayerPens, DashGapsTakeTheBackgroundColourWhenOpaque) {
    Canvas canvas(100, 100);
    playRecords(canvas, {colorRecord(Fn::SetBkColor, kGreenRef), words(Fn::SetBkMode, {2}),
                         rec::createPen(0, render::gdi::PS_DASH, 0), rec::selectObject(0),
                         rec::polyline({{10, 50}, {90, 50}})});
    EXPECT_GT(canvas.count(kGreen), 10);
    EXPECT_EQ(canvas.count(kGreen) + canvas.count(kBlack), 80);
}

// --- Brushes -----------------------------------------------------------------

TEST(PlayerBrushes, HatchesRepeatEveryEightPixels) {
    struct Case {
        uint16_t hatch;
        int perBlock;  // hatch pixels in each 8 x 8 block
    };
    const Case cases[] = {{render::gdi::HS_HORIZONTAL, 8}, {render::gdi::HS_VERTICAL, 8},
                          {render::gdi::HS_FDIAGONAL, 8},  {render::gdi::HS_BDIAGONAL, 8},
                          {render::gdi::HS_CROSS, 15},     {render::gdi::HS_DIAGCROSS, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hatch);
        for (int mode : {render::gdi::TRANSPARENT, render::gdi::OPAQUE}) {
            Canvas canvas(100, 100);
            playRecords(canvas,
                        {words(Fn::SetBkMode, {mode}), colorRecord(Fn::SetBkColor, kGreenRef),
                         brush(render::gdi::BS_HATCHED, kRedRef, c.hatch), rec::selectObject(0),
                         nullPen(), rec::selectObject(1), rec::rectangle(16, 16, 80, 80)});
            EXPECT_EQ(canvas.count(kRed), 64 * c.perBlock);
            // The gaps: the background colour when opaque, untouched when transparent.
            EXPECT_EQ(canvas.count(mode == render::gdi::OPAQUE ? kGreen : kWhite, 16, 16, 80, 80),
                      64 * (64 - c.perBlock));
        }
    }
}

TEST(PlayerBrushes, TheNullBrushLeavesTheInsideAndTheFillModeDecidesOverlaps) {
    Canvas hollow(100, 100);
    playRecords(hollow, {brush(render::gdi::BS_NULL, 0), rec::selectObject(0), rec::createPen(0),
                         rec::selectObject(1), rec::rectangle(10, 10, 90, 90)});
    EXPECT_EQ(hollow.at(50, 50), kWhite);
    EXPECT_EQ(hollow.at(10, 50), kBlack);
    EXPECT_EQ(hollow.at(89, 50), kBlack);
    EXPECT_EQ(hollow.at(90, 50), kWhite);

    // A pentagram: its centre is inside twice.
    const std::vector<Pt> star{{50, 5}, {78, 95}, {5, 38}, {95, 38}, {22, 95}};
    for (int mode : {render::gdi::ALTERNATE, render::gdi::WINDING}) {
        Canvas canvas(100, 100);
        playRecords(canvas, std::vector<Bytes>{words(Fn::SetPolyFillMode, {mode})} + redFill() +
                                std::vector<Bytes>{rec::polygon(star)});
        EXPECT_EQ(canvas.at(50, 40), mode == render::gdi::WINDING ? kRed : kWhite) << mode;
        EXPECT_EQ(canvas.at(50, 15), kRed);
    }
}

// --- Raster operations --------------------------------------------------------

TEST(PlayerRop2, BrushesPaintUnderEachOperation) {
    struct Case {
        uint16_t rop2;
        uint32_t onRed, onWhite;
    };
    using namespace render::gdi;
    const Case cases[] = {
        {R2_COPYPEN, kBlue, kBlue},        {R2_BLACK, kBlack, kBlack},
        {R2_WHITE, kWhite, kWhite},        {R2_NOP, kRed, kWhite},
        {R2_NOT, kCyan, kBlack},           {R2_XORPEN, kMagenta, kYellow},
        {R2_MASKPEN, kBlack, kBlue},       {R2_MERGEPEN, kMagenta, kWhite},
        {R2_NOTCOPYPEN, kYellow, kYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop2);
        Canvas canvas(100, 100);
        playRecords(
            canvas,
            redFill() + std::vector<Bytes>{rec::rectangle(0, 0, 50, 100),
                                           words(Fn::SetRop2, {c.rop2}), rec::createBrush(kBlueRef),
                                           rec::selectObject(2), rec::rectangle(0, 0, 100, 100)});
        EXPECT_EQ(canvas.at(25, 50), c.onRed);
        EXPECT_EQ(canvas.at(75, 50), c.onWhite);
    }
}

TEST(PlayerRop2, XorTwiceGivesBackWhatWasThere) {
    Canvas canvas(100, 100);
    playRecords(canvas,
                redFill() + std::vector<Bytes>{rec::rectangle(0, 0, 50, 100),
                                               words(Fn::SetRop2, {render::gdi::R2_XORPEN}),
                                               rec::createBrush(kBlueRef), rec::selectObject(2),
                                               rec::rectangle(0, 0, 100, 100),
                                               rec::rectangle(0, 0, 100, 100)});
    EXPECT_EQ(canvas.count(kRed), 5000);
    EXPECT_EQ(canvas.count(kWhite), 5000);
}

// --- Shapes ------------------------------------------------------------------

TEST(PlayerShapes, ArcsRunCounterClockwiseFromStartToEnd) {
    // From the right-hand point to the top one: the upper right quarter.
    Canvas quarter(100, 100);
    playRecords(quarter, {rec::arc({0, 0, 100, 100}, {100, 50}, {50, 0})});
    EXPECT_GT(quarter.count(kBlack, 50, 0, 100, 50), 40);
    EXPECT_EQ(quarter.count(kBlack, 0, 0, 45, 100), 0);
    EXPECT_EQ(quarter.count(kBlack, 0, 55, 100, 100), 0);

    // The other way round: three quarters, all but the upper right.
    Canvas rest(100, 100);
    playRecords(rest, {rec::arc({0, 0, 100, 100}, {50, 0}, {100, 50})});
    EXPECT_EQ(rest.count(kBlack, 55, 0, 100, 45), 0);
    EXPECT_GT(rest.count(kBlack, 0, 50, 100, 100), 80);
}

TEST(PlayerShapes, FilledShapesCoverTheirInsides) {
    struct Case {
        const char* name;
        Bytes shape;
        std::vector<std::pair<int, int>> red, white;
    };
    const Case cases[] = {
        {"ellipse", rec::ellipse(10, 10, 90, 90), {{50, 50}, {50, 12}}, {{12, 12}, {88, 88}}},
        {"pie",
         rec::pie({0, 0, 100, 100}, {100, 50}, {50, 0}),
         {{70, 30}},
         {{30, 70}, {30, 30}, {70, 70}}},
        {"chord", rec::chord({0, 0, 100, 100}, {100, 50}, {0, 50}), {{50, 25}}, {{50, 75}}},
        {"round rectangle",
         rec::roundRect(10, 10, 90, 90, 40, 40),
         {{50, 11}, {50, 50}},
         {{11, 11}, {88, 88}}},
        {"polypolygon with a hole",
         rec::polyPolygon(
             {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}}),
         {{20, 20}},
         {{50, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        playRecords(canvas, redFill() + std::vector<Bytes>{c.shape});
        for (auto [x, y] : c.red) EXPECT_EQ(canvas.at(x, y), kRed) << x << "," << y;
        for (auto [x, y] : c.white) EXPECT_EQ(canvas.at(x, y), kWhite) << x << "," << y;
    }
}

TEST(PlayerShapes, PixelsLinesAndPatternBlits) {
    auto patBlt = [](uint32_t rop, int16_t x, int16_t y, int16_t w, int16_t h) {
        return RecordBuilder(uint16_t(Fn::PatBlt)).u32(rop).i16(h).i16(w).i16(y).i16(x).finish();
    };
    Canvas canvas(100, 100);
    playRecords(canvas, {rec::setPixel(5, 7, kGreenRef), rec::moveTo(10, 3), rec::lineTo(60, 3),
                         rec::createBrush(kRedRef), rec::selectObject(0),
                         patBlt(render::gdi::PATCOPY, 10, 10, 80, 80),
                         patBlt(render::gdi::DSTINVERT, 10, 50, 80, 50)});
    EXPECT_EQ(canvas.count(kGreen), 1);
    EXPECT_EQ(canvas.at(5, 7), kGreen);
    EXPECT_EQ(canvas.count(kBlack, 0, 3, 100, 4), 50);
    // PATCOPY, then DSTINVERT over the lower part: red turns cyan, white black.
    EXPECT_EQ(canvas.count(kRed, 10, 10, 90, 50), 80 * 40);
    EXPECT_EQ(canvas.count(kCyan, 10, 50, 90, 90), 80 * 40);
    EXPECT_EQ(canvas.count(kBlack, 10, 90, 90, 100), 80 * 10);
}

// --- Clipping and regions -----------------------------------------------------

TEST(PlayerClip, RectanglesRegionsOffsetsAndSavedStates) {
    const Bytes square = rec::regionOf({{20, 40, {{20, 40}}}});
    struct Case {
        const char* name;
        std::vector<Bytes> setup;
        int x0, y0, x1, y1;  // the red area left, or x0 < 0 for "all but"
        int redCount;
    };
    const Case cases[] = {
        {"intersect", {rec::intersectClipRect(20, 20, 40, 40)}, 20, 20, 40, 40, 400},
        {"exclude", {rec::excludeClipRect(20, 20, 40, 40)}, -1, 0, 0, 0, 10000 - 400},
        {"intersect twice",
         {rec::intersectClipRect(20, 20, 40, 40), rec::intersectClipRect(30, 30, 60, 60)},
         30,
         30,
         40,
         40,
         100},
        {"offset",
         {rec::intersectClipRect(20, 20, 40, 40), words(Fn::OffsetClipRgn, {10, 10})},
         30,
         30,
         50,
         50,
         400},
        {"region", {square, rec::selectClipRegion(0)}, 20, 20, 40, 40, 400},
        {"region selected as an object", {square, rec::selectObject(0)}, 20, 20, 40, 40, 400},
        {"region under the mapping",
         {rec::setWindowExt(200, 200), square, rec::selectClipRegion(0)},
         10,
         10,
         20,
         20,
         100},
        {"restore drops the clip",
         {rec::saveDc(), rec::intersectClipRect(20, 20, 40, 40), rec::restoreDc(-1)},
         0,
         0,
         100,
         100,
         10000},
        {"a slot without a region clears the clip",
         {rec::intersectClipRect(20, 20, 40, 40), rec::selectClipRegion(7)},
         0,
         0,
         100,
         100,
         10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        // The fill objects come after the setup's region, in the slots after it.
        std::vector<Bytes> records = c.setup;
        uint16_t next = 0;
        for (const Bytes& r : c.setup) next += functionOf(r) == uint16_t(Fn::CreateRegion);
        records.push_back(rec::createBrush(kRedRef));
        records.push_back(rec::selectObject(next));
        records.push_back(nullPen());
        records.push_back(rec::selectObject(uint16_t(next + 1)));
        records.push_back(rec::rectangle(0, 0, 200, 200));
        playRecords(canvas, records);
        EXPECT_EQ(canvas.count(kRed), c.redCount);
        if (c.x0 >= 0) {
            EXPECT_EQ(canvas.count(kRed, c.x0, c.y0, c.x1, c.y1), c.redCount);
        }
    }
}

TEST(PlayerRegions, FillPaintFrameAndInvert) {
    const Bytes region = rec::regionOf({{20, 60, {{20, 60}}}});
    struct Case {
        const char* name;
        Bytes op;
        uint32_t colour;
        int count;
    };
    const Case cases[] = {
        {"FILLREGION with its brush",
         RecordBuilder(uint16_t(Fn::FillRegion)).u16(0).u16(1).finish(), kGreen, 1600},
        {"PAINTREGION with the selected brush",
         RecordBuilder(uint16_t(Fn::PaintRegion)).u16(0).finish(), kRed, 1600},
        {"FRAMEREGION two pixels wide",
         RecordBuilder(uint16_t(Fn::FrameRegion)).u16(0).u16(1).i16(2).i16(2).finish(), kGreen,
         1600 - 36 * 36},
        {"INVERTREGION", RecordBuilder(uint16_t(Fn::InvertRegion)).u16(0).finish(), kBlack, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        playRecords(canvas, {region, rec::createBrush(kGreenRef), rec::createBrush(kRedRef),
                             rec::selectObject(2), c.op});
        EXPECT_EQ(canvas.count(c.colour), c.count);
        EXPECT_EQ(canvas.count(c.colour, 20, 20, 60, 60), c.count);
    }
}

TEST(PlayerFloodFill, FillsUpToTheBorderOrAcrossTheColour) {
    const std::vector<Bytes> outline{brush(render::gdi::BS_NULL, 0), rec::selectObject(0),
                                     rec::rectangle(20, 20, 80, 80), rec::createBrush(kRedRef),
                                     rec::selectObject(1)};
    Canvas border(100, 100);
    playRecords(
        border,
        outline + std::vector<Bytes>{
                      RecordBuilder(uint16_t(Fn::FloodFill)).u32(0).i16(50).i16(50).finish()});
    EXPECT_EQ(border.count(kRed), 58 * 58);
    EXPECT_EQ(border.at(5, 5), kWhite);

    Canvas surface(100, 100);
    playRecords(surface, outline + std::vector<Bytes>{RecordBuilder(uint16_t(Fn::ExtFloodFill))
                                                          .u16(1)
                                                          .u32(kWhite)
                                                          .i16(5)
                                                          .i16(5)
                                                          .finish()});
    EXPECT_EQ(surface.count(kRed), 10000 - 60 * 60);
    EXPECT_EQ(surface.at(50, 50), kWhite);
}

// --- Robustness --------------------------------------------------------------

TEST(PlayerRobustness, DamagedAndUnknownRecordsAreCountedAndSkipped) {
    Bytes cutPolyline = rec::polyline({{10, 10}, {90, 90}});
    cutPolyline[6] = 200;  // claims 200 points
    Canvas canvas(100, 100);
    playRecords(canvas,
                redFill() + std::vector<Bytes>{RecordBuilder(0x0777).u16(1).finish(), cutPolyline,
                                               rec::rectangle(10, 10, 20, 20)});
    EXPECT_EQ(canvas.stats.unknown, 1u);
    EXPECT_EQ(canvas.stats.damaged, 1u);
    EXPECT_EQ(canvas.count(kRed), 100);  // what follows is still drawn
    EXPECT_EQ(canvas.count(kBlack), 0);
    EXPECT_NE(canvas.stats.summary().find("1 unknown, 1 damaged"), std::string::npos)
        << canvas.stats.summary();
}

TEST(PlayerRobustness, HostileMappingsAndNestingNeitherCrashNorBreakTheSurface) {
    std::vector<Bytes> records{rec::setWindowExt(1, 1),
                               rec::ellipse(-32768, -32768, 32767, 32767),
                               rec::setWindowExt(32767, 1),
                               rec::arc({0, 0, 0, 0}, {0, 0}, {0, 0}),
                               rec::setMapMode(render::gdi::MM_ISOTROPIC),
                               rec::setViewportExt(-1, 32767),
                               rec::roundRect(-5, -5, 32767, 32767, -32768, 0),
                               rec::createPen(0, 0, 32767),
                               rec::selectObject(0),
                               rec::polyline({{-32768, -32768}, {32767, 32767}})};
    for (int i = 0; i < 3000; ++i) {
        records.push_back(rec::saveDc());
        records.push_back(rec::intersectClipRect(int16_t(i % 50), 0, int16_t(100 - i % 50), 100));
    }
    records.push_back(rec::restoreDc(1));
    records.push_back(rec::setMapMode(render::gdi::MM_TEXT));
    records.push_back(rec::createBrush(kRedRef));
    records.push_back(rec::selectObject(1));
    records.push_back(nullPen());
    records.push_back(rec::selectObject(2));
    records.push_back(rec::rectangle(0, 0, 10, 10));
    Canvas canvas(100, 100);
    playRecords(canvas, records);  // checks the surface's status too
    EXPECT_EQ(canvas.at(5, 5), kRed);
}

// --- Pictures ----------------------------------------------------------------

TEST(RenderPicture, FramesComeFromTheHeaderOrTheRecords) {
    const Bytes wmf = PictureBuilder{rec::setWindowOrg(-100, 50), rec::setWindowExt(400, 200),
                                     rec::rectangle(0, 0, 10, 10)}
                          .wmf();
    auto placeablePicture = render::Picture::fromBytes(placeable(wmf, {0, 0, 1440, 720, 720}));
    ASSERT_TRUE(placeablePicture);
    EXPECT_TRUE(placeablePicture->frame().placeable);
    EXPECT_DOUBLE_EQ(placeablePicture->frame().widthInches(), 2.0);
    EXPECT_DOUBLE_EQ(placeablePicture->frame().heightInches(), 1.0);

    auto plain = render::Picture::fromBytes(wmf);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->frame().placeable);
    EXPECT_EQ(plain->frame().left, -100);
    EXPECT_EQ(plain->frame().top, 50);
    EXPECT_EQ(plain->frame().width(), 400);
    EXPECT_EQ(plain->frame().height(), 200);

    auto lometric = render::Picture::fromBytes(
        PictureBuilder{rec::setMapMode(render::gdi::MM_LOMETRIC), rec::rectangle(0, 0, 254, -508)}
            .wmf());
    ASSERT_TRUE(lometric);
    EXPECT_DOUBLE_EQ(lometric->frame().widthInches(), 1.0);
    EXPECT_DOUBLE_EQ(lometric->frame().heightInches(), 2.0);
}

TEST(RenderPicture, BytesThatHoldNoPictureAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    };
    Bytes notWmf(40, 0x41);
    const Case cases[] = {
        {"empty", {}, "too short"},
        {"text", notWmf, "not a Windows metafile"},
        {"cut placeable header", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, "placeable header"},
        {"nothing drawn and no window", PictureBuilder{}.wmf(), "empty frame"},
        {"empty placeable box", placeable(PictureBuilder{}.wmf(), {0, 0, 0, 100, 96}),
         "empty frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(render::Picture::fromBytes(c.bytes, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Thin pens are drawn pixel by pixel into image surfaces; these hold that
// path to what the stroker would draw.
TEST(PlayerHairlines, ClipsOffsetsAndFarAwayPoints) {
    struct Case {
        const char* name;
        std::vector<Bytes> records;
        int black;           // pixels drawn
        int x0, y0, x1, y1;  // and where they all lie
    };
    const Bytes across = rec::polyline({{0, 50}, {100, 50}});
    const Case cases[] = {
        {"the last point is left out", {across}, 100, 0, 50, 100, 51},
        {"a hole in the clip", {rec::excludeClipRect(20, 0, 40, 100), across}, 80, 0, 50, 100, 51},
        {"a clip off whole pixels",
         {rec::setWindowExt(300, 300), rec::intersectClipRect(31, 0, 61, 300),
          rec::polyline({{0, 150}, {300, 150}})},
         10,
         10,
         50,
         21,
         51},
        {"far outside the frame",
         {rec::setWindowExt(1, 1), rec::polyline({{-30000, 5}, {30000, 5}})},
         0,
         0,
         0,
         0,
         0},
        {"a huge line across the frame",
         {rec::setWindowExt(1, 1), rec::polyline({{-30000, -30000}, {30000, 30000}})},
         100,
         0,
         0,
         100,
         100},
        {"a steep line through the frame",
         {rec::polyline({{50, -32768}, {51, 32767}})},
         100,
         49,
         0,
         52,
         100},
        {"a rectangle's outline", {rec::rectangle(10, 10, 20, 20)}, 36, 10, 10, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        playRecords(canvas, c.records);
        EXPECT_EQ(canvas.count(kBlack), c.black);
        EXPECT_EQ(canvas.count(kBlack, c.x0, c.y0, c.x1, c.y1), c.black);
    }
}

TEST(PlayerHairlines, FollowTheCallersTranslation) {
    PictureBuilder builder{rec::polyline({{0, 0}, {10, 0}})};
    auto picture = render::Picture::fromBytes(placeable(builder.wmf(), {0, 0, 100, 100, 96}));
    ASSERT_TRUE(picture);
    Canvas canvas(200, 200);
    cairo_t* cr = cairo_create(canvas.surface);
    cairo_translate(cr, 30, 40);
    render::play(*picture, cr, 100, 100);
    cairo_destroy(cr);
    EXPECT_EQ(canvas.count(kBlack), 10);
    EXPECT_EQ(canvas.count(kBlack, 30, 40, 40, 41), 10);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Figures thinner than a pixel (a writer's way of drawing a thin line as a
// filled band) stay visible: one pixel in the brush's colour.
TEST(PlayerFills, FiguresThinnerThanAPixelStayVisible) {
    struct Case {
        const char* name;
        Bytes figure;
        int red;  // pixels
    };
    // The window is ten times the frame: 3 units are 0.3 pixels.
    const Case cases[] = {
        {"a flat polygon", rec::polygon({{100, 500}, {900, 500}, {900, 503}, {100, 503}}), 80},
        {"a flat polypolygon", rec::polyPolygon({{{100, 500}, {900, 500}, {900, 503}}}), 80},
        {"a narrow rectangle", rec::rectangle(500, 100, 503, 900), 80},
        {"a thin band across", rec::polygon({{100, 100}, {900, 900}, {902, 898}, {102, 98}}), 80},
        {"a polygon thick enough fills",
         rec::polygon({{100, 500}, {900, 500}, {900, 600}, {100, 600}}), 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        playRecords(canvas, std::vector<Bytes>{rec::setWindowExt(1000, 1000)} + redFill() +
                                std::vector<Bytes>{c.figure});
        // A band's outline runs along both its sides: one pixel, or two
        // where its sides fall into neighbouring pixels.
        EXPECT_GE(canvas.count(kRed), c.red - 2);
        EXPECT_LE(canvas.count(kRed), c.red == 800 ? 800 : 2 * c.red + 2);
        EXPECT_EQ(canvas.count(kRed) + canvas.count(kWhite), 10000);
    }
}

}  // namespace
}  // namespace qv::test
