#include "render/hairline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::render {

namespace {

bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9;
}

// Pixels a device coordinate lies in; far-off coordinates stay far off, and
// small enough that the walk's products of two fit in 64 bits.
int64_t pixelOf(double v) {
    if (!std::isfinite(v)) return 0;
    constexpr double kFar = double(int64_t(1) << 28);
    return int64_t(std::floor(std::clamp(v, -kFar, kFar)));
}

uint32_t blend(uint32_t dst, uint32_t src, HairlineTarget::Op op) {
    if (op == HairlineTarget::Op::Copy) return 0xFF000000u | src;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((dst >> shift) & 0xFF), s = int((src >> shift) & 0xFF);
        int v = 0;
        switch (op) {
            case HairlineTarget::Op::Difference:
                v = std::abs(d - s);
                break;
            case HairlineTarget::Op::Multiply:
                v = (d * s + 127) / 255;
                break;
            default:
                v = std::max(d, s);
                break;
        }
        out |= uint32_t(v) << shift;
    }
    return out;
}

}  // namespace

std::optional<HairlineTarget> HairlineTarget::of(cairo_t* cr) {
    cairo_surface_t* surface = cairo_get_target(cr);
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !whole(m.x0) || !whole(m.y0))
        return std::nullopt;
    double deviceX = 0, deviceY = 0;
    cairo_surface_get_device_offset(surface, &deviceX, &deviceY);
    if (!whole(deviceX) || !whole(deviceY)) return std::nullopt;

    HairlineTarget t;
    t.surface_ = surface;
    t.offsetX_ = int(m.x0 + deviceX);
    t.offsetY_ = int(m.y0 + deviceY);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);

    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool rectangles = list->status == CAIRO_STATUS_SUCCESS;
    if (rectangles) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            if (!whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) {
                cairo_rectangle_list_destroy(list);
                return std::nullopt;
            }
            Box b{int(r.x) + t.offsetX_, int(r.y) + t.offsetY_, int(r.x + r.width) + t.offsetX_,
                  int(r.y + r.height) + t.offsetY_};
            b.left = std::max(b.left, 0);
            b.top = std::max(b.top, 0);
            b.right = std::min(b.right, width);
            b.bottom = std::min(b.bottom, height);
            if (b.left < b.right && b.top < b.bottom) t.clip_.push_back(b);
        }
    }
    cairo_rectangle_list_destroy(list);
    if (!rectangles) return std::nullopt;
    if (!t.clip_.empty()) {
        t.bounds_ = t.clip_.front();
        for (const Box& b : t.clip_) {
            t.bounds_.left = std::min(t.bounds_.left, b.left);
            t.bounds_.top = std::min(t.bounds_.top, b.top);
            t.bounds_.right = std::max(t.bounds_.right, b.right);
            t.bounds_.bottom = std::max(t.bounds_.bottom, b.bottom);
        }
    }
    t.stride_ = cairo_image_surface_get_stride(surface);
    return t;
}

void HairlineTarget::polyline(std::span<const double> xy, uint32_t rgb, Op op,
                              std::span<const double> dashes, std::optional<uint32_t> gapRgb) {
    if (clip_.empty() || xy.size() < 4) return;
    if (!data_) {
        cairo_surface_flush(surface_);
        data_ = cairo_image_surface_get_data(surface_);
        if (!data_) return;
    }
    rgb_ = rgb;
    op_ = op;
    dashes_ = dashes;
    gap_ = gapRgb;
    period_ = 0;
    for (double d : dashes) period_ += d;
    if (period_ <= 0) dashes_ = {};
    styleStep_ = 0;
    for (size_t i = 0; i + 3 < xy.size(); i += 2)
        segment(pixelOf(xy[i]) + offsetX_, pixelOf(xy[i + 1]) + offsetY_,
                pixelOf(xy[i + 2]) + offsetX_, pixelOf(xy[i + 3]) + offsetY_, false);
}

// From (x0, y0) up to, not including, (x1, y1): one pixel per step along the
// longer axis, the other axis rounded. Only the steps inside the clip's
// bounds are walked, so a line far outside costs nothing.
void HairlineTarget::segment(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool withLast) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    const int64_t steps = withLast ? n + 1 : n;
    if (steps == 0) return;
    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t minorSign = minorDelta < 0 ? -1 : 1;
    const int64_t a = std::llabs(minorDelta);

    // Steps whose major coordinate lies inside the bounds.
    const int64_t lo = xMajor ? bounds_.left : bounds_.top;
    const int64_t hi = (xMajor ? bounds_.right : bounds_.bottom) - 1;
    int64_t kFirst = 0, kLast = steps - 1;
    if (majorSign > 0) {
        kFirst = std::max(kFirst, lo - majorStart);
        kLast = std::min(kLast, hi - majorStart);
    } else {
        kFirst = std::max(kFirst, majorStart - hi);
        kLast = std::min(kLast, majorStart - lo);
    }
    // And whose minor coordinate does: the minor offset grows with k, so the
    // range follows from its ends (a step of slack either side).
    if (a > 0 && n > 0) {
        const int64_t mlo = xMajor ? bounds_.top : bounds_.left;
        const int64_t mhi = (xMajor ? bounds_.bottom : bounds_.right) - 1;
        // offset(k) = floor((2 k a + n) / 2n); it reaches `o` from k = (2 o n - n) / 2a on.
        auto firstStepAt = [&](int64_t o) {  // smallest k with offset(k) >= o, for o >= 1
            const int64_t num = (2 * o - 1) * n;
            return int64_t((num + 2 * a - 1) / (2 * a));
        };
        const int64_t needLo = minorSign > 0 ? mlo - minorStart : minorStart - mhi;
        const int64_t needHi = minorSign > 0 ? mhi - minorStart : minorStart - mlo;
        if (needHi < 0) return;
        if (needLo > 0) kFirst = std::max(kFirst, firstStepAt(needLo) - 1);
        kLast = std::min(kLast, firstStepAt(needHi + 1));
    }
    if (kFirst > kLast) {
        styleStep_ += steps;
        return;
    }
    // Walk with the rounding error kept in integers.
    const int64_t twoN = 2 * n;
    const int64_t num = 2 * kFirst * a + n;  // offset = num / 2n
    int64_t offset = n > 0 ? int64_t(num / twoN) : 0;
    int64_t rem = n > 0 ? int64_t(num % twoN) : 0;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const int64_t major = majorStart + majorSign * k;
        const int64_t minor = minorStart + minorSign * offset;
        plot(xMajor ? major : minor, xMajor ? minor : major, styleStep_ + k);
        rem += 2 * a;
        while (n > 0 && rem >= twoN) {
            rem -= twoN;
            ++offset;
        }
    }
    styleStep_ += steps;
}

void HairlineTarget::plot(int64_t x, int64_t y, int64_t step) {
    if (x < bounds_.left || x >= bounds_.right || y < bounds_.top || y >= bounds_.bottom) return;
    if (clip_.size() > 1) {
        bool inside = false;
        for (const Box& b : clip_)
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
                inside = true;
                break;
            }
        if (!inside) return;
    }
    uint32_t color = rgb_;
    if (!dashes_.empty()) {
        double pos = std::fmod(double(step), period_);
        bool on = true;
        for (double d : dashes_) {
            if (pos < d) break;
            pos -= d;
            on = !on;
        }
        if (!on) {
            if (!gap_) return;
            color = *gap_;
        }
    }
    uint32_t* p = reinterpret_cast<uint32_t*>(data_ + y * stride_ + x * 4);
    *p = blend(*p, color, op_);
    if (!dirty_) {
        touched_ = Box{int(x), int(y), int(x) + 1, int(y) + 1};
        dirty_ = true;
    } else {
        touched_.left = std::min(touched_.left, int(x));
        touched_.top = std::min(touched_.top, int(y));
        touched_.right = std::max(touched_.right, int(x) + 1);
        touched_.bottom = std::max(touched_.bottom, int(y) + 1);
    }
}

void HairlineTarget::finish() {
    if (dirty_)
        cairo_surface_mark_dirty_rectangle(surface_, touched_.left, touched_.top,
                                           touched_.right - touched_.left,
                                           touched_.bottom - touched_.top);
    dirty_ = false;
    data_ = nullptr;
}

}  // namespace qv::render
