// Regions as sets of rectangles that do not overlap, in device space.
//
// The clip of a picture is built from rectangles (INTERSECTCLIPRECT,
// EXCLUDECLIPRECT) and from region objects, which are lists of rectangles
// too. A region never holds more than kMaxRects rectangles: an operation
// that would make more keeps the bounds of the pieces instead (a hostile
// picture cannot make the clip cost more than that).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

namespace qv::render {

struct RectD {
    double left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    // The same rectangle with left <= right and top <= bottom.
    RectD normalized() const;
    bool operator==(const RectD&) const = default;
};

class Region {
  public:
    static constexpr size_t kMaxRects = 4096;

    Region() = default;
    explicit Region(const RectD& r);
    // A region of rectangles known not to overlap (normalised, not empty).
    static Region fromSeparate(std::vector<RectD> rects);

    const std::vector<RectD>& rects() const { return rects_; }
    bool empty() const { return rects_.empty(); }
    RectD bounds() const;

    void intersect(const RectD& r);
    void intersect(const Region& other);
    void subtract(const RectD& r);
    void unite(const Region& other);
    void exclusiveOr(const Region& other);
    void offset(double dx, double dy);

    // Adds the rectangles to cr's path.
    void addToPath(cairo_t* cr) const;

  private:
    void limit();
    std::vector<RectD> rects_;
};

}  // namespace qv::render
