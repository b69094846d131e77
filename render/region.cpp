#include "render/region.h"

#include <algorithm>

namespace qv::render {

RectD RectD::normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

namespace {

RectD intersection(const RectD& a, const RectD& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The parts of `a` outside `b`: up to four rectangles (above, below, left,
// right of the overlap).
void pushDifference(const RectD& a, const RectD& b, std::vector<RectD>& out) {
    const RectD o = intersection(a, b);
    if (o.empty()) {
        out.push_back(a);
        return;
    }
    if (a.top < o.top) out.push_back({a.left, a.top, a.right, o.top});
    if (o.bottom < a.bottom) out.push_back({a.left, o.bottom, a.right, a.bottom});
    if (a.left < o.left) out.push_back({a.left, o.top, o.left, o.bottom});
    if (o.right < a.right) out.push_back({o.right, o.top, a.right, o.bottom});
}

}  // namespace

Region::Region(const RectD& r) {
    const RectD n = r.normalized();
    if (!n.empty()) rects_.push_back(n);
}

Region Region::fromSeparate(std::vector<RectD> rects) {
    Region r;
    r.rects_ = std::move(rects);
    r.limit();
    return r;
}

RectD Region::bounds() const {
    if (rects_.empty()) return {};
    RectD b = rects_.front();
    for (const RectD& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

void Region::intersect(const RectD& r) {
    const RectD n = r.normalized();
    std::vector<RectD> out;
    for (const RectD& a : rects_) {
        const RectD o = intersection(a, n);
        if (!o.empty()) out.push_back(o);
    }
    rects_ = std::move(out);
}

void Region::intersect(const Region& other) {
    std::vector<RectD> out;
    for (const RectD& a : rects_)
        for (const RectD& b : other.rects_) {
            const RectD o = intersection(a, b);
            if (!o.empty()) out.push_back(o);
            if (out.size() > kMaxRects) break;
        }
    rects_ = std::move(out);
    limit();
}

void Region::subtract(const RectD& r) {
    const RectD n = r.normalized();
    if (n.empty()) return;
    std::vector<RectD> out;
    for (const RectD& a : rects_) pushDifference(a, n, out);
    rects_ = std::move(out);
    limit();
}

void Region::unite(const Region& other) {
    // Each rectangle of the other region, less what this one covers already.
    for (const RectD& b : other.rects_) {
        std::vector<RectD> pieces{b};
        for (const RectD& a : rects_) {
            std::vector<RectD> next;
            for (const RectD& p : pieces) pushDifference(p, a, next);
            pieces = std::move(next);
            if (pieces.empty() || pieces.size() > kMaxRects) break;
        }
        rects_.insert(rects_.end(), pieces.begin(), pieces.end());
        if (rects_.size() > kMaxRects) break;
    }
    limit();
}

void Region::exclusiveOr(const Region& other) {
    Region onlyOther = other;
    for (const RectD& a : rects_) onlyOther.subtract(a);
    for (const RectD& b : other.rects_) subtract(b);
    rects_.insert(rects_.end(), onlyOther.rects_.begin(), onlyOther.rects_.end());
    limit();
}

void Region::offset(double dx, double dy) {
    for (RectD& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

void Region::addToPath(cairo_t* cr) const {
    for (const RectD& r : rects_)
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void Region::limit() {
    if (rects_.size() <= kMaxRects) return;
    const RectD b = bounds();
    rects_.assign(1, b);
}

}  // namespace qv::render
