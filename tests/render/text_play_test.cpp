// Text in whole pictures: fonts selected by records, the current position
// shared with lines, antialiasing as the player asks, damaged text counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/picture_builder.h"
#include "render/dc_state.h"
#include "render/render_canvas.h"

namespace qv::test {
namespace {

using render::gdi::TA_BASELINE;
using render::gdi::TA_TOP;
using render::gdi::TA_UPDATECP;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Bounds {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

Bounds blackBounds(const Canvas& c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = c.width;
    if (y1 < 0) y1 = c.height;
    Bounds b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (c.at(x, y) == kBlack) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(TextPlay, TheSelectedFontGivesTheLettersTheirSize) {
    for (int16_t height : {-20, -40, -60}) {
        SCOPED_TRACE(height);
        Canvas canvas(200, 100);
        playRecords(canvas,
                    {rec::createFont(font("Arial", height)), rec::selectObject(0),
                     rec::setTextAlign(TA_TOP), rec::textOut(10, 10, "H")},
                    200, 100);
        const Bounds b = blackBounds(canvas);
        // A cap height of 1409/2048 em.
        EXPECT_NEAR(b.bottom - b.top + 1, -height * 1409 / 2048.0, 1.5);
        EXPECT_EQ(canvas.stats.damaged, 0u);
    }
}

TEST(TextPlay, LinesGoOnFromWhereUpdatingTextLeftTheCurrentPosition) {
    Canvas canvas(200, 100);
    playRecords(canvas,
                {rec::createFont(font("Arial", -40)), rec::selectObject(0),
                 rec::setTextAlign(TA_UPDATECP | TA_BASELINE), rec::moveTo(10, 50),
                 rec::textOut(0, 0, "H"), rec::textOut(0, 0, "H"), rec::lineTo(68, 95)},
                200, 100);
    // Two advances of "H" (1479/2048 em) from x 10: the line runs down from
    // there, below the text.
    const double x = 10 + 2 * 40 * 1479 / 2048.0;
    const Bounds line = blackBounds(canvas, 0, 60, 200, 95);
    EXPECT_NEAR(line.left, x, 1.0);
    EXPECT_LE(line.right - line.left, 1);
    // Both letters are there, side by side.
    const Bounds text = blackBounds(canvas, 0, 0, 200, 50);
    EXPECT_NEAR(text.left, 10 + 40 * 162 / 2048.0, 1.0);
    EXPECT_NEAR(text.right, 10 + 40 * (1479 + 1317) / 2048.0, 1.0);
}

TEST(TextPlay, TextFollowsThePlayersAntialiasing) {
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias);
        Canvas canvas(120, 60);
        playRecords(canvas,
                    {rec::createFont(font("Times New Roman", -30, 0, 300)), rec::selectObject(0),
                     rec::textOut(5, 5, "Wave")},
                    120, 60, antialias);
        const int blackAndWhite = canvas.count(kBlack) + canvas.count(kWhite);
        EXPECT_GT(canvas.count(kBlack), 20);
        if (antialias)
            EXPECT_LT(blackAndWhite, 120 * 60);  // grey edges
        else
            EXPECT_EQ(blackAndWhite, 120 * 60);
    }
}

TEST(TextPlay, DamagedTextIsCountedAndSkipped) {
    mf::Bytes broken = rec::textOut(10, 10, "Hello");
    broken[6] = 100;  // the length word promises more than the record holds
    Canvas canvas(100, 60);
    playRecords(canvas,
                {rec::createFont(font("Arial", -20)), rec::selectObject(0), broken,
                 rec::textOut(10, 30, "ok")},
                100, 60);
    EXPECT_EQ(canvas.stats.damaged, 1u);
    const Bounds b = blackBounds(canvas);
    EXPECT_GE(b.top, 30);
}

}  // namespace
}  // namespace qv::test
