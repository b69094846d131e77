// The state that the record passes share.
#pragma once

#include <cstdint>

#include "engine/metafile/bytes.h"

namespace qv {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int32_t cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

struct Point32 {
    int32_t x = 0, y = 0;
    bool operator==(const Point32&) const = default;
};

// What the last rewriting pass changed, for the reports of the programs.
struct RewriteStats {
    int32_t RecordsIn = 0;
    int32_t RecordsOut = 0;
    int32_t PensRewritten = 0;    // pens whose width or colour changed
    int32_t FillsRewritten = 0;   // brushes whose colour changed
    int32_t ColorsRewritten = 0;  // text, background and pixel colours changed
    int32_t OutlinesRemoved = 0;  // retraced outlines left out
    int32_t BackgroundsRemoved = 0;
    int32_t BackgroundsKept = 0;
    int32_t BitmapsTurned = 0;
    int32_t BitmapsNotTurned = 0;       // compressed or damaged bitmaps placed as they are
    int32_t EmbeddedCopiesDropped = 0;  // escapes carrying another copy of the picture
    int32_t ClipsLeftOut = 0;           // selections of clip regions that could not be mapped
};

// One instance per engine; the passes never overlap, and each resets what it
// uses when it starts.
struct EngineState {
    // Accumulator of drawn points: minX, minY, maxX, maxY.
    Rect WorkRect{32767, 32767, -32767, -32767};
    int32_t SaveDepth = 0;    // SAVEDC records minus RESTOREDC records so far
    int32_t BlockDepth = 0;   // save depth below the level where a non-zero window origin was set
    bool SkipNested = false;  // inside such a block: points are not counted
    bool FirstExt = true;     // no SETWINDOWEXT seen yet in this pass
    bool FirstOrg = true;     // no SETWINDOWORG seen yet in this pass
    // The window origin set outside any SAVEDC block is the picture's own
    // coordinate space: BaseOrg is the first such origin (or (0, 0) when the
    // first change is an offset), OrgShift how far the origin has moved from
    // it since. Points drawn there lie at (point - OrgShift) in the picture.
    bool HasBaseOrg = false;
    Point32 BaseOrg;
    Point32 OrgShift;
    Size FirstWindowExt;  // the first SETWINDOWEXT, as unsigned 16-bit values
    bool HasWindowExt = false;
    uint32_t LastPenColor = 0;     // colour of the latest CREATEPENINDIRECT
    uint32_t BackgroundColor = 0;  // pen colour in force when the background rectangle came
    bool BackgroundFound = false;  // this pass met a background rectangle

    // Rewriting pass.
    Size FirstExtent;        // the first window extent seen by the pass
    Size CurrentExtent;      // the most recent one
    Size OutputSize;         // the output's window extent (cx, cy)
    double OutputScale = 0;  // output logical units per inch
    mf::Bytes SavedPolygon;  // the last POLYGON that may be followed by its outline
    bool HasSavedPolygon = false;
    bool PolygonPending = false;
    RewriteStats Stats;
};

// Window origin records outside any SAVEDC block, as both record passes
// follow them.
inline bool OutsideBlocks(const EngineState& s) {
    return s.SaveDepth <= 0;
}
inline void ResetPictureOrigin(EngineState& s) {
    s.HasBaseOrg = false;
    s.BaseOrg = s.OrgShift = {};
}
// SETWINDOWORG (x, y): the first one gives the picture's own origin.
inline void SetPictureOrigin(EngineState& s, int32_t x, int32_t y) {
    if (!s.HasBaseOrg) {
        s.HasBaseOrg = true;
        s.BaseOrg = {x, y};
    }
    s.OrgShift = {int32_t(int64_t(x) - s.BaseOrg.x), int32_t(int64_t(y) - s.BaseOrg.y)};
}
// OFFSETWINDOWORG (dx, dy): an origin never set is (0, 0).
inline void OffsetPictureOrigin(EngineState& s, int32_t dx, int32_t dy) {
    s.HasBaseOrg = true;
    s.OrgShift = {int32_t(uint32_t(s.OrgShift.x) + uint32_t(dx)),
                  int32_t(uint32_t(s.OrgShift.y) + uint32_t(dy))};
}

}  // namespace qv
