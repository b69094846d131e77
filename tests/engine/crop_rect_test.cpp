// The rectangle a render starts from: the frame, or the extent with its margin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extent_pass.h"
#include "picture_builder.h"

namespace qv {
namespace {

const Rect kFrame{0, 0, 9000, 7000};

struct CropCase {
    std::string name;
    int crop;
    int leaveMargin;
    double margin;
    Rect extent;
    Rect expected;
};

TEST(CropRect, FollowsCropMarginAndLimits) {
    const std::vector<CropCase> cases = {
        {"crop off gives the frame", 0, 1, 0.5, {1000, 1000, 3000, 2000}, kFrame},
        {"crop off ignores an empty extent", 0, 1, 0.5, {32767, 32767, -32767, -32767}, kFrame},
        {"0.5 percent of 2000 on every side",
         1,
         1,
         0.5,
         {1000, 1000, 3000, 2000},
         {990, 990, 3010, 2010}},
        {"the margin comes from the width only",
         1,
         1,
         1.0,
         {100, 100, 1100, 5100},
         {90, 90, 1110, 5110}},
        {"the margin is truncated", 1, 1, 0.5, {1000, 1000, 2999, 1500}, {991, 991, 3008, 1509}},
        {"kept within 0 and 32760", 1, 1, 0.5, {5, 3, 32755, 32000}, {0, 0, 32760, 32163}},
        // The limits hold the margin back, never the drawing, on all four sides.
        {"drawing beyond the limits is kept",
         1,
         1,
         0.0,
         {-20, -1, 32761, 32767},
         {-20, -1, 32761, 32767}},
        {"no margin beyond drawing that lies beyond a limit",
         1,
         1,
         0.5,
         {-300, -100, 20000, 21000},
         {-300, -100, 20101, 21101}},
        {"the margin shrinks so that the output fits 32767 units",
         1,
         1,
         0.5,
         {-500, 0, 32200, 100},
         {-500, 0, 32267, 263}},
        {"a drawing too large for any margin keeps its own size",
         1,
         1,
         0.5,
         {-20000, 0, 20000, 10000},
         {-20000, 0, 20000, 10200}},
        {"leave margin off: the extent as it is",
         1,
         0,
         0.5,
         {-50, -60, 40000, 33000},
         {-50, -60, 40000, 33000}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        WmfSettings s;
        s.Crop = c.crop;
        s.LeaveMargin = c.leaveMargin;
        s.Margin = c.margin;
        EXPECT_EQ(CropRect(s, c.extent, kFrame), c.expected);
    }
}

}  // namespace
}  // namespace qv
