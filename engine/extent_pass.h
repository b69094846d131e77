// The extent pass: one walk over a picture's records that finds what is
// drawn (text included), the first window extent, the background colour and
// the colour-palette column, without drawing anything.
#pragma once

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/metafile/metafile.h"

namespace qv {

struct ExtentResult {
    Rect Extent{32767, 32767, -32767, -32767};
    Size WindowExt;             // first SETWINDOWEXT (unsigned 16-bit), or 0, 0
    bool HasWindowExt = false;  // the picture has a SETWINDOWEXT record
    Point32 WindowOrg;          // the picture's own window origin (set outside blocks), or 0, 0
};

// Walks the picture; sets the engine's oPalette, BackgroundColor and leaves
// the pass state as the walk ended it.
ExtentResult ComputeExtents(Engine& engine, const mf::Metafile& picture, bool intelliCadPalette);

// Widens the accumulator by one point, unless inside a skipped block. The
// point is taken in the picture's own coordinate space (moved back by how far
// the window origin moved outside blocks).
inline void AddPoint(EngineState& s, int32_t px, int32_t py) {
    if (s.SkipNested) return;
    auto fit = [](int64_t v) {
        return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const int32_t x = fit(int64_t(px) - s.OrgShift.x), y = fit(int64_t(py) - s.OrgShift.y);
    if (x < s.WorkRect.left) s.WorkRect.left = x;
    if (y < s.WorkRect.top) s.WorkRect.top = y;
    if (x > s.WorkRect.right) s.WorkRect.right = x;
    if (y > s.WorkRect.bottom) s.WorkRect.bottom = y;
}

// The largest width or height of an output: its window extent and its
// coordinates are signed 16-bit values.
constexpr int32_t kMaxOutputUnits = 32767;

// The rectangle a render starts from: the frame, or with crop on the extent
// with its margin (a percentage of the extent's width, on all four sides).
// The margin reaches no further than 0 and 32760, and is made smaller where
// the output would otherwise be more than 32767 units wide or high; the
// drawing itself is never cut, on any side.
Rect CropRect(const WmfSettings& settings, const Rect& extent, const Rect& frame);

}  // namespace qv
