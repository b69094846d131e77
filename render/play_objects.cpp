// The CREATE records, decoded into the player's objects.
#include "engine/metafile/bytes.h"
#include "render/bitmap.h"
#include "render/player.h"

namespace qv::render {

using mf::Fn;
using mf::RecordOf;

Pen penFromRecord(const mf::Record& r) {
    const RecordOf<Fn::CreatePenIndirect> rec(r);
    Pen pen;
    pen.style = uint16_t(rec.get("style"));
    pen.width = rec.get("width");
    if (pen.width < 0) pen.width = -pen.width;
    pen.color = uint32_t(rec.get("color"));
    return pen;
}

namespace {

// An old device-dependent bitmap of one bit per pixel, as a pattern brush
// carries it (type, width, height, bytes per row, planes, bits per pixel,
// 4 reserved bytes, then the rows): set bits are the background (white),
// clear bits the foreground (black).
std::shared_ptr<const Image> monochromeBitmap16(mf::ByteSpan p) {
    if (p.size() < 14) return nullptr;
    const int width = mf::getI16(p, 2), height = mf::getI16(p, 4);
    const int rowBytes = mf::getI16(p, 6);
    const int planes = p[8], bits = p[9];
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || planes != 1 || bits != 1 ||
        rowBytes < (width + 7) / 8)
        return nullptr;
    const size_t pixels = 14;
    if (!mf::fits(p.size(), pixels, size_t(rowBytes) * size_t(height))) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = p[pixels + size_t(y) * size_t(rowBytes) + size_t(x / 8)];
            const bool set = (byte >> (7 - x % 8)) & 1;
            image->pixels[size_t(y) * size_t(width) + size_t(x)] = set ? 0xFFFFFFFF : 0xFF000000;
        }
    return image;
}

}  // namespace

Brush brushFromRecord(const mf::Record& r, const Palette* palette) {
    Brush brush;
    switch (Fn(r.function())) {
        case Fn::CreateBrushIndirect: {
            const RecordOf<Fn::CreateBrushIndirect> rec(r);
            brush.style = uint16_t(rec.get("style"));
            brush.color = uint32_t(rec.get("color"));
            brush.hatch = uint16_t(rec.get("hatch"));
            // Pattern styles need a bitmap this record cannot carry: solid.
            if (brush.style != gdi::BS_NULL && brush.style != gdi::BS_HATCHED)
                brush.style = gdi::BS_SOLID;
            break;
        }
        case Fn::DibCreatePatternBrush: {
            brush.style = gdi::BS_DIBPATTERN;
            if (auto image = decodePatternBrush(r, palette))
                brush.pattern = std::make_shared<Image>(std::move(*image));
            else
                brush.style = gdi::BS_SOLID;  // black, as the platform's failed brush
            brush.color = 0;
            break;
        }
        case Fn::CreatePatternBrush:
            brush.style = gdi::BS_PATTERN;
            brush.color = 0;
            brush.pattern = monochromeBitmap16(r.params());
            if (!brush.pattern) brush.style = gdi::BS_SOLID;
            break;
        default:
            break;
    }
    return brush;
}

std::shared_ptr<Palette> paletteFromRecord(const mf::Record& r) {
    // start (0x0300), count, then red, green, blue, flags per entry
    auto palette = std::make_shared<Palette>();
    const size_t count = r.u16(1);
    for (size_t i = 0; i < count && r.has(2 + 2 * i, 2); ++i)
        palette->entries.push_back(r.u32(2 + 2 * i));
    return palette;
}

bool regionFromRecord(const mf::Record& r, LogicalRegion& out) {
    // nextInChain, objectType, objectCount (2 words), regionSize, scanCount,
    // maxScan, bounding box (left, top, right, bottom), then the scans:
    // count, top, bottom, count / 2 pairs of (left, right), count again.
    if (!r.has(0, 11)) return false;
    const size_t scans = r.u16(5);
    const RectD box{double(r.i16(7)), double(r.i16(8)), double(r.i16(9)), double(r.i16(10))};
    if (scans == 0) {
        if (!box.normalized().empty()) out.rects.push_back(box.normalized());
        return true;
    }
    size_t w = 11;
    for (size_t s = 0; s < scans; ++s) {
        if (!r.has(w, 3)) return false;
        const size_t count = r.u16(w);
        const double top = r.i16(w + 1), bottom = r.i16(w + 2);
        if (count % 2 != 0 || !r.has(w + 3, count + 1)) return false;
        for (size_t i = 0; i < count; i += 2) {
            const RectD piece{double(r.i16(w + 3 + i)), top, double(r.i16(w + 4 + i)), bottom};
            if (!piece.normalized().empty()) out.rects.push_back(piece.normalized());
            if (out.rects.size() > Region::kMaxRects) return true;
        }
        w += 3 + count + 1;
    }
    return true;
}

}  // namespace qv::render
