// The bitmap records: DIBBITBLT, DIBSTRETCHBLT, STRETCHDIB and SETDIBTODEV
// drawn onto the device with their source rectangle, mirroring, stretch
// mode and raster operation.

#include "render/bitmap.h"

#include <algorithm>
#include <cmath>

#include "engine/metafile/dib.h"

namespace qv::render {

namespace {

// The widest and tallest part of a bitmap drawn at once.
constexpr int64_t kMaxPartSide = 32766;

// Raster operations with a source, beyond those of dc_state.h.
constexpr uint32_t MERGEPAINT = 0x00BB0226, SRCERASE = 0x00440328, NOTSRCERASE = 0x001100A6;

// The ternary operation's truth table is the high word's low byte, indexed
// by (pattern << 2 | source << 1 | destination) bits.
bool usesSource(uint32_t rop) {
    const uint32_t table = (rop >> 16) & 0xFF;
    return ((table & 0xCC) >> 2) != (table & 0x33);
}

// One bitmap record, read.
struct BitmapCall {
    uint32_t rop = gdi::SRCCOPY;
    int32_t xDest = 0, yDest = 0, destWidth = 0, destHeight = 0;
    int32_t xSrc = 0, ySrc = 0, srcWidth = 0, srcHeight = 0;
    uint16_t usage = gdi::DIB_RGB_COLORS;
    bool hasBitmap = true;
    mf::ByteSpan dib;
    // SETDIBTODEV: the record holds `scanCount` scan lines from `startScan` on.
    bool band = false;
    uint32_t startScan = 0, scanCount = 0;
};

template <mf::Fn F>
bool readDest(const mf::RecordOf<F>& rec, BitmapCall& c) {
    if (!rec.holds("xDest")) return false;  // the last fixed field
    c.xDest = rec.get("xDest");
    c.yDest = rec.get("yDest");
    c.destWidth = rec.get("destWidth");
    c.destHeight = rec.get("destHeight");
    c.xSrc = rec.get("xSrc");
    c.ySrc = rec.get("ySrc");
    return true;
}

std::optional<BitmapCall> readCall(const mf::Record& r) {
    BitmapCall c;
    const mf::RecordInfo* info = r.info();
    if (!info) return std::nullopt;
    switch (mf::Fn(r.function())) {
        case mf::Fn::DibBitBlt: {
            const mf::RecordOf<mf::Fn::DibBitBlt> rec(r);
            if (!readDest(rec, c)) return std::nullopt;
            c.rop = uint32_t(rec.get("rop"));
            c.srcWidth = c.destWidth;
            c.srcHeight = c.destHeight;
            c.hasBitmap = !r.shortBitmapForm();
            break;
        }
        case mf::Fn::DibStretchBlt: {
            const mf::RecordOf<mf::Fn::DibStretchBlt> rec(r);
            if (!readDest(rec, c)) return std::nullopt;
            c.rop = uint32_t(rec.get("rop"));
            c.srcWidth = rec.get("srcWidth");
            c.srcHeight = rec.get("srcHeight");
            c.hasBitmap = !r.shortBitmapForm();
            break;
        }
        case mf::Fn::StretchDib: {
            const mf::RecordOf<mf::Fn::StretchDib> rec(r);
            if (!readDest(rec, c)) return std::nullopt;
            c.rop = uint32_t(rec.get("rop"));
            c.usage = uint16_t(rec.get("usage"));
            c.srcWidth = rec.get("srcWidth");
            c.srcHeight = rec.get("srcHeight");
            break;
        }
        case mf::Fn::SetDibToDev: {
            const mf::RecordOf<mf::Fn::SetDibToDev> rec(r);
            if (!readDest(rec, c)) return std::nullopt;
            c.usage = uint16_t(rec.get("usage"));
            // One size for both sides: bitmap pixels onto logical units.
            c.srcWidth = c.destWidth;
            c.srcHeight = c.destHeight;
            c.band = true;
            c.startScan = uint16_t(rec.get("startScan"));
            c.scanCount = uint16_t(rec.get("scanCount"));
            break;
        }
        default:
            return std::nullopt;
    }
    if (c.hasBitmap) c.dib = r.params().subspan(info->fixedBytes);
    return c;
}

// The height field of a bitmap header, or nothing when the header is not there.
std::optional<int32_t> headerHeight(mf::ByteSpan dib) {
    const uint32_t size = mf::getU32(dib, 0);
    if (size == 12 && dib.size() >= 12) return mf::getI16(dib, 6);
    if (size >= 40 && dib.size() >= size) return int32_t(mf::getU32(dib, 8));
    return std::nullopt;
}

// The scan lines a SETDIBTODEV record carries, decoded as an image of their
// own: its header names the whole bitmap (`height` is the header's),
// its pixels are `scanCount` lines from `startScan` on. `firstRow` is where
// the band's top row lies among the whole bitmap's rows counted from the top.
std::optional<Image> decodeBand(const BitmapCall& c, const Palette* palette, int64_t height,
                                int64_t& firstRow) {
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -height : height;
    const int64_t n = std::min<int64_t>(c.scanCount, rows - int64_t(c.startScan));
    firstRow = topDown ? int64_t(c.startScan) : rows - int64_t(c.startScan) - n;
    const uint32_t compression = mf::getU32(c.dib, 0) >= 40 ? mf::getU32(c.dib, 16) : 0;
    if (n == rows || (compression != 0 && compression != 3)) {
        // The whole bitmap (run-length data always holds all of it).
        firstRow = 0;
        return decodeDib(c.dib, c.usage, palette);
    }
    mf::Bytes copy(c.dib.begin(), c.dib.end());
    const int32_t bandHeight = int32_t(topDown ? -n : n);
    if (mf::getU32(copy, 0) == 12)
        mf::wrU16(&copy[6], uint16_t(bandHeight));
    else
        mf::wrU32(&copy[8], uint32_t(bandHeight));
    return decodeDib(copy, c.usage, palette);
}

// Where a bitmap goes: its source rectangle (sx0, sy0)-(sx1, sy1), in
// pixels with rows counted from its top, fills the device rectangle (dx0,
// dy0)-(dx1, dy1). Either may be turned over (x1 < x0 or y1 < y0): the
// bitmap is mirrored when one of them is.
struct Placement {
    double sx0, sy0, sx1, sy1;
    double dx0, dy0, dx1, dy1;
};

// The part (x0, y0)-(x1, y1) of the image, its pixels taken in blocks of
// kx by ky: each block becomes one pixel, the bitwise AND of its colours
// (`keepDark`) or their OR. Pixels that run-length data never reached take
// no part; a block of only those stays transparent.
Image foldedPart(const Image& img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t kx,
                 int64_t ky, bool keepDark) {
    Image out;
    out.width = int((x1 - x0 + kx - 1) / kx);
    out.height = int((y1 - y0 + ky - 1) / ky);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    for (int by = 0; by < out.height; ++by)
        for (int bx = 0; bx < out.width; ++bx) {
            uint32_t folded = keepDark ? 0x00FFFFFF : 0;
            bool any = false;
            const int64_t yEnd = std::min(y1, y0 + (by + 1) * ky);
            const int64_t xEnd = std::min(x1, x0 + (bx + 1) * kx);
            for (int64_t y = y0 + by * ky; y < yEnd; ++y)
                for (int64_t x = x0 + bx * kx; x < xEnd; ++x) {
                    const uint32_t p = img.pixels[size_t(y) * size_t(img.width) + size_t(x)];
                    if (!(p >> 24)) continue;
                    folded = keepDark ? folded & p : folded | p;
                    any = true;
                }
            if (any) out.pixels[size_t(by) * size_t(out.width) + size_t(bx)] = 0xFF000000 | folded;
        }
    return out;
}

// The colours of the image's pixels inverted (transparent ones stay so).
void invertColors(Image& img) {
    for (uint32_t& p : img.pixels)
        if (p >> 24) p ^= 0x00FFFFFF;
}

// Draws `image`, which holds the bitmap's rows from `rowOffset` on, as
// placed, under the raster operation `rop` (one that reads its source).
// Parts of the source rectangle that the image does not cover leave the
// destination unchanged.
void blitImage(cairo_t* cr, const DcState& dc, const Image& image, int64_t rowOffset,
               const Placement& p, uint32_t rop) {
    if (p.sx0 == p.sx1 || p.sy0 == p.sy1 || p.dx0 == p.dx1 || p.dy0 == p.dy1) return;
    // The part of the source rectangle the image covers, in whole pixels.
    const int64_t cx0 = std::max<int64_t>(0, int64_t(std::floor(std::min(p.sx0, p.sx1))));
    const int64_t coveredX1 =
        std::min<int64_t>(image.width, int64_t(std::ceil(std::max(p.sx0, p.sx1))));
    const int64_t cy0 = std::max<int64_t>(rowOffset, int64_t(std::floor(std::min(p.sy0, p.sy1))));
    const int64_t coveredY1 =
        std::min<int64_t>(rowOffset + image.height, int64_t(std::ceil(std::max(p.sy0, p.sy1))));
    if (cx0 >= coveredX1 || cy0 >= coveredY1) return;
    // The last pixels of a part 32767 wide or high are left out: Cairo
    // draws nothing at all of a transformed image that large.
    const int64_t cx1 = std::min(coveredX1, cx0 + kMaxPartSide);
    const int64_t cy1 = std::min(coveredY1, cy0 + kMaxPartSide);

    // Source units per device pixel, and where the covered part lands.
    const double ax = (p.sx1 - p.sx0) / (p.dx1 - p.dx0);
    const double ay = (p.sy1 - p.sy0) / (p.dy1 - p.dy0);
    const double ex0 = std::round(p.dx0 + (double(cx0) - p.sx0) / ax);
    const double ex1 = std::round(p.dx0 + (double(cx1) - p.sx0) / ax);
    const double ey0 = std::round(p.dy0 + (double(cy0) - p.sy0) / ay);
    const double ey1 = std::round(p.dy0 + (double(cy1) - p.sy0) / ay);
    // Only what the clip lets through: far-off coordinates of a stretched
    // bitmap stay out of Cairo's fixed-point arithmetic.
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    const double left = std::max(std::min(ex0, ex1), std::floor(clipLeft));
    const double right = std::min(std::max(ex0, ex1), std::ceil(clipRight));
    const double top = std::max(std::min(ey0, ey1), std::floor(clipTop));
    const double bottom = std::min(std::max(ey0, ey1), std::ceil(clipBottom));
    if (left >= right || top >= bottom) return;

    // A surface over the covered part only: an image wider or taller than
    // a surface may be is still drawn when the part is small enough.
    // Shrunk under BLACKONWHITE or WHITEONBLACK, the pixels that a nearest
    // pick would drop are folded into those it keeps, by AND or OR.
    int64_t kx = 1, ky = 1;
    if (dc.stretchMode == gdi::BLACKONWHITE || dc.stretchMode == gdi::WHITEONBLACK) {
        if (std::fabs(ax) > 1) kx = std::min<int64_t>(cx1 - cx0, int64_t(std::ceil(std::fabs(ax))));
        if (std::fabs(ay) > 1) ky = std::min<int64_t>(cy1 - cy0, int64_t(std::ceil(std::fabs(ay))));
    }
    const bool invert =
        rop == gdi::NOTSRCCOPY || rop == MERGEPAINT || rop == NOTSRCERASE || rop == gdi::PATPAINT;
    Image part;
    const uint32_t* first =
        image.pixels.data() + size_t(cy0 - rowOffset) * size_t(image.width) + size_t(cx0);
    int partWidth = int(cx1 - cx0), partHeight = int(cy1 - cy0), stride = image.width * 4;
    if (kx > 1 || ky > 1 || invert) {
        part = foldedPart(image, cx0, cy0 - rowOffset, cx1, cy1 - rowOffset, kx, ky,
                          dc.stretchMode != gdi::WHITEONBLACK);
        if (invert) invertColors(part);
        first = part.pixels.data();
        partWidth = part.width;
        partHeight = part.height;
        stride = part.width * 4;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(first)), CAIRO_FORMAT_ARGB32,
        partWidth, partHeight, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    cairo_matrix_init(&m, ax / double(kx), 0, 0, ay / double(ky),
                      (p.sx0 - ax * p.dx0 - double(cx0)) / double(kx),
                      (p.sy0 - ay * p.dy0 - double(cy0)) / double(ky));
    cairo_pattern_set_matrix(pattern, &m);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        // Sizes so far apart that no transform joins them: nothing to draw
        // (an invalid source would stop every later drawing on cr).
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
        return;
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(
        pattern, dc.stretchMode == gdi::HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    switch (rop) {
        case gdi::SRCPAINT:  // S | D
        case MERGEPAINT:     // ~S | D
            cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
            break;
        case gdi::SRCAND:  // S & D
            cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
            break;
        case SRCERASE:     // S & ~D
        case NOTSRCERASE:  // ~S & ~D
            patternBlit(cr, dc, left, top, right - left, bottom - top, gdi::DSTINVERT);
            cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
            break;
        case gdi::SRCINVERT:  // S ^ D
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case gdi::MERGECOPY:   // P & S: the source under the brush, then copied
        case gdi::PATPAINT: {  // P | ~S | D: the brush over the inverted source, then merged
            const bool merge = rop == gdi::PATPAINT;
            cairo_push_group(cr);
            cairo_set_source(cr, pattern);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            DcState withBrush = dc;
            withBrush.rop2 = merge ? gdi::R2_MERGEPEN : gdi::R2_MASKPEN;
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            fillWithBrush(cr, withBrush, dc.brush);
            cairo_new_path(cr);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, merge ? CAIRO_OPERATOR_LIGHTEN : CAIRO_OPERATOR_OVER);
            cairo_mask(cr, pattern);  // only where the bitmap has pixels
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(surface);
            cairo_restore(cr);
            return;
        }
        default:  // SRCCOPY, NOTSRCCOPY and the operations drawn as a copy
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            break;
    }
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

// The pixels of the device rectangle (x0, y0)-(x1, y1) as cr's target holds
// them now, within the frame: the source of a bitmap record's short form.
// Nothing when the target is no image surface, or cr maps user space onto
// it other than by a whole-pixel shift. `originX`, `originY`: where the
// copy's top-left pixel lies on the device.
std::optional<Image> deviceCopy(cairo_t* cr, double x0, double y0, double x1, double y1,
                                double frameWidth, double frameHeight, int64_t& originX,
                                int64_t& originY) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (sx != 1 || sy != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 ||
        m.x0 != std::round(m.x0) || m.y0 != std::round(m.y0) || std::fabs(m.x0) > 1e9 ||
        std::fabs(m.y0) > 1e9)
        return std::nullopt;
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);

    // The rectangle within the frame and the target, in whole device pixels.
    const int64_t shiftX = int64_t(m.x0 + offsetX), shiftY = int64_t(m.y0 + offsetY);
    const double limitX =
        std::min(std::floor(frameWidth), double(cairo_image_surface_get_width(target) - shiftX));
    const double limitY =
        std::min(std::floor(frameHeight), double(cairo_image_surface_get_height(target) - shiftY));
    const int64_t left =
        int64_t(std::min(limitX, std::max({0.0, double(-shiftX), std::min(x0, x1)})));
    const int64_t top =
        int64_t(std::min(limitY, std::max({0.0, double(-shiftY), std::min(y0, y1)})));
    const int64_t right = int64_t(std::min(limitX, std::max(x0, x1)));
    const int64_t bottom = int64_t(std::min(limitY, std::max(y0, y1)));
    if (left >= right || top >= bottom) return std::nullopt;
    cairo_surface_flush(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (!data) return std::nullopt;

    Image copy;
    copy.width = int(right - left);
    copy.height = int(bottom - top);
    copy.pixels.reserve(size_t(copy.width) * size_t(copy.height));
    for (int64_t y = top; y < bottom; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (y + shiftY) * stride);
        for (int64_t x = left; x < right; ++x) {
            const uint32_t p = row[x + shiftX];
            // Premultiplied: a pixel not fully covered yet is taken as drawn.
            copy.pixels.push_back(format == CAIRO_FORMAT_RGB24 || (p >> 24) ? p | 0xFF000000 : 0);
        }
    }
    originX = left;
    originY = top;
    return copy;
}

}  // namespace

bool drawBitmapRecord(cairo_t* cr, DcState& dc, const mf::Record& r, double frameWidth,
                      double frameHeight) {
    const std::optional<BitmapCall> call = readCall(r);
    if (!call) return false;
    const BitmapCall& c = *call;

    // The destination corners on the device; mirrored when the mapping or
    // the signs of the sizes turn them over.
    const Mapping& map = dc.map;
    const double dx0 = std::round(map.toDeviceX(c.xDest));
    const double dx1 = std::round(map.toDeviceX(double(c.xDest) + c.destWidth));
    const double dy0 = std::round(map.toDeviceY(c.yDest));
    const double dy1 = std::round(map.toDeviceY(double(c.yDest) + c.destHeight));

    if (!usesSource(c.rop)) {
        if (c.hasBitmap && !mf::parseDib(c.dib, nullptr, c.usage)) return false;
        double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
        cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
        const double left = std::max(std::min(dx0, dx1), std::floor(clipLeft));
        const double right = std::min(std::max(dx0, dx1), std::ceil(clipRight));
        const double top = std::max(std::min(dy0, dy1), std::floor(clipTop));
        const double bottom = std::min(std::max(dy0, dy1), std::ceil(clipBottom));
        if (left < right && top < bottom)
            patternBlit(cr, dc, left, top, right - left, bottom - top, c.rop);
        return true;
    }
    if (!c.hasBitmap) {
        // The short form copies from the device itself: its source
        // rectangle is logical, and its rows count from the top.
        const double sx0 = std::round(map.toDeviceX(c.xSrc));
        const double sx1 = std::round(map.toDeviceX(double(c.xSrc) + c.srcWidth));
        const double sy0 = std::round(map.toDeviceY(c.ySrc));
        const double sy1 = std::round(map.toDeviceY(double(c.ySrc) + c.srcHeight));
        int64_t originX = 0, originY = 0;
        const std::optional<Image> copy =
            deviceCopy(cr, sx0, sy0, sx1, sy1, frameWidth, frameHeight, originX, originY);
        // Not drawn where the device cannot be read back (a vector surface).
        if (!copy) return true;
        const Placement p{sx0 - double(originX),
                          sy0 - double(originY),
                          sx1 - double(originX),
                          sy1 - double(originY),
                          dx0,
                          dy0,
                          dx1,
                          dy1};
        blitImage(cr, dc, *copy, 0, p, c.rop);
        return true;
    }

    const std::optional<int32_t> height = headerHeight(c.dib);
    if (!height) return false;
    const int64_t fullHeight = *height < 0 ? -int64_t(*height) : int64_t(*height);
    std::optional<Image> image;
    int64_t rowOffset = 0;
    if (c.band) {
        if (c.scanCount == 0 || int64_t(c.startScan) >= fullHeight) return true;  // no line
        image = decodeBand(c, dc.palette.get(), *height, rowOffset);
    } else {
        image = decodeDib(c.dib, c.usage, dc.palette.get());
    }
    if (!image) return false;

    // The source rectangle in rows from the top: a bottom-up bitmap's
    // origin is its lower-left corner, a top-down one's its upper-left.
    Placement p{};
    p.sx0 = c.xSrc;
    p.sx1 = double(c.xSrc) + c.srcWidth;
    if (*height < 0) {
        p.sy0 = c.ySrc;
        p.sy1 = double(c.ySrc) + c.srcHeight;
    } else {
        p.sy0 = double(fullHeight) - c.ySrc - c.srcHeight;
        p.sy1 = double(fullHeight) - c.ySrc;
    }
    p.dx0 = dx0;
    p.dx1 = dx1;
    p.dy0 = dy0;
    p.dy1 = dy1;
    blitImage(cr, dc, *image, rowOffset, p, c.rop);
    return true;
}

}  // namespace qv::render
