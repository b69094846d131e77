// Moving and turning coordinates: the crop rectangle's corner becomes the
// output's origin and the picture turns by 0, 90, 180 or 270 degrees.
//
// Results are stored back into 16-bit record fields, so they wrap at 16 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "engine/engine_state.h"
#include "engine/metafile/records.h"

namespace qv {

struct Point16 {
    int16_t x = 0, y = 0;
    bool operator==(const Point16&) const = default;
};

// The point mapping; `work` is the crop rectangle (minX, minY, maxX, maxY).
// A rotation other than 0, 90, 180 and 270 leaves the point as it is.
// The arithmetic is 64-bit (a clipboard picture may bring any 32-bit frame);
// only the low 16 bits of the result are kept, as the record field holds them.
// MapPointExact gives the whole 64-bit result.
inline void MapPointExact(const Rect& w, int rotation, int64_t x, int64_t y, int64_t& nx,
                          int64_t& ny) {
    nx = x;
    ny = y;
    switch (rotation) {
        case 0:
            nx = x - w.left;
            ny = y - w.top;
            break;
        case 90:
            nx = int64_t(w.bottom) - y;
            ny = x - w.left;
            break;
        case 180:
            nx = int64_t(w.right) - x;
            ny = int64_t(w.bottom) - y;
            break;
        case 270:
            nx = y - w.top;
            ny = int64_t(w.right) - x;
            break;
        default:
            break;
    }
}

inline Point16 MapPoint(const Rect& w, int rotation, int32_t x, int32_t y) {
    int64_t nx, ny;
    MapPointExact(w, rotation, x, y, nx, ny);
    return {int16_t(uint16_t(uint64_t(nx))), int16_t(uint16_t(uint64_t(ny)))};
}

// MapPoint over `count` (x, y) pairs of 16-bit words stored at `p`, in place.
void mapPointArray(const Rect& work, int rotation, uint8_t* p, size_t count);

// MapPoint applied in place to two fixed fields of a record, by name;
// nothing when the record is too short to hold both.
template <mf::Fn F>
void mapFields(const Rect& work, int rotation, mf::MutableRecordOf<F>& r,
               std::type_identity_t<mf::FieldOf<F>> x, std::type_identity_t<mf::FieldOf<F>> y) {
    if (!r.holds(x) || !r.holds(y)) return;
    const Point16 p = MapPoint(work, rotation, r.get(x), r.get(y));
    r.set(x, p.x);
    r.set(y, p.y);
}

// MapPoint applied in place to the parameter words xWord, yWord of a variable
// tail (the position of TEXTOUT, the rectangle of EXTTEXTOUT); nothing when
// they lie outside the record.
void mapWordPoint(const Rect& work, int rotation, mf::MutableRecord& r, size_t xWord, size_t yWord);

// SETWINDOWEXT: remembers the first and current extent, scales it to the
// crop rectangle when cropping, swaps it for 90 and 270.
void applyWindowExtRule(EngineState& s, int rotation, bool crop,
                        mf::MutableRecordOf<mf::Fn::SetWindowExt>& r);

// SETWINDOWORG after the picture's first one, when cropping: the origin is
// mapped and moved by the crop corner in the block's own scale.
void applyWindowOrgRule(EngineState& s, int rotation, mf::MutableRecordOf<mf::Fn::SetWindowOrg>& r);

// CREATEFONTINDIRECT: escapement and orientation turn with the picture.
void applyFontRule(int rotation, mf::MutableRecordOf<mf::Fn::CreateFontIndirect>& r);

// A rectangle given by its corner and size (PATBLT, the bitmap records): its
// centre is mapped. Returns the centre; the caller turns the size and then
// calls placeFromCentre with the sizes as they are.
Point16 mapCentre(const Rect& work, int rotation, int32_t x, int32_t y, int32_t width,
                  int32_t height);
Point16 placeFromCentre(Point16 centre, int32_t width, int32_t height);

// The part of a bitmap that a blit takes: its corner and size in pixels.
struct SourceRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SourceRect&) const = default;
};

// The source rectangle of a blit from a bitmap of width x height pixels,
// turned with the bitmap (clockwise by `rotation`, as RotateDib turns it) so
// that it takes the same pixels from the turned bitmap. `fromBottom`: y counts
// from the bottom row, as it does for a bottom-up bitmap given to
// STRETCHDIB or SETDIBTODEV; otherwise from the top row.
SourceRect turnSourceRect(SourceRect src, int32_t width, int32_t height, int rotation,
                          bool fromBottom);

// An offset (a difference of two points, as OFFSETWINDOWORG holds it) turned
// the way MapPoint turns the points: the crop corner cancels out.
Point16 turnVector(int rotation, int32_t dx, int32_t dy);

// The parameters of a CREATEREGION record with every rectangle of the region
// mapped, rebuilt as a valid region (bands from top to bottom, each with its
// spans from left to right); std::nullopt when the region is damaged, when a
// mapped coordinate would not fit in 16 bits or the rebuilt region in its
// 16-bit size field.
std::optional<mf::Bytes> mapRegion(const Rect& work, int rotation, mf::ByteSpan params);

}  // namespace qv
