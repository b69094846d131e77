// Small bitmaps and bitmap records built in the tests, and a surface to draw
// them on.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/metafile/bytes.h"
#include "engine/metafile/records.h"

namespace qv::test {

constexpr uint32_t kTransparent = 0;
// Opaque pixels as the images hold them (0xAARRGGBB).
constexpr uint32_t px(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// A device-independent bitmap: header, masks, colour table, pixels.
struct TestDib {
    uint32_t headerSize = 40;  // 12, 40, 108, 124
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> colors;   // 0x00RRGGBB, written as RGBQUAD or RGBTRIPLE
    std::vector<uint16_t> indexes;  // a DIB_PAL_COLORS table
    bool withMasks = false;         // BI_BITFIELDS masks (in or after the header)
    std::array<uint32_t, 3> masks{};
    mf::Bytes pixels;

    mf::Bytes bytes() const;
};

// A bitmap of that size, depth and compression; the rest is set afterwards.
TestDib testDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0);

// Rows of bytes, each padded with zeros to a whole number of 32-bit words.
mf::Bytes rows(std::initializer_list<std::initializer_list<uint8_t>> rowBytes);

// The bitmap records with their fixed fields in reading order.
mf::Bytes stretchDibRecord(int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                           int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                           const mf::Bytes& dib, uint32_t rop = 0x00CC0020, uint16_t usage = 0);
mf::Bytes dibStretchBltRecord(int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                              int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                              const mf::Bytes* dib, uint32_t rop);
mf::Bytes dibBitBltRecord(int16_t xDest, int16_t yDest, int16_t width, int16_t height, int16_t xSrc,
                          int16_t ySrc, const mf::Bytes* dib, uint32_t rop);
mf::Bytes setDibToDevRecord(int16_t xDest, int16_t yDest, int16_t width, int16_t height,
                            int16_t xSrc, int16_t ySrc, uint16_t startScan, uint16_t scanCount,
                            const mf::Bytes& dib, uint16_t usage = 0);

// An image surface filled with one colour; pixel reads as 0xAARRGGBB.
class BitmapCanvas {
  public:
    BitmapCanvas(int width, int height, uint32_t rgb);
    ~BitmapCanvas();
    BitmapCanvas(const BitmapCanvas&) = delete;
    BitmapCanvas& operator=(const BitmapCanvas&) = delete;

    cairo_t* cr() const { return cr_; }
    uint32_t at(int x, int y);
    // Every pixel, rows top-down.
    std::vector<uint32_t> all();

  private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace qv::test
