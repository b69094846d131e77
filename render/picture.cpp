#include "render/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/metafile/metafile.h"
#include "engine/metafile/records.h"

namespace qv::render {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableBytes = 22;

struct Bounds {
    double left = std::numeric_limits<double>::max(), top = left;
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    void add(double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return right < left; }
};

// A picture without a placeable header: its own window when it sets one
// (SETWINDOWORG and SETWINDOWEXT, first of each), else the bounds of the
// points it draws through.
void frameFromRecords(mf::ByteSpan wmf, PictureFrame& f) {
    bool haveExt = false, haveOrg = false, haveMode = false;
    double orgX = 0, orgY = 0, extX = 0, extY = 0;
    uint16_t mapMode = 1;
    Bounds drawn;
    mf::RecordCursor cursor(wmf);
    for (mf::RecordStep s = cursor.next(); s.kind == mf::RecordStep::Ok; s = cursor.next()) {
        const mf::Record& r = s.record;
        switch (mf::Fn(r.function())) {
            case mf::Fn::SetMapMode:
                if (!haveMode) mapMode = r.u16(0);
                haveMode = true;
                break;
            case mf::Fn::SetWindowOrg:
                if (!haveOrg && r.has(0, 2)) {
                    orgY = r.i16(0);
                    orgX = r.i16(1);
                    haveOrg = true;
                }
                break;
            case mf::Fn::SetWindowExt:
                if (!haveExt && r.has(0, 2) && r.i16(0) != 0 && r.i16(1) != 0) {
                    extY = r.i16(0);
                    extX = r.i16(1);
                    haveExt = true;
                }
                break;
            case mf::Fn::Polyline:
            case mf::Fn::Polygon: {
                const size_t n = r.u16(0);
                for (size_t i = 0; i < n && r.has(1 + 2 * i, 2); ++i)
                    drawn.add(r.i16(1 + 2 * i), r.i16(2 + 2 * i));
                break;
            }
            case mf::Fn::LineTo:
            case mf::Fn::MoveTo:
                if (r.has(0, 2)) drawn.add(r.i16(1), r.i16(0));
                break;
            case mf::Fn::Rectangle:
            case mf::Fn::Ellipse:
            case mf::Fn::RoundRect:
            case mf::Fn::Arc:
            case mf::Fn::Pie:
            case mf::Fn::Chord: {
                // bottom, right, top, left are the last four fixed words
                const size_t at = r.function() == uint16_t(mf::Fn::RoundRect) ? 2
                                  : (r.function() == uint16_t(mf::Fn::Rectangle) ||
                                     r.function() == uint16_t(mf::Fn::Ellipse))
                                      ? 0
                                      : 4;
                if (r.has(at, 4)) {
                    drawn.add(r.i16(at + 3), r.i16(at + 2));
                    drawn.add(r.i16(at + 1), r.i16(at));
                }
                break;
            }
            default:
                break;
        }
    }
    // A picture of a scalable mode says nothing of its size: a screen's 96
    // units per inch.
    const double fixed = fixedModeUnitsPerInch(mapMode);
    f.unitsPerInch = fixed > 0 ? fixed : 96;
    if (haveExt) {
        f.left = orgX;
        f.top = orgY;
        f.right = orgX + extX;
        f.bottom = orgY + extY;
    } else if (!drawn.empty()) {
        f.left = drawn.left;
        f.top = drawn.top;
        f.right = drawn.right;
        f.bottom = drawn.bottom;
    }
}

}  // namespace

double fixedModeUnitsPerInch(uint16_t mapMode) {
    switch (mapMode) {
        case 2:
            return 254;  // MM_LOMETRIC
        case 3:
            return 2540;  // MM_HIMETRIC
        case 4:
            return 100;  // MM_LOENGLISH
        case 5:
            return 1000;  // MM_HIENGLISH
        case 6:
            return 1440;  // MM_TWIPS
        default:
            return 0;
    }
}

std::optional<Picture> Picture::fromBytes(mf::Bytes bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Picture> {
        if (error) *error = why;
        return std::nullopt;
    };
    Picture p;
    p.bytes_ = std::move(bytes);
    const mf::ByteSpan all(p.bytes_);
    if (all.size() >= 4 && mf::rdU32(all.data()) == kPlaceableKey) {
        if (all.size() < kPlaceableBytes) return fail("the placeable header is cut off");
        p.frame_.placeable = true;
        p.frame_.left = mf::rdI16(&all[6]);
        p.frame_.top = mf::rdI16(&all[8]);
        p.frame_.right = mf::rdI16(&all[10]);
        p.frame_.bottom = mf::rdI16(&all[12]);
        const uint16_t inch = mf::rdU16(&all[14]);
        // Inch 0 breaks other readers; a screen's resolution is the kindest guess.
        p.frame_.unitsPerInch = inch ? inch : 96;
        p.wmfOffset_ = kPlaceableBytes;
    }
    const mf::ByteSpan wmf = all.subspan(p.wmfOffset_);
    if (wmf.size() < mf::MetaHeader::kBytes)
        return fail("the file is too short to hold a metafile header");
    const mf::MetaHeader h = mf::MetaHeader::read(wmf);
    if ((h.type != 1 && h.type != 2) || h.headerSize != 9)
        return fail("the file is not a Windows metafile (no metafile header)");
    if (!p.frame_.placeable) frameFromRecords(wmf, p.frame_);
    if (p.frame_.width() == 0 || p.frame_.height() == 0)
        return fail("the picture has an empty frame: nothing to show");
    return p;
}

}  // namespace qv::render
