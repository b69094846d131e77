// Text records drawn onto small image surfaces: where the ink lands for each
// alignment, advance, extra spacing, escapement and height, the rectangles
// and the background, and what a damaged record or a hostile font does.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/metafile/record_tails.h"
#include "engine/picture_builder.h"
#include "render/dc_state.h"
#include "render/text.h"

namespace qv::render {
namespace {

using test::Rect16;
namespace rec = test::rec;

// Liberation Sans (Arial's twin) at a 20-pixel em: ascent 1854/2048,
// descent 434/2048, "H" 1479/2048 wide with its ink from 162/2048 to
// 1317/2048, caps 1409/2048 high.
constexpr double kEm = 20;
constexpr double kAscent = kEm * 1854 / 2048;
constexpr double kDescent = kEm * 434 / 2048;
constexpr double kAdvanceH = kEm * 1479 / 2048;
constexpr double kCapHeight = kEm * 1409 / 2048;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    double centreX() const { return (left + right) / 2.0; }
};

// A white image surface to draw one record on at a time.
class Canvas {
  public:
    Canvas(int width = 240, int height = 160) : width_(width), height_(height) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr_ = cairo_create(surface_);
        clear();
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear() {
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    bool draw(DcState& dc, const mf::Bytes& record) {
        cairo_save(cr_);
        const bool ok = drawTextRecord(cr_, dc, test::view(record));
        cairo_restore(cr_);
        cairo_surface_flush(surface_);
        return ok;
    }

    // Red, green and blue of a pixel, 0..255.
    void rgb(int x, int y, int& r, int& g, int& b) const {
        const auto* row = cairo_image_surface_get_data(surface_) +
                          size_t(y) * cairo_image_surface_get_stride(surface_);
        uint32_t p = 0;
        std::copy_n(row + 4 * x, 4, reinterpret_cast<unsigned char*>(&p));
        r = (p >> 16) & 0xFF;
        g = (p >> 8) & 0xFF;
        b = p & 0xFF;
    }
    bool dark(int x, int y) const {
        int r, g, b;
        rgb(x, y, r, g, b);
        return r < 128 && g < 128 && b < 128;
    }
    bool red(int x, int y) const {
        int r, g, b;
        rgb(x, y, r, g, b);
        return r > 200 && g < 80 && b < 80;
    }
    bool white(int x, int y) const {
        int r, g, b;
        rgb(x, y, r, g, b);
        return r == 255 && g == 255 && b == 255;
    }

    // The bounds of the pixels that pass `test`.
    template <typename Test>
    Box bounds(Test test) const {
        Box b{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (test(x, y)) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    }
    Box ink() const {
        return bounds([this](int x, int y) { return dark(x, y); });
    }
    Box redBox() const {
        return bounds([this](int x, int y) { return red(x, y); });
    }
    bool blank() const {
        return bounds([this](int x, int y) { return !white(x, y); }).empty();
    }

  private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// One logical unit per pixel, Arial at a 20-pixel em, black text on a
// transparent background, left and top aligned.
DcState textDc(int16_t height = -20) {
    DcState dc;
    dc.font.logFont = test::font("Arial", height);
    dc.bkMode = gdi::TRANSPARENT;
    dc.bkColor = 0x0000FF;  // red
    dc.textColor = 0x000000;
    dc.textAlign = gdi::TA_LEFT | gdi::TA_TOP;
    return dc;
}

// --- Alignment -------------------------------------------------------------

struct AlignCase {
    uint16_t align;
    const char* name;
};

TEST(TextAlign, InkLiesWhereTheAlignmentPutsTheReferencePoint) {
    const AlignCase cases[] = {
        {gdi::TA_LEFT | gdi::TA_TOP, "left top"},
        {gdi::TA_CENTER | gdi::TA_TOP, "center top"},
        {gdi::TA_RIGHT | gdi::TA_TOP, "right top"},
        {gdi::TA_LEFT | gdi::TA_BASELINE, "left baseline"},
        {gdi::TA_CENTER | gdi::TA_BASELINE, "center baseline"},
        {gdi::TA_RIGHT | gdi::TA_BASELINE, "right baseline"},
        {gdi::TA_LEFT | gdi::TA_BOTTOM, "left bottom"},
        {gdi::TA_CENTER | gdi::TA_BOTTOM, "center bottom"},
        {gdi::TA_RIGHT | gdi::TA_BOTTOM, "right bottom"},
    };
    const int refX = 120, refY = 80;
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        DcState dc = textDc();
        dc.textAlign = c.align;
        ASSERT_TRUE(canvas.draw(dc, rec::textOut(refX, refY, "HH")));
        const Box ink = canvas.ink();
        ASSERT_FALSE(ink.empty());
        // "HH" is two advances wide; its ink starts a side bearing in.
        EXPECT_NEAR(ink.width(), kAdvanceH + kEm * (1317 - 162) / 2048, 2.0);
        switch (c.align & gdi::TA_HORIZONTAL_MASK) {
            case gdi::TA_LEFT:
                EXPECT_NEAR(ink.left, refX + kEm * 162 / 2048, 1.5);
                break;
            case gdi::TA_RIGHT:
                EXPECT_NEAR(ink.right, refX - kEm * (1479 - 1317) / 2048, 1.5);
                break;
            default:
                EXPECT_NEAR(ink.centreX(), refX, 1.5);
                break;
        }
        double baseline = refY;
        switch (c.align & gdi::TA_VERTICAL_MASK) {
            case gdi::TA_TOP:
                baseline = refY + kAscent;
                break;
            case gdi::TA_BOTTOM:
                baseline = refY - kDescent;
                break;
            default:
                break;
        }
        EXPECT_NEAR(ink.bottom, baseline, 1.0);
        EXPECT_NEAR(ink.top, baseline - kCapHeight, 1.0);
    }
}

// --- Advances, character extra, justification --------------------------------

TEST(TextAdvances, AdvanceArrayPlacesEachCharacterAtTheSumOfTheOnesBefore) {
    Canvas narrow, wide;
    DcState dc = textDc();
    ASSERT_TRUE(narrow.draw(dc, rec::extTextOut(20, 40, "III")));
    ASSERT_TRUE(wide.draw(dc, rec::extTextOut(20, 40, "III", 0, std::nullopt, {50, 50, 50})));
    const Box n = narrow.ink(), w = wide.ink();
    // The first I stays; the last one starts two advances of 50 later.
    EXPECT_EQ(w.left, n.left);
    const double stem = n.width() - 2 * (kEm * 569 / 2048);
    EXPECT_NEAR(w.width(), 100 + stem, 1.5);
    // Between the glyphs there is paper.
    EXPECT_TRUE(wide.white(w.left + 25, 40 + int(kAscent) - 3));
}

TEST(TextAdvances, DoubleByteCharacterTakesTheAdvancesOfBothItsBytes) {
    // Shift-JIS: two kanji (two bytes each) then "A"; advances per byte.
    Canvas canvas;
    DcState dc = textDc();
    dc.font.logFont.charSet = 128;
    dc.font.logFont.faceName = "";
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(10, 40,
                                                "\x93\xFA\x96\x7B"
                                                "A",
                                                0, std::nullopt, {30, 30, 30, 30, 30})));
    // "A" starts at 10 + 4 * 30.
    const Box a = canvas.bounds([&](int x, int y) { return x >= 125 && canvas.dark(x, y); });
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(a.left, 130, 2);
}

TEST(TextAdvances, CharacterExtraAndJustificationWidenTheText) {
    struct Case {
        const char* name;
        const char* text;
        int16_t charExtra, breakCount, breakExtra;
        double widening;  // pixels added to the ink's width
    };
    const Case cases[] = {
        {"character extra after each character", "III", 30, 0, 0, 60},
        {"justification spread over the spaces", "I I I", 0, 2, 40, 40},
        {"justification with an odd share", "I I I", 0, 4, 40, 20},
        {"both", "I I", 5, 1, 20, 3 * 5 + 20 - 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas plain, spread;
        DcState dc = textDc();
        ASSERT_TRUE(plain.draw(dc, rec::textOut(10, 40, c.text)));
        dc.charExtra = c.charExtra;
        dc.breakCount = c.breakCount;
        dc.breakExtra = c.breakExtra;
        ASSERT_TRUE(spread.draw(dc, rec::textOut(10, 40, c.text)));
        EXPECT_EQ(spread.ink().left, plain.ink().left);
        EXPECT_NEAR(spread.ink().width() - plain.ink().width(), c.widening, 1.5);
    }
}

TEST(TextAdvances, TheSameRecordDrawnAgainLandsInTheSamePlace) {
    // The layout is shared between records: what one record asked for must
    // not carry over to the next.
    const mf::Bytes records[] = {rec::textOut(10, 40, "I I I"),
                                 rec::extTextOut(10, 40, "III", 0, std::nullopt, {30, 30, 30})};
    for (const mf::Bytes& record : records) {
        Canvas once, twice;
        DcState dc = textDc();
        dc.charExtra = 10;
        dc.breakCount = 1;
        dc.breakExtra = 10;
        ASSERT_TRUE(once.draw(dc, record));
        ASSERT_TRUE(twice.draw(dc, record));
        ASSERT_TRUE(twice.draw(dc, record));
        EXPECT_EQ(twice.ink().left, once.ink().left);
        EXPECT_EQ(twice.ink().right, once.ink().right);
    }
}

TEST(TextAdvances, AdvanceArrayOverridesCharacterExtra) {
    Canvas a, b;
    DcState dc = textDc();
    ASSERT_TRUE(a.draw(dc, rec::extTextOut(20, 40, "II", 0, std::nullopt, {40, 40})));
    dc.charExtra = 25;
    ASSERT_TRUE(b.draw(dc, rec::extTextOut(20, 40, "II", 0, std::nullopt, {40, 40})));
    EXPECT_EQ(a.ink().left, b.ink().left);
    EXPECT_EQ(a.ink().right, b.ink().right);
}

TEST(TextAdvances, ATerminatingNulTakesNoRoom) {
    Canvas plain, terminated;
    DcState dc = textDc();
    dc.textAlign = gdi::TA_RIGHT | gdi::TA_TOP;
    ASSERT_TRUE(plain.draw(dc, rec::textOut(150, 20, "HH")));
    ASSERT_TRUE(terminated.draw(dc, rec::textOut(150, 20, std::string("HH\0", 3))));
    EXPECT_EQ(terminated.ink().left, plain.ink().left);
    EXPECT_EQ(terminated.ink().right, plain.ink().right);
}

// --- The current position ----------------------------------------------------

TEST(TextUpdateCp, DrawsAtTheCurrentPositionAndMovesItByTheAdvance) {
    Canvas canvas;
    DcState dc = textDc();
    dc.textAlign = gdi::TA_UPDATECP | gdi::TA_BASELINE;
    dc.curX = 30;
    dc.curY = 60;
    // The record's own position is not used.
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(200, 150, "HH")));
    const Box first = canvas.ink();
    EXPECT_NEAR(first.left, 30 + kEm * 162 / 2048, 1.5);
    EXPECT_NEAR(first.bottom, 60, 1.0);
    EXPECT_NEAR(dc.curX, 30 + 2 * kAdvanceH, 0.05);
    EXPECT_EQ(dc.curY, 60);

    // With advances the position moves by their sum.
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(0, 0, "HH", 0, std::nullopt, {25, 35})));
    EXPECT_NEAR(dc.curX, 30 + 2 * kAdvanceH + 60, 0.05);
    const Box both = canvas.ink();
    EXPECT_NEAR(both.right, 30 + 2 * kAdvanceH + 25 + kEm * 1317 / 2048, 1.5);
}

TEST(TextUpdateCp, RightAlignedTextEndsAtThePositionAndMovesItToItsStart) {
    Canvas canvas;
    DcState dc = textDc();
    dc.textAlign = gdi::TA_UPDATECP | gdi::TA_RIGHT | gdi::TA_BASELINE;
    dc.curX = 200;
    dc.curY = 60;
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(0, 0, "HH", 0, std::nullopt, {30, 30})));
    EXPECT_NEAR(dc.curX, 140, 0.05);
    EXPECT_NEAR(canvas.ink().left, 140 + kEm * 162 / 2048, 1.5);
}

TEST(TextUpdateCp, CentredTextIsCentredOnThePositionAndLeavesIt) {
    Canvas canvas;
    DcState dc = textDc();
    dc.textAlign = gdi::TA_UPDATECP | gdi::TA_CENTER | gdi::TA_BASELINE;
    dc.curX = 120;
    dc.curY = 60;
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(0, 0, "HH", 0, std::nullopt, {40, 40})));
    EXPECT_EQ(dc.curX, 120);
    EXPECT_EQ(dc.curY, 60);
    // The cell runs from 80 to 160; the second H's ink ends a bearing short.
    EXPECT_NEAR(canvas.ink().left, 80 + kEm * 162 / 2048, 1.5);
    EXPECT_NEAR(canvas.ink().right, 120 + kEm * 1317 / 2048, 1.5);
}

TEST(TextUpdateCp, MovesInLogicalUnits) {
    // Two device pixels per logical unit: the advance in logical units is half.
    Canvas canvas;
    DcState dc = textDc(-10);
    dc.map.vpExtX = dc.map.vpExtY = 2;
    dc.textAlign = gdi::TA_UPDATECP;
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(0, 0, "II", 0, std::nullopt, {30, 30})));
    EXPECT_NEAR(dc.curX, 60, 0.05);
    // The second I starts 60 device pixels in.
    EXPECT_GT(canvas.ink().right, 60);
    EXPECT_LE(canvas.ink().right, 60 + kEm * 569 / 2048 + 1);
}

TEST(TextUpdateCp, ThePositionGoesBackThroughTheOutputTransform) {
    // The picture's device is shown at half size, shifted; logical units are
    // device units moved by the window and viewport origins.
    Canvas canvas;
    DcState dc = textDc(-40);
    dc.map.winOrgX = 100;
    dc.map.vpOrgX = 30;
    dc.map.winOrgY = 10;
    dc.map.vpOrgY = -20;
    dc.map.outScaleX = dc.map.outScaleY = 0.5;
    dc.map.outOrgX = 7;
    dc.map.outOrgY = 3;
    dc.textAlign = gdi::TA_UPDATECP | gdi::TA_BASELINE;
    dc.curX = 150;
    dc.curY = 200;
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(0, 0, "II", 0, std::nullopt, {45, 55})));
    EXPECT_NEAR(dc.curX, 250, 1e-9);
    EXPECT_NEAR(dc.curY, 200, 1e-9);
    // On the canvas: (150 - 100 + 30) / 2 + 7 = 47, (200 - 10 - 20) / 2 + 3 = 88.
    EXPECT_NEAR(canvas.ink().bottom, 88, 1);
    EXPECT_NEAR(canvas.ink().left, 47 + 20 * 191 / 2048.0, 1.5);
}

// --- Escapement ----------------------------------------------------------------

TEST(TextEscapement, NinetyDegreesRunsUpwardsOnAYDownMapping) {
    Canvas canvas;
    DcState dc = textDc();
    dc.font.logFont.escapement = 900;
    dc.textAlign = gdi::TA_BASELINE;
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(100, 140, "HHHH")));
    const Box ink = canvas.ink();
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.height(), 2 * ink.width());
    // The baseline runs up from the reference point; the letters stand to
    // its left.
    EXPECT_NEAR(ink.bottom, 140 - kEm * 162 / 2048, 1.5);
    EXPECT_NEAR(ink.top, 140 - 3 * kAdvanceH - kEm * 1317 / 2048, 1.5);
    EXPECT_NEAR(ink.right, 100, 1.0);
    EXPECT_NEAR(ink.left, 100 - kCapHeight, 1.0);
}

TEST(TextEscapement, TurnsTheOtherWayWhenTheMappingFlipsY) {
    Canvas canvas;
    DcState dc = textDc();
    dc.map.winExtY = -1;  // logical y grows upwards
    dc.font.logFont.escapement = 900;
    dc.textAlign = gdi::TA_BASELINE;
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(100, -20, "HHHH")));
    const Box ink = canvas.ink();
    EXPECT_GT(ink.height(), 2 * ink.width());
    EXPECT_NEAR(ink.top, 20 + kEm * 162 / 2048, 1.5);
    EXPECT_NEAR(ink.left, 100, 1.0);
}

TEST(TextEscapement, TurnsTheBackgroundBoxAndTheAdvancesToo) {
    Canvas canvas;
    DcState dc = textDc();
    dc.font.logFont.escapement = 900;
    dc.bkMode = gdi::OPAQUE;
    dc.textAlign = gdi::TA_TOP;
    ASSERT_TRUE(canvas.draw(dc, rec::extTextOut(60, 140, "II", 0, std::nullopt, {40, 40})));
    const Box box = canvas.redBox();
    // Top alignment of a line turned upwards: the cell's top edge is the
    // vertical through the reference point, and the cell runs 80 pixels up.
    EXPECT_NEAR(box.left, 60, 1);
    EXPECT_NEAR(box.right, 60 + kAscent + kDescent, 1);
    EXPECT_NEAR(box.bottom, 140, 1);
    EXPECT_NEAR(box.top, 60, 1);
}

// --- Height ----------------------------------------------------------------

TEST(TextHeight, PositiveHeightIsTheCellAndGivesSmallerLettersThanTheSameEm) {
    Canvas em, cell;
    DcState dc = textDc(-40);
    ASSERT_TRUE(em.draw(dc, rec::textOut(10, 10, "H")));
    dc.font.logFont.height = 40;
    ASSERT_TRUE(cell.draw(dc, rec::textOut(10, 10, "H")));
    const double ratio = 2048.0 / (1854 + 434);  // em per cell
    EXPECT_NEAR(em.ink().height(), 40 * 1409 / 2048.0, 1.0);
    EXPECT_NEAR(cell.ink().height(), 40 * ratio * 1409 / 2048.0, 1.0);
    EXPECT_LT(cell.ink().height(), em.ink().height());
}

TEST(TextHeight, HeightScalesWithTheMapping) {
    Canvas canvas;
    DcState dc = textDc(-10);
    dc.map.vpExtY = 2;  // y doubles, x stays
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(10, 10, "H")));
    EXPECT_NEAR(canvas.ink().height(), kCapHeight, 1.0);
}

TEST(TextHeight, ZeroHeightIsTwelvePointsOnThePicturesDevice) {
    Canvas canvas;
    DcState dc = textDc(0);
    dc.map.pixelsPerInch = 240;  // 12 points: 40 units, shown at half size
    dc.map.outScaleX = dc.map.outScaleY = 0.5;
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(10, 10, "H")));
    EXPECT_NEAR(canvas.ink().height(), kCapHeight, 1.0);
}

TEST(TextWidth, AverageWidthStretchesTheLetters) {
    Canvas natural, stretched;
    DcState dc = textDc();
    ASSERT_TRUE(natural.draw(dc, rec::textOut(10, 10, "HH")));
    // Arial's average character width is 904/2048 em: twice that doubles.
    dc.font.logFont.width = int16_t(std::lround(2 * kEm * 904 / 2048));
    ASSERT_TRUE(stretched.draw(dc, rec::textOut(10, 10, "HH")));
    EXPECT_NEAR(double(stretched.ink().width()) / natural.ink().width(), 2.0, 0.1);
    EXPECT_EQ(stretched.ink().height(), natural.ink().height());
}

// --- Rectangles and background ---------------------------------------------

TEST(TextRectangle, OpaqueFillsTheRectangleWithTheBackgroundColour) {
    Canvas canvas;
    DcState dc = textDc();
    ASSERT_TRUE(
        canvas.draw(dc, rec::extTextOut(20, 20, "HH", gdi::ETO_OPAQUE, Rect16{10, 15, 150, 60})));
    const Box red = canvas.redBox();
    EXPECT_EQ(red.left, 10);
    EXPECT_EQ(red.top, 15);
    EXPECT_EQ(red.right, 150);
    EXPECT_EQ(red.bottom, 60);
    // The text is drawn over it.
    EXPECT_FALSE(canvas.ink().empty());
    EXPECT_TRUE(canvas.white(5, 5));
}

TEST(TextRectangle, OpaqueWithoutTextFillsOnlyTheRectangle) {
    Canvas canvas;
    DcState dc = textDc();
    ASSERT_TRUE(
        canvas.draw(dc, rec::extTextOut(20, 20, "", gdi::ETO_OPAQUE, Rect16{30, 40, 90, 70})));
    const Box red = canvas.redBox();
    EXPECT_EQ(red.left, 30);
    EXPECT_EQ(red.bottom, 70);
}

TEST(TextRectangle, ClippedCutsTheInkAtTheRectangle) {
    Canvas full, clipped;
    DcState dc = textDc();
    ASSERT_TRUE(full.draw(dc, rec::extTextOut(10, 20, "HHHHHH")));
    ASSERT_TRUE(clipped.draw(
        dc, rec::extTextOut(10, 20, "HHHHHH", gdi::ETO_CLIPPED, Rect16{0, 0, 50, 35})));
    EXPECT_GT(full.ink().right, 80);
    EXPECT_EQ(clipped.ink().left, full.ink().left);
    EXPECT_LE(clipped.ink().right, 50);
    EXPECT_LE(clipped.ink().bottom, 35);
    // Clipping alone paints no background.
    EXPECT_TRUE(clipped.redBox().empty());
}

TEST(TextBackground, OpaqueModeFillsTheTextCell) {
    Canvas opaque, transparent;
    DcState dc = textDc();
    dc.bkMode = gdi::OPAQUE;
    ASSERT_TRUE(opaque.draw(dc, rec::extTextOut(30, 20, "HH", 0, std::nullopt, {20, 30})));
    const Box red = opaque.redBox();
    EXPECT_EQ(red.left, 30);
    EXPECT_EQ(red.right, 80);
    EXPECT_EQ(red.top, 20);
    EXPECT_NEAR(red.bottom, 20 + kAscent + kDescent, 1);
    dc.bkMode = gdi::TRANSPARENT;
    ASSERT_TRUE(transparent.draw(dc, rec::extTextOut(30, 20, "HH", 0, std::nullopt, {20, 30})));
    EXPECT_TRUE(transparent.redBox().empty());
}

TEST(TextColour, TextIsDrawnInTheTextColourAndPaletteIndexes) {
    Canvas canvas;
    DcState dc = textDc();
    auto palette = std::make_shared<Palette>();
    palette->entries = {0x00FF00, 0x0000FF};
    dc.palette = palette;
    dc.textColor = 0x01000001;  // palette entry 1: red
    ASSERT_TRUE(canvas.draw(dc, rec::textOut(10, 10, "HH")));
    EXPECT_FALSE(canvas.redBox().empty());
    EXPECT_TRUE(canvas.ink().empty());
}

TEST(TextDecoration, UnderlineAndStrikeOutDrawLinesThroughTheGaps) {
    struct Case {
        const char* name;
        bool underline, strikeOut;
        double lineY;  // below the baseline (top alignment at y 0)
    };
    const Case cases[] = {
        {"underline", true, false, kAscent + 2},
        {"strike-out", false, true, kAscent - kEm * 0.26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas plain, decorated;
        DcState dc = textDc();
        ASSERT_TRUE(plain.draw(dc, rec::extTextOut(10, 0, "I I", 0, std::nullopt, {20, 20, 20})));
        dc.font.logFont.underline = c.underline;
        dc.font.logFont.strikeOut = c.strikeOut;
        ASSERT_TRUE(
            decorated.draw(dc, rec::extTextOut(10, 0, "I I", 0, std::nullopt, {20, 20, 20})));
        // Between the two I's, at the line's height, only the decorated one has ink.
        bool plainInk = false, decoratedInk = false;
        for (int y = int(c.lineY) - 2; y <= int(c.lineY) + 2; ++y) {
            plainInk = plainInk || plain.dark(40, y);
            decoratedInk = decoratedInk || decorated.dark(40, y);
        }
        EXPECT_FALSE(plainInk);
        EXPECT_TRUE(decoratedInk);
    }
}

// --- Damaged records and hostile fonts ---------------------------------------

TEST(TextDamaged, RecordsWhoseTextDoesNotFitDrawNothing) {
    struct Case {
        const char* name;
        mf::Bytes record;
    };
    mf::Bytes longText = rec::textOut(10, 10, "Hi");
    longText[6] = 200;  // the length word promises 200 bytes
    mf::Bytes noRect = rec::extTextOut(10, 10, "Hi", gdi::ETO_OPAQUE);  // the rectangle is missing
    mf::Bytes shortExt = rec::extTextOut(10, 10, "Hello", 0);
    shortExt[10] = 40;  // length 40
    mf::Bytes noFixed = rec::extTextOut(10, 10, "", 0);
    noFixed.resize(10);
    noFixed[0] = 5;  // a record of 5 words: header and two
    const Case cases[] = {
        {"TEXTOUT longer than the record", longText},
        {"EXTTEXTOUT with ETO_OPAQUE and no rectangle", noRect},
        {"EXTTEXTOUT longer than the record", shortExt},
        {"EXTTEXTOUT without its fixed fields", noFixed},
        {"not a text record", rec::lineTo(5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        DcState dc = textDc();
        dc.bkMode = gdi::OPAQUE;
        dc.textAlign = gdi::TA_UPDATECP;
        EXPECT_FALSE(canvas.draw(dc, c.record));
        EXPECT_TRUE(canvas.blank());
        EXPECT_EQ(dc.curX, 0);
    }
}

TEST(TextHostile, ExtremeFontsAndMappingsNeitherCrashNorHang) {
    mf::LogFont garbage;
    garbage.height = 32767;
    garbage.width = -32768;
    garbage.escapement = -32768;
    garbage.weight = 32767;
    garbage.italic = 255;
    garbage.underline = 1;
    garbage.strikeOut = 1;
    garbage.charSet = 128;  // Shift-JIS: the text is full of broken double bytes
    garbage.faceName = std::string("\xFF\x01,;@\x81\x82\x93", 8) + std::string(24, '\xFE');
    std::string text;
    for (int i = 0; i < 300; ++i) text.push_back(char(0x80 + (i * 37) % 128));
    std::vector<uint16_t> advances(text.size(), 0x8000);

    struct Case {
        const char* name;
        int16_t height, width;
        double viewportScale;
    };
    const Case cases[] = {
        {"huge cell height, most negative width", 32767, -32768, 1},
        {"most negative em height", -32768, 32767, 1},
        {"huge font on a magnifying mapping", 32767, 0, 1000},
        {"tiny font on a shrinking mapping", 1, 32767, 0.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(64, 64);
        DcState dc = textDc();
        dc.font.logFont = garbage;
        dc.font.logFont.height = c.height;
        dc.font.logFont.width = c.width;
        dc.map.vpExtX = dc.map.vpExtY = c.viewportScale;
        dc.bkMode = gdi::OPAQUE;
        dc.charExtra = 32767;
        dc.breakCount = 1;
        dc.breakExtra = -32768;
        dc.textAlign = gdi::TA_UPDATECP | gdi::TA_CENTER | gdi::TA_BOTTOM;
        EXPECT_TRUE(canvas.draw(dc, rec::textOut(0, 0, text)));
        EXPECT_TRUE(
            canvas.draw(dc, rec::extTextOut(-32768, 32767, text, gdi::ETO_CLIPPED,
                                            Rect16{-32768, -32768, 32767, 32767}, advances)));
        EXPECT_TRUE(std::isfinite(dc.curX));
        EXPECT_TRUE(std::isfinite(dc.curY));
    }
}

TEST(TextHostile, RandomRecordsAreDrawnExactlyWhenTheirTextFits) {
    // Records of random words under random fonts and states: each one is
    // refused exactly when its text does not fit, and none crashes.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    Canvas canvas(48, 48);
    int fitting = 0;
    for (int i = 0; i < 300; ++i) {
        const bool ext = next() % 2;
        mf::Bytes record(6 + 2 * (next() % 40), 0);
        for (size_t b = 6; b < record.size(); ++b) record[b] = uint8_t(next());
        const uint32_t words = uint32_t(record.size() / 2);
        std::copy_n(reinterpret_cast<const uint8_t*>(&words), 4, record.begin());
        const uint16_t function = ext ? 0x0A32 : 0x0521;
        std::copy_n(reinterpret_cast<const uint8_t*>(&function), 2, record.begin() + 4);
        const size_t lengthByte = ext ? 10 : 6;
        if (next() % 4 && lengthByte + 1 < record.size()) {  // mostly a length that may fit
            record[lengthByte] = uint8_t(next() % 24);
            record[lengthByte + 1] = 0;
        }
        const mf::Record r = test::view(record);
        const bool fits = ext ? mf::decodeExtTextOut(r).textFits : mf::decodeTextOut(r).fits;
        fitting += fits;

        DcState dc = textDc(int16_t(next()));
        dc.font.logFont.width = int16_t(next() % 3 == 0 ? next() : 0);
        dc.font.logFont.escapement = int16_t(next());
        dc.font.logFont.charSet = uint8_t(next());
        dc.font.logFont.weight = int16_t(next());
        dc.font.logFont.italic = uint8_t(next() % 2);
        dc.bkMode = next() % 2 ? gdi::OPAQUE : gdi::TRANSPARENT;
        dc.textAlign = uint16_t(next());
        dc.charExtra = int16_t(next());
        dc.breakCount = int16_t(next() % 4);
        dc.breakExtra = int16_t(next());
        dc.map.vpExtX = (next() % 200 + 1) / 20.0;
        dc.map.vpExtY = (next() % 2 ? -1.0 : 1.0) * ((next() % 200 + 1) / 20.0);
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.draw(dc, record), fits);
        EXPECT_TRUE(std::isfinite(dc.curX) && std::isfinite(dc.curY));
    }
    // Both kinds were tried.
    EXPECT_GT(fitting, 100);
    EXPECT_LT(fitting, 250);
}

}  // namespace
}  // namespace qv::render
