#include "render/bitmap_test_util.h"

namespace qv::test {

using mf::Bytes;
using mf::Fn;
using mf::RecordBuilder;

Bytes TestDib::bytes() const {
    Bytes b;
    mf::putU32(b, headerSize);
    if (headerSize == 12) {
        mf::putU16(b, uint16_t(width));
        mf::putI16(b, int16_t(height));
        mf::putU16(b, 1);
        mf::putU16(b, bitCount);
    } else {
        mf::putU32(b, uint32_t(width));
        mf::putU32(b, uint32_t(height));
        mf::putU16(b, 1);
        mf::putU16(b, bitCount);
        mf::putU32(b, compression);
        mf::putU32(b, sizeImage);
        mf::putU32(b, 2835);
        mf::putU32(b, 2835);
        mf::putU32(b, clrUsed);
        mf::putU32(b, 0);
        if (headerSize >= 52)
            for (uint32_t m : masks) mf::putU32(b, m);
        b.resize(headerSize, 0);
        if (headerSize == 40 && withMasks)
            for (uint32_t m : masks) mf::putU32(b, m);
    }
    for (uint32_t c : colors) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        if (headerSize != 12) b.push_back(0);
    }
    for (uint16_t i : indexes) mf::putU16(b, i);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TestDib testDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression) {
    TestDib d;
    d.width = width;
    d.height = height;
    d.bitCount = bitCount;
    d.compression = compression;
    return d;
}

Bytes rows(std::initializer_list<std::initializer_list<uint8_t>> rowBytes) {
    Bytes b;
    for (const auto& row : rowBytes) {
        b.insert(b.end(), row.begin(), row.end());
        while (b.size() % 4) b.push_back(0);
    }
    return b;
}

namespace {

RecordBuilder& withDib(RecordBuilder& r, const Bytes* dib) {
    if (dib) r.bytes(*dib);
    return r;
}

}  // namespace

Bytes stretchDibRecord(int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                       int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                       const Bytes& dib, uint32_t rop, uint16_t usage) {
    return RecordBuilder(uint16_t(Fn::StretchDib))
        .u32(rop)
        .u16(usage)
        .i16(srcHeight)
        .i16(srcWidth)
        .i16(ySrc)
        .i16(xSrc)
        .i16(destHeight)
        .i16(destWidth)
        .i16(yDest)
        .i16(xDest)
        .bytes(dib)
        .finish();
}

Bytes dibStretchBltRecord(int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                          int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                          const Bytes* dib, uint32_t rop) {
    RecordBuilder r(uint16_t(Fn::DibStretchBlt));
    r.u32(rop).i16(srcHeight).i16(srcWidth).i16(ySrc).i16(xSrc);
    if (!dib) r.u16(0);  // the short form's reserved word
    r.i16(destHeight).i16(destWidth).i16(yDest).i16(xDest);
    return withDib(r, dib).finish();
}

Bytes dibBitBltRecord(int16_t xDest, int16_t yDest, int16_t width, int16_t height, int16_t xSrc,
                      int16_t ySrc, const Bytes* dib, uint32_t rop) {
    RecordBuilder r(uint16_t(Fn::DibBitBlt));
    r.u32(rop).i16(ySrc).i16(xSrc);
    if (!dib) r.u16(0);
    r.i16(height).i16(width).i16(yDest).i16(xDest);
    return withDib(r, dib).finish();
}

Bytes setDibToDevRecord(int16_t xDest, int16_t yDest, int16_t width, int16_t height, int16_t xSrc,
                        int16_t ySrc, uint16_t startScan, uint16_t scanCount, const Bytes& dib,
                        uint16_t usage) {
    return RecordBuilder(uint16_t(Fn::SetDibToDev))
        .u16(usage)
        .u16(scanCount)
        .u16(startScan)
        .i16(ySrc)
        .i16(xSrc)
        .i16(height)
        .i16(width)
        .i16(yDest)
        .i16(xDest)
        .bytes(dib)
        .finish();
}

BitmapCanvas::BitmapCanvas(int width, int height, uint32_t rgb) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cr_);
}

BitmapCanvas::~BitmapCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

uint32_t BitmapCanvas::at(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

std::vector<uint32_t> BitmapCanvas::all() {
    std::vector<uint32_t> out;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.push_back(at(x, y));
    return out;
}

}  // namespace qv::test
