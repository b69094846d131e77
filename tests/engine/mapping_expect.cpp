#include "mapping_expect.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/extent_pass.h"

namespace qv::test {

using mf::ByteSpan;
using mf::Fn;
using mf::Record;

namespace {

std::string text(Point16 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Collects the differences of one record pair.
class Mismatch {
  public:
    explicit Mismatch(const Placement& p) : p_(p) {}

    void point(const std::string& what, Point16 in, Point16 out) {
        const Point16 want = p_.map(in.x, in.y);
        if (out != want)
            add(what + " " + text(in) + " is at " + text(out) + ", expected " + text(want));
    }
    void equal(const std::string& what, int32_t got, int32_t want) {
        if (got != want)
            add(what + " is " + std::to_string(got) + ", expected " + std::to_string(want));
    }
    void bytes(const std::string& what, ByteSpan a, ByteSpan b) {
        if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) add(what + " changed");
    }
    void add(const std::string& s) { msg_ += (msg_.empty() ? "" : "; ") + s; }
    const std::string& str() const { return msg_; }

  private:
    const Placement& p_;
    std::string msg_;
};

Point16 at(const Record& r, const char* x, const char* y) {
    return {int16_t(r.field(x)), int16_t(r.field(y))};
}
Point16 word(const Record& r, size_t xWord) {
    return {r.i16(xWord), r.i16(xWord + 1)};
}

void corners(Mismatch& m, const Record& in, const Record& out) {
    m.point("left, top", at(in, "left", "top"), at(out, "left", "top"));
    m.point("right, bottom", at(in, "right", "bottom"), at(out, "right", "bottom"));
}

bool uncompressedBitmap(const Record& r) {
    if (r.shortBitmapForm()) return true;
    const ByteSpan dib =
        r.params().subspan(std::min<size_t>(r.info()->fixedBytes, r.params().size()));
    const uint32_t header = mf::getU32(dib, 0), compression = mf::getU32(dib, 16);
    return header == 12 || compression == 0 || compression == 3;
}

// A rectangle given by its corner and size: its centre is mapped, its size
// turns with the picture when `turns`, its corner lies half the size from the
// centre.
void placed(Mismatch& m, const Placement& p, const Record& in, const Record& out, const char* x,
            const char* y, const char* w, const char* h, bool turns) {
    const int32_t iw = in.field(w), ih = in.field(h);
    const Point16 centre = p.map(in.field(x) + iw / 2, in.field(y) + ih / 2);
    const bool swap = turns && p.quarter();
    const int32_t ow = swap ? ih : iw, oh = swap ? iw : ih;
    m.equal(w, out.field(w), ow);
    m.equal(h, out.field(h), oh);
    const Point16 corner{int16_t(centre.x - ow / 2), int16_t(centre.y - oh / 2)};
    if (at(out, x, y) != corner)
        m.add("corner " + text(at(in, x, y)) + " is at " + text(at(out, x, y)) + ", expected " +
              text(corner) + " (centre " + text(centre) + ")");
}

void bitmapRecord(Mismatch& m, const Placement& p, const Record& in, const Record& out,
                  bool sourceSize) {
    const bool turns = p.rotation != 0 && uncompressedBitmap(in);
    placed(m, p, in, out, "xDest", "yDest", "destWidth", "destHeight", turns);
    if (!sourceSize) return;
    const bool swap = turns && p.quarter();
    m.equal("srcWidth", out.field("srcWidth"), swap ? in.field("srcHeight") : in.field("srcWidth"));
    m.equal("srcHeight", out.field("srcHeight"),
            swap ? in.field("srcWidth") : in.field("srcHeight"));
}

void points(Mismatch& m, const Record& in, const Record& out, size_t firstWord, size_t count) {
    for (size_t i = 0; i < count; ++i)
        m.point("point " + std::to_string(i), word(in, firstWord + 2 * i),
                word(out, firstWord + 2 * i));
}

}  // namespace

Point16 Placement::turn(int32_t dx, int32_t dy) const {
    const Point16 a = map(dx, dy), o = map(0, 0);
    return {int16_t(a.x - o.x), int16_t(a.y - o.y)};
}

Placement placementOf(const WmfSettings& settings, const CMetafile& picture) {
    const Rect& e = picture.Extent;
    const bool nothingDrawn = e.left > e.right || e.top > e.bottom;
    Placement p;
    p.crop = nothingDrawn ? picture.Frame : CropRect(settings, e, picture.Frame);
    p.rotation = settings.Rotation;
    p.size = {p.crop.right - p.crop.left, p.crop.bottom - p.crop.top};
    if (p.quarter()) std::swap(p.size.cx, p.size.cy);
    return p;
}

bool isPlacedRecord(uint16_t function) {
    switch (Fn(function)) {
        case Fn::LineTo:
        case Fn::MoveTo:
        case Fn::SetPixel:
        case Fn::Polyline:
        case Fn::Polygon:
        case Fn::PolyPolygon:
        case Fn::Rectangle:
        case Fn::Ellipse:
        case Fn::Arc:
        case Fn::Pie:
        case Fn::Chord:
        case Fn::RoundRect:
        case Fn::TextOut:
        case Fn::ExtTextOut:
        case Fn::PatBlt:
        case Fn::StretchDib:
        case Fn::DibStretchBlt:
        case Fn::DibBitBlt:
        case Fn::ExcludeClipRect:
        case Fn::IntersectClipRect:
        case Fn::OffsetWindowOrg:
        case Fn::OffsetViewportOrg:
            return true;
        default:
            return false;
    }
}

uint16_t writtenAs(uint16_t function) {
    return function == uint16_t(Fn::TextOut) ? uint16_t(Fn::ExtTextOut) : function;
}

bool isEmbeddedCopy(const Record& r) {
    constexpr uint16_t kMfComment = 0x000F;
    return r.function() == uint16_t(Fn::Escape) && r.u16(0) == kMfComment && r.u16(1) >= 4 &&
           r.has(2, 2) && std::memcmp(r.paramData() + 4, "WMFC", 4) == 0;
}

bool isBackgroundRect(const Record& r) {
    return r.function() == uint16_t(Fn::Rectangle) && r.field("left") == 0 && r.field("top") == 0;
}

std::string mappingMismatch(const Placement& p, const Record& in, const Record& out) {
    Mismatch m(p);
    switch (Fn(in.function())) {
        case Fn::LineTo:
        case Fn::MoveTo:
            m.point("point", at(in, "x", "y"), at(out, "x", "y"));
            break;
        case Fn::SetPixel:
            m.point("pixel", at(in, "x", "y"), at(out, "x", "y"));
            break;
        case Fn::Polyline:
        case Fn::Polygon:
            m.equal("point count", out.u16(0), in.u16(0));
            if (out.u16(0) == in.u16(0)) points(m, in, out, 1, in.u16(0));
            break;
        case Fn::PolyPolygon: {
            const size_t polys = in.u16(0);
            m.equal("polygon count", out.u16(0), int32_t(polys));
            size_t total = 0;
            for (size_t i = 0; i < polys; ++i) {
                m.equal("points of polygon " + std::to_string(i), out.u16(1 + i), in.u16(1 + i));
                total += in.u16(1 + i);
            }
            if (m.str().empty()) points(m, in, out, 1 + polys, total);
            break;
        }
        case Fn::Rectangle:
            if (isBackgroundRect(in)) {
                // Stretched over the whole output, unmapped.
                const Point16 lt = at(out, "left", "top"), rb = at(out, "right", "bottom");
                if (lt != Point16{0, 0} || rb != Point16{int16_t(p.size.cx), int16_t(p.size.cy)})
                    m.add("background is " + text(lt) + "-" + text(rb) + ", expected (0, 0)-(" +
                          std::to_string(p.size.cx) + ", " + std::to_string(p.size.cy) + ")");
                break;
            }
            corners(m, in, out);
            break;
        case Fn::Ellipse:
        case Fn::ExcludeClipRect:
        case Fn::IntersectClipRect:
            corners(m, in, out);
            break;
        case Fn::Arc:
        case Fn::Pie:
        case Fn::Chord:
            corners(m, in, out);
            m.point("start", at(in, "xStart", "yStart"), at(out, "xStart", "yStart"));
            m.point("end", at(in, "xEnd", "yEnd"), at(out, "xEnd", "yEnd"));
            break;
        case Fn::RoundRect:
            corners(m, in, out);
            // The corner ellipse turns with the picture.
            m.equal("ellipse width", out.field("width"),
                    p.quarter() ? in.field("height") : in.field("width"));
            m.equal("ellipse height", out.field("height"),
                    p.quarter() ? in.field("width") : in.field("height"));
            break;
        case Fn::ExtTextOut: {
            m.point("reference point", {in.i16(1), in.i16(0)}, {out.i16(1), out.i16(0)});
            const uint16_t options = in.u16(3);
            m.equal("options", out.u16(3), options);
            size_t rest = 4;
            if (options & 6) {
                m.point("rectangle left, top", word(in, 4), word(out, 4));
                m.point("rectangle right, bottom", word(in, 6), word(out, 6));
                rest = 8;
            }
            if (in.has(rest) && out.has(rest))
                m.bytes("text", in.params().subspan(2 * rest), out.params().subspan(2 * rest));
            break;
        }
        case Fn::TextOut: {
            // length, text padded to words, y, x; written as EXTTEXTOUT
            // (y, x, length, options 0, text).
            const size_t n = in.u16(0), textWords = (n + 1) / 2;
            m.point("reference point", {in.i16(2 + textWords), in.i16(1 + textWords)},
                    {out.i16(1), out.i16(0)});
            m.equal("length", out.u16(2), int32_t(n));
            if (in.has(1, textWords) && out.has(4, textWords))
                m.bytes("text", in.params().subspan(2, n), out.params().subspan(8, n));
            break;
        }
        case Fn::PatBlt:
            placed(m, p, in, out, "x", "y", "width", "height", true);
            break;
        case Fn::StretchDib:
        case Fn::DibStretchBlt:
            bitmapRecord(m, p, in, out, true);
            break;
        case Fn::DibBitBlt:
            bitmapRecord(m, p, in, out, false);
            break;
        case Fn::OffsetWindowOrg:
        case Fn::OffsetViewportOrg: {
            const Point16 want = p.turn(in.field("x"), in.field("y")), got = at(out, "x", "y");
            if (got != want)
                m.add("offset " + text(at(in, "x", "y")) + " is " + text(got) + ", expected " +
                      text(want));
            break;
        }
        default:
            break;
    }
    return m.str();
}

std::optional<std::vector<Rect>> regionBoxes(ByteSpan p) {
    // next in chain, object type, object count (32-bit), region size, scan
    // count, largest scan, bounding box; then the scans: count, top, bottom,
    // count / 2 pairs (left, right), count again.
    constexpr size_t kHeader = 22;
    if (p.size() < kHeader) return std::nullopt;
    const size_t scans = mf::getU16(p, 10);
    std::vector<Rect> boxes;
    size_t off = kHeader;
    for (size_t i = 0; i < scans; ++i) {
        if (!mf::fits(p.size(), off, 6)) return std::nullopt;
        const size_t count = mf::getU16(p, off);
        const size_t bytes = 6 + 2 * count + 2;
        if (count % 2 || !mf::fits(p.size(), off, bytes)) return std::nullopt;
        const int32_t top = mf::getI16(p, off + 2), bottom = mf::getI16(p, off + 4);
        for (size_t k = 0; k < count / 2; ++k) {
            const Rect b{mf::getI16(p, off + 6 + 4 * k), top, mf::getI16(p, off + 8 + 4 * k),
                         bottom};
            if (b.left < b.right && b.top < b.bottom) boxes.push_back(b);
        }
        off += bytes;
    }
    return boxes;
}

std::optional<std::vector<Rect>> mappedBoxes(const Placement& p, const std::vector<Rect>& boxes) {
    // MapPoint without its 16-bit wrap: the image of the origin plus the
    // turned unit vectors (the crop rectangle lies within 0..32767, so none
    // of these wraps).
    const Point16 o = p.map(0, 0), ux = p.turn(1, 0), uy = p.turn(0, 1);
    auto wide = [&](int64_t x, int64_t y) {
        return std::pair<int64_t, int64_t>{o.x + ux.x * x + uy.x * y, o.y + ux.y * x + uy.y * y};
    };
    std::vector<Rect> out;
    for (const Rect& b : boxes) {
        const auto [x1, y1] = wide(b.left, b.top);
        const auto [x2, y2] = wide(b.right, b.bottom);
        for (int64_t v : {x1, y1, x2, y2})
            if (v < INT16_MIN || v > INT16_MAX) return std::nullopt;
        out.push_back({int32_t(std::min(x1, x2)), int32_t(std::min(y1, y2)),
                       int32_t(std::max(x1, x2)), int32_t(std::max(y1, y2))});
    }
    return out;
}

std::string coverageMismatch(const std::vector<Rect>& expected, const std::vector<Rect>& actual) {
    std::vector<int32_t> xs, ys;
    for (const auto* set : {&expected, &actual})
        for (const Rect& b : *set) {
            xs.insert(xs.end(), {b.left, b.right});
            ys.insert(ys.end(), {b.top, b.bottom});
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto covered = [](const std::vector<Rect>& set, int32_t x, int32_t y) {
        for (const Rect& b : set)
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
        return false;
    };
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const bool want = covered(expected, xs[i], ys[j]), got = covered(actual, xs[i], ys[j]);
            if (want != got) {
                std::ostringstream os;
                os << "the cell (" << xs[i] << ", " << ys[j] << ")-(" << xs[i + 1] << ", "
                   << ys[j + 1] << ") is " << (got ? "in" : "not in") << " the output region but "
                   << (want ? "in" : "not in") << " the mapped source region";
                return os.str();
            }
        }
    return "";
}

}  // namespace qv::test
