// Lines, polygons, boxes, arcs, pixels, flood fills and regions.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <span>

#include "render/player.h"

namespace qv::render {

using mf::Fn;
using mf::RecordOf;

namespace {

// Cairo keeps coordinates in 24.8 fixed point; a hostile mapping must not
// push them past it.
constexpr double kCoordinateLimit = 4e6;

double limit(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// An ellipse (or the part of one) as a path, without a singular matrix.
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to,
                 bool whole) {
    if (rx < 1e-3 || ry < 1e-3) {
        // Flat: the ellipse is the line across it.
        cairo_move_to(cr, cx - rx, cy - ry);
        cairo_line_to(cr, cx + rx, cy + ry);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (whole) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    } else {
        // Counter-clockwise as the picture appears: decreasing angles in a
        // space whose y grows downwards.
        cairo_arc_negative(cr, 0, 0, 1, from, to);
    }
    cairo_restore(cr);
}

// Styled lines are a pixel wide, their dashes counted in pixels; a wider
// pen of a dashed style draws solid.
std::span<const double> dashesOf(const Pen& pen) {
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                        dashDotDot[] = {9, 3, 3, 3, 3, 3}, alternate[] = {1, 1};
    switch (pen.kind()) {
        case gdi::PS_DASH:
            return dash;
        case gdi::PS_DOT:
            return dot;
        case gdi::PS_DASHDOT:
            return dashDot;
        case gdi::PS_DASHDOTDOT:
            return dashDotDot;
        case gdi::PS_ALTERNATE:
            return alternate;
        default:
            return {};
    }
}

}  // namespace

std::vector<double> Player::devicePoints(const mf::Record& r, size_t firstWord, size_t count,
                                         Snap s, bool close) const {
    std::vector<double> xy;
    xy.reserve(2 * count + 2);
    for (size_t i = 0; i < count; ++i) {
        xy.push_back(snapX(r.i16(firstWord + 2 * i), s));
        xy.push_back(snapY(r.i16(firstWord + 2 * i + 1), s));
    }
    if (close && count > 0) {
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
    }
    return xy;
}

void Player::addFigure(const std::vector<double>& xy, bool close) {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            cairo_move_to(cr_, xy[i], xy[i + 1]);
        else
            cairo_line_to(cr_, xy[i], xy[i + 1]);
    }
    if (close && !xy.empty()) cairo_close_path(cr_);
}

bool Player::strokeThin(const std::vector<double>& xy) {
    if (!thinPen()) return false;
    if (!hairlinesKnown_) {
        hairlines_ = HairlineTarget::of(cr_);
        hairlinesKnown_ = true;
    }
    if (!hairlines_) return false;
    const Pen& pen = dc_.pen;
    const RopPaint paint = ropPaint(dc_.rop2, pen.color, dc_.palette.get());
    if (pen.isNull() || paint.skip) return true;
    auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    auto rgbOf = [&](const Rgb& c) { return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b); };
    HairlineTarget::Op op = HairlineTarget::Op::Copy;
    switch (paint.op) {
        case CAIRO_OPERATOR_DIFFERENCE:
            op = HairlineTarget::Op::Difference;
            break;
        case CAIRO_OPERATOR_MULTIPLY:
            op = HairlineTarget::Op::Multiply;
            break;
        case CAIRO_OPERATOR_LIGHTEN:
            op = HairlineTarget::Op::Lighten;
            break;
        default:
            break;
    }
    const std::span<const double> dashes = dashesOf(pen);
    std::optional<uint32_t> gap;
    if (!dashes.empty() && dc_.bkMode == gdi::OPAQUE)
        gap = rgbOf(colorOf(dc_.bkColor, dc_.palette.get()));
    hairlines_->polyline(xy, rgbOf(paint.color), op, dashes, gap);
    hairlines_->finish();
    return true;
}

bool Player::fillSliver(const std::vector<std::vector<double>>& figures) {
    // A figure's thickness: twice its area over its perimeter (a band of
    // width t is t thick, whatever its length and direction).
    bool any = false;
    for (const auto& xy : figures) {
        // Bands have a few corners; the outlines of letters and curves,
        // many: those fill as they are.
        const size_t n = xy.size() / 2;
        if (n == 0) continue;
        if (n > 8) return false;
        double area = 0, perimeter = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = (i + 1) % n;
            area += xy[2 * i] * xy[2 * k + 1] - xy[2 * k] * xy[2 * i + 1];
            perimeter += std::hypot(xy[2 * k] - xy[2 * i], xy[2 * k + 1] - xy[2 * i + 1]);
        }
        // `area` is twice the area: the figure is thin when area / perimeter
        // < 1. Short pieces (dots of a dotted band, strokes of small
        // letters) fill as they are: their outlines would thicken them.
        if (std::fabs(area) >= perimeter || perimeter < 24) return false;
        any = true;
    }
    if (!any) return false;
    const Pen pen = dc_.pen;
    dc_.pen = Pen{gdi::PS_SOLID, 0, dc_.brush.color};
    for (const auto& figure : figures) {
        std::vector<double> xy(figure.size());
        for (size_t i = 0; i < figure.size(); ++i) xy[i] = std::floor(figure[i]) + 0.5;
        if (xy.size() >= 2) {
            xy.push_back(xy[0]);
            xy.push_back(xy[1]);
        }
        if (!strokeThin(xy)) {
            cairo_new_path(cr_);
            addFigure(xy, false);
            stroke();
        }
    }
    dc_.pen = pen;
    return true;
}

// Device coordinates on the pixel grid: fills on whole pixels, thin strokes
// through pixel centres.
double Player::onGrid(double d, Snap s) {
    switch (s) {
        case Snap::Fill:
            return std::round(d);
        case Snap::Stroke:
            return std::floor(d) + 0.5;
        default:
            return d;
    }
}

double Player::snapX(double x, Snap s) const {
    return onGrid(limit(dc_.map.toDeviceX(x)), s);
}

double Player::snapY(double y, Snap s) const {
    return onGrid(limit(dc_.map.toDeviceY(y)), s);
}

double Player::penWidth() const {
    if (dc_.pen.width == 0) return 1;
    return std::clamp(dc_.map.lengthX(dc_.pen.width), 1.0, kCoordinateLimit);
}

bool Player::thinPen() const {
    return penWidth() < 1.5;
}

void Player::stroke() {
    const Pen& pen = dc_.pen;
    const RopPaint paint = ropPaint(dc_.rop2, pen.color, dc_.palette.get());
    if (pen.isNull() || paint.skip) {
        cairo_new_path(cr_);
        return;
    }
    cairo_save(cr_);
    const double width = penWidth();
    cairo_set_line_width(cr_, width);
    // Pens draw whole pixels, as the platform draws them (and at several
    // times the speed of smoothed edges).
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    if (thinPen()) {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    } else {
        switch (pen.style & gdi::PS_ENDCAP_MASK) {
            case gdi::PS_ENDCAP_SQUARE:
                cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
                break;
            case gdi::PS_ENDCAP_FLAT:
                cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
                break;
            default:
                cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
                break;
        }
        switch (pen.style & gdi::PS_JOIN_MASK) {
            case gdi::PS_JOIN_BEVEL:
                cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
                break;
            case gdi::PS_JOIN_MITER:
                cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
                break;
            default:
                cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
                break;
        }
    }
    const std::span<const double> style = thinPen() ? dashesOf(pen) : std::span<const double>();
    const double* dashes = style.empty() ? nullptr : style.data();
    const int count = int(style.size());
    if (dashes && dc_.bkMode == gdi::OPAQUE) {
        // The gaps take the background colour.
        setSourceColor(cr_, dc_.bkColor, dc_.palette.get());
        cairo_stroke_preserve(cr_);
    }
    if (dashes) cairo_set_dash(cr_, dashes, count, 0);
    cairo_set_operator(cr_, paint.op);
    cairo_set_source_rgb(cr_, paint.color.r, paint.color.g, paint.color.b);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void Player::fill(bool winding) {
    cairo_set_fill_rule(cr_, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    fillWithBrush(cr_, dc_, dc_.brush);
}

void Player::lineTo(double x, double y) {
    const Snap s = thinPen() ? Snap::Stroke : Snap::None;
    const std::vector<double> xy{snapX(dc_.curX, s), snapY(dc_.curY, s), snapX(x, s), snapY(y, s)};
    if (!strokeThin(xy)) {
        cairo_new_path(cr_);
        addFigure(xy, false);
        stroke();
    }
    dc_.curX = x;
    dc_.curY = y;
}

void Player::polyline(const mf::Record& r, bool closed) {
    const size_t n = r.u16(0);
    if (n == 0) return;
    if (closed && !dc_.brush.isNull() && !fillSliver({devicePoints(r, 1, n, Snap::None, false)})) {
        cairo_new_path(cr_);
        addFigure(devicePoints(r, 1, n, Snap::Fill, false), true);
        fill(dc_.polyFillMode == gdi::WINDING);
    }
    const std::vector<double> outline =
        devicePoints(r, 1, n, thinPen() ? Snap::Stroke : Snap::None, closed);
    if (strokeThin(outline)) return;
    cairo_new_path(cr_);
    addFigure(outline, closed);
    stroke();
}

void Player::polyPolygon(const mf::Record& r) {
    const mf::PolyPolygonLayout layout = mf::decodePolyPolygon(r);
    if (!layout.pointsFit) return;
    auto figures = [&](Snap s, auto&& each) {
        size_t word = layout.firstPointWord;
        for (size_t p = 0; p < layout.polygons; ++p) {
            const size_t n = layout.count(r, p);
            if (n) each(devicePoints(r, word, n, s, true));
            word += 2 * n;
        }
    };
    std::vector<std::vector<double>> unsnapped;
    figures(Snap::None, [&](std::vector<double> xy) { unsnapped.push_back(std::move(xy)); });
    if (!dc_.brush.isNull() && !fillSliver(unsnapped)) {
        cairo_new_path(cr_);
        figures(Snap::Fill, [&](const std::vector<double>& xy) { addFigure(xy, true); });
        fill(dc_.polyFillMode == gdi::WINDING);
    }
    cairo_new_path(cr_);
    bool thin = true;
    figures(thinPen() ? Snap::Stroke : Snap::None, [&](const std::vector<double>& xy) {
        if (!thin || !strokeThin(xy)) {
            thin = false;
            addFigure(xy, true);
        }
    });
    if (!thin) stroke();
    cairo_new_path(cr_);
}

void Player::boxShape(const mf::Record& r) {
    // RECTANGLE, ELLIPSE and ROUNDRECT end with bottom, right, top, left.
    const size_t at = Fn(r.function()) == Fn::RoundRect ? 2 : 0;
    RectD box{snapX(r.i16(at + 3), Snap::Fill), snapY(r.i16(at + 2), Snap::Fill),
              snapX(r.i16(at + 1), Snap::Fill), snapY(r.i16(at), Snap::Fill)};
    box = box.normalized();
    if (Fn(r.function()) == Fn::Rectangle && !dc_.brush.isNull() && dc_.pen.isNull()) {
        const double l = snapX(r.i16(3), Snap::None), t = snapY(r.i16(2), Snap::None);
        const double rr = snapX(r.i16(1), Snap::None), b = snapY(r.i16(0), Snap::None);
        if (fillSliver({{l, t, rr, t, rr, b, l, b}})) return;
    }
    if (dc_.pen.kind() == gdi::PS_INSIDEFRAME && !thinPen()) {
        // The pen stays inside the box: the figure shrinks by half its width.
        const double half = penWidth() / 2;
        box = RectD{box.left + half, box.top + half, std::max(box.left + half, box.right - half),
                    std::max(box.top + half, box.bottom - half)};
    }
    auto path = [&](double inset) {
        cairo_new_path(cr_);
        const double l = box.left + inset, t = box.top + inset;
        const double w = std::max(0.0, box.right - box.left - 2 * inset);
        const double h = std::max(0.0, box.bottom - box.top - 2 * inset);
        switch (Fn(r.function())) {
            case Fn::Rectangle:
                cairo_rectangle(cr_, l, t, w, h);
                break;
            case Fn::Ellipse:
                ellipsePath(cr_, l + w / 2, t + h / 2, w / 2, h / 2, 0, 0, true);
                break;
            default: {  // ROUNDRECT: the corners are quarters of a width x height ellipse
                const double rx = std::min(w / 2, dc_.map.lengthX(r.i16(1)) / 2);
                const double ry = std::min(h / 2, dc_.map.lengthY(r.i16(0)) / 2);
                if (rx < 1e-3 || ry < 1e-3) {
                    cairo_rectangle(cr_, l, t, w, h);
                    break;
                }
                const double pi = std::numbers::pi;
                cairo_new_sub_path(cr_);
                // Top right, bottom right, bottom left, top left.
                for (int corner = 0; corner < 4; ++corner) {
                    const double cx = corner < 2 ? l + w - rx : l + rx;
                    const double cy = corner == 0 || corner == 3 ? t + ry : t + h - ry;
                    cairo_save(cr_);
                    cairo_translate(cr_, cx, cy);
                    cairo_scale(cr_, rx, ry);
                    cairo_arc(cr_, 0, 0, 1, (corner - 1) * pi / 2, corner * pi / 2);
                    cairo_restore(cr_);
                }
                cairo_close_path(cr_);
                break;
            }
        }
    };
    if (!dc_.brush.isNull()) {
        path(0);
        fill(false);
    }
    // The outline lies on the box's outer pixels.
    if (Fn(r.function()) == Fn::Rectangle && thinPen()) {
        const double l = box.left + 0.5, t = box.top + 0.5;
        const double rr = std::max(l, box.right - 0.5), b = std::max(t, box.bottom - 0.5);
        if (strokeThin({l, t, rr, t, rr, b, l, b, l, t})) return;
    }
    path(thinPen() ? 0.5 : 0);
    stroke();
}

void Player::arcShape(const mf::Record& r) {
    const RecordOf<Fn::Arc> rec(r);  // ARC, PIE and CHORD share their fields
    const RectD box =
        RectD{snapX(rec.get("left"), Snap::None), snapY(rec.get("top"), Snap::None),
              snapX(rec.get("right"), Snap::None), snapY(rec.get("bottom"), Snap::None)}
            .normalized();
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
    auto angle = [&](double x, double y) {
        const double dx = snapX(x, Snap::None) - cx, dy = snapY(y, Snap::None) - cy;
        return std::atan2(ry > 0 ? dy / ry : dy, rx > 0 ? dx / rx : dx);
    };
    const double from = angle(rec.get("xStart"), rec.get("yStart"));
    double to = angle(rec.get("xEnd"), rec.get("yEnd"));
    if (to >= from) to -= 2 * std::numbers::pi;  // counter-clockwise: decreasing
    const Fn fn = Fn(r.function());
    auto path = [&] {
        cairo_new_path(cr_);
        if (fn == Fn::Pie) cairo_move_to(cr_, cx, cy);
        ellipsePath(cr_, cx, cy, rx, ry, from, to, false);
        if (fn != Fn::Arc) cairo_close_path(cr_);
    };
    if (fn != Fn::Arc && !dc_.brush.isNull()) {
        path();
        fill(false);
    }
    path();
    stroke();
}

void Player::setPixel(double x, double y, uint32_t color) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, std::floor(limit(dc_.map.toDeviceX(x))),
                    std::floor(limit(dc_.map.toDeviceY(y))), 1, 1);
    setSourceColor(cr_, color, dc_.palette.get());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Player::paintRegion(const Region& region, const Brush& brush) {
    cairo_new_path(cr_);
    region.addToPath(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    fillWithBrush(cr_, dc_, brush);
    cairo_new_path(cr_);
}

// Flood fills read what is drawn already: only an image surface has that.
// The fill spreads over pixels of the frame inside the clip, from the seed:
// FLOODFILL up to the border colour, FLOODFILLSURFACE across the colour.
void Player::floodFill(double x, double y, uint32_t color, bool surface) {
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const bool plainImage = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                            (cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 ||
                             cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24) &&
                            m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 &&
                            m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0);
    if (!plainImage || dc_.brush.isNull()) {
        if (!plainImage) ++stats_.unsupported;
        return;
    }
    cairo_surface_flush(target);
    const int sw = cairo_image_surface_get_width(target),
              sh = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    const int ox = int(m.x0), oy = int(m.y0);
    // The area the fill may reach: the frame within the surface.
    const int fw = int(std::min<double>(width_, sw - ox)),
              fh = int(std::min<double>(height_, sh - oy));
    if (fw <= 0 || fh <= 0 || ox < 0 || oy < 0) return;
    auto inClip = [&](int px, int py) {
        if (!dc_.clip) return true;
        for (const RectD& c : dc_.clip->rects())
            if (px + 0.5 >= c.left && px + 0.5 < c.right && py + 0.5 >= c.top &&
                py + 0.5 < c.bottom)
                return true;
        return false;
    };
    const Rgb want = colorOf(color, dc_.palette.get());
    const uint32_t wantRgb = (uint32_t(std::lround(want.r * 255)) << 16) |
                             (uint32_t(std::lround(want.g * 255)) << 8) |
                             uint32_t(std::lround(want.b * 255));
    auto rgbAt = [&](int px, int py) {
        const uint32_t v = *reinterpret_cast<const uint32_t*>(
            data + size_t(py + oy) * size_t(stride) + size_t(px + ox) * 4);
        return v & 0xFFFFFF;
    };
    auto fillable = [&](int px, int py) {
        const bool same = rgbAt(px, py) == wantRgb;
        return (surface ? same : !same) && inClip(px, py);
    };
    const int sx = int(std::floor(dc_.map.toDeviceX(x))),
              sy = int(std::floor(dc_.map.toDeviceY(y)));
    if (sx < 0 || sy < 0 || sx >= fw || sy >= fh || !fillable(sx, sy)) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, fw, fh);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_surface_flush(mask);
    unsigned char* bits = cairo_image_surface_get_data(mask);
    const int mstride = cairo_image_surface_get_stride(mask);
    std::deque<std::pair<int, int>> todo{{sx, sy}};
    while (!todo.empty()) {
        auto [px, py] = todo.front();
        todo.pop_front();
        if (bits[py * mstride + px] || !fillable(px, py)) continue;
        int left = px, right = px;
        while (left > 0 && !bits[py * mstride + left - 1] && fillable(left - 1, py)) --left;
        while (right + 1 < fw && !bits[py * mstride + right + 1] && fillable(right + 1, py))
            ++right;
        for (int i = left; i <= right; ++i) {
            bits[py * mstride + i] = 0xFF;
            if (py > 0 && !bits[(py - 1) * mstride + i]) todo.emplace_back(i, py - 1);
            if (py + 1 < fh && !bits[(py + 1) * mstride + i]) todo.emplace_back(i, py + 1);
        }
    }
    cairo_surface_mark_dirty(mask);
    const RopPaint paint = ropPaint(dc_.rop2, dc_.brush.color, dc_.palette.get());
    if (!paint.skip) {
        cairo_save(cr_);
        cairo_set_operator(cr_, paint.op);
        cairo_set_source_rgb(cr_, paint.color.r, paint.color.g, paint.color.b);
        cairo_mask_surface(cr_, mask, 0, 0);
        cairo_restore(cr_);
    }
    cairo_surface_destroy(mask);
}

}  // namespace qv::render
