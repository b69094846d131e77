// Lines one pixel wide, drawn straight into an image surface as the platform
// draws its cosmetic pens: pixel by pixel, without antialiasing, the style's
// dashes counted in pixels along the line.
//
// CAD pictures are mostly such lines, and a general stroker spends most of
// a picture's time on them; this draws them at the speed of writing pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::render {

class HairlineTarget {
  public:
    // The target of cr, when lines can be drawn into it directly: an image
    // surface of 32-bit pixels, user space a whole-pixel translation of it,
    // and a clip of whole-pixel rectangles. Nothing otherwise.
    static std::optional<HairlineTarget> of(cairo_t* cr);

    enum class Op { Copy, Difference, Multiply, Lighten };

    // Draws the polyline through the pixels holding the points (device
    // space, user units), the last point included. `dashes` alternate on
    // and off runs in pixels; empty: solid. Gaps take `gapRgb` when given.
    void polyline(std::span<const double> xy, uint32_t rgb, Op op,
                  std::span<const double> dashes = {},
                  std::optional<uint32_t> gapRgb = std::nullopt);

    // Tells Cairo which pixels changed; call before Cairo draws again.
    void finish();

  private:
    struct Box {
        int left, top, right, bottom;  // right and bottom excluded
    };
    void segment(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool withLast);
    void plot(int64_t x, int64_t y, int64_t step);

    cairo_surface_t* surface_ = nullptr;
    unsigned char* data_ = nullptr;
    int stride_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    std::vector<Box> clip_;
    Box bounds_{};
    bool dirty_ = false;
    Box touched_{};

    // The line being drawn
    uint32_t rgb_ = 0;
    Op op_ = Op::Copy;
    std::span<const double> dashes_;
    std::optional<uint32_t> gap_;
    double period_ = 0;
    int64_t styleStep_ = 0;  // pixels drawn so far along the polyline
};

}  // namespace qv::render
