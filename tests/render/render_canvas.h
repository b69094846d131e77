// A small image to play test pictures onto, and a look at its pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/metafile/bytes.h"
#include "render/render.h"

namespace qv::test {

struct Canvas {
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // 0xRRGGBB of a pixel (the canvas is opaque).
    uint32_t at(int x, int y) const;
    // Pixels of the colour within (x0, y0)-(x1, y1), right and bottom excluded.
    int count(uint32_t rgb, int x0, int y0, int x1, int y1) const;
    int count(uint32_t rgb) const { return count(rgb, 0, 0, width, height); }
    void writePng(const std::string& path) const;

    int width, height;
    cairo_surface_t* surface;
    render::PlayStats stats;
};

// Plays the records (a placeable picture whose frame is (0, 0)-(frameWidth,
// frameHeight) at 96 units per inch) onto a white canvas of the frame's size,
// without antialiasing so that pixels can be checked one by one.
void playRecords(Canvas& canvas, const std::vector<mf::Bytes>& records, int16_t frameWidth = 100,
                 int16_t frameHeight = 100, bool antialias = false);

}  // namespace qv::test
