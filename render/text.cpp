// Text records in device space.
//
// The text is laid out by Pango at a fixed em size (kLayoutEm) and drawn
// scaled to the font's real size, so that the font map keeps one font per
// face however many sizes a picture uses; with hinting off the layout scales
// exactly. Each character cluster's advance is then set to what the record
// asks for (its advances, or the natural advance plus character extra and
// justification), and the line is drawn in a frame turned by the escapement
// whose origin is the left end of the baseline.
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/metafile/record_tails.h"
#include "render/font_map.h"
#include "render/text_codec.h"

namespace qv::render {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The em size, in pixels, lines are laid out at before being scaled.
constexpr double kLayoutEm = 128;
// Layouts smaller than this cannot be shaped meaningfully.
constexpr double kMinLayoutEm = 1.0 / 16;
// Text with a smaller em (device pixels) leaves no ink; none is drawn.
constexpr double kMinVisibleEm = 0.05;
// Text with a larger em is filled as outlines instead of through the glyph
// cache (whose images would be as large as the glyphs).
constexpr double kOutlineEm = 256;
// The largest em drawn, either way; a font asking for more is drawn at this
// size. (The font engine refuses sizes of 65536 pixels and more.)
constexpr double kMaxEm = 16384;
// lfWidth stretches at most this much either way.
constexpr double kMaxStretch = 100;
// Layout coordinates stay well inside Pango's 32-bit units.
constexpr double kMaxLayoutUnits = double(1 << 30);

// What a text record asks for.
struct TextRecord {
    int16_t x = 0, y = 0;
    std::string_view bytes;
    uint16_t options = 0;
    std::optional<RectD> rect;      // logical
    std::vector<int16_t> advances;  // logical, one per byte; empty without them
};

std::optional<TextRecord> readRecord(const mf::Record& r) {
    TextRecord t;
    if (r.function() == uint16_t(mf::Fn::TextOut)) {
        const mf::TextOutLayout l = mf::decodeTextOut(r);
        if (!l.fits) return std::nullopt;
        t.x = l.x(r);
        t.y = l.y(r);
        t.bytes = l.text(r);
        return t;
    }
    if (r.function() == uint16_t(mf::Fn::ExtTextOut)) {
        const mf::ExtTextOutLayout l = mf::decodeExtTextOut(r);
        if (!l.hasFixed || !l.textFits) return std::nullopt;
        using F = mf::RecordOf<mf::Fn::ExtTextOut>;
        const F e(r);
        t.x = int16_t(e.get("x"));
        t.y = int16_t(e.get("y"));
        t.options = l.options;
        t.bytes = l.text(r);
        if (l.hasRect) {
            t.rect = RectD{double(r.i16(l.rectWord)), double(r.i16(l.rectWord + 1)),
                           double(r.i16(l.rectWord + 2)), double(r.i16(l.rectWord + 3))};
        }
        if (l.hasAdvances) {
            t.advances.reserve(l.length);
            for (size_t i = 0; i < l.length; ++i) t.advances.push_back(r.i16(l.advancesWord + i));
        }
        return t;
    }
    return std::nullopt;
}

// Device to logical (the inverse of Mapping::toDeviceX/Y), for the current
// position.
double toLogicalX(const Mapping& m, double x) {
    const double mode = m.modeScaleX();
    if (m.outScaleX == 0 || mode == 0) return m.winOrgX;
    return ((x - m.outOrgX) / m.outScaleX - m.vpOrgX) / mode + m.winOrgX;
}
double toLogicalY(const Mapping& m, double y) {
    const double mode = m.modeScaleY();
    if (m.outScaleY == 0 || mode == 0) return m.winOrgY;
    return ((y - m.outOrgY) / m.outScaleY - m.vpOrgY) / mode + m.winOrgY;
}

// The font at its device size.
struct SizedFont {
    const MatchedFont* font = nullptr;
    double em = 0;       // device pixels
    double ascent = 0;   // device pixels above the baseline
    double descent = 0;  // below it
    double stretch = 1;  // horizontal scale asked for by lfWidth
};

SizedFont sizeFont(const DcState& dc, const MatchedFont& font) {
    const mf::LogFont& lf = dc.font.logFont;
    SizedFont s;
    s.font = &font;
    const double cellPerEm = std::max(font.ascent + font.descent, 1e-3);
    if (lf.height < 0) {
        s.em = dc.map.lengthY(-double(lf.height));
    } else if (lf.height > 0) {
        s.em = dc.map.lengthY(double(lf.height)) / cellPerEm;  // cell height
    } else {
        // The default: 12 points on the picture's device.
        s.em = std::fabs(dc.map.pixelsPerInch * 12 / 72 * dc.map.outScaleY);
    }
    if (!std::isfinite(s.em) || s.em < 0) s.em = 0;
    s.em = std::min(s.em, kMaxEm);
    s.ascent = s.em * font.ascent;
    s.descent = s.em * font.descent;
    if (lf.width != 0 && s.em > 0) {
        const double average = dc.map.lengthX(std::fabs(double(lf.width)));
        const double natural = s.em * font.aveCharWidth;
        if (natural > 0 && std::isfinite(average))
            s.stretch = std::clamp(average / natural, 1 / kMaxStretch,
                                   std::max(1.0, std::min(kMaxStretch, kMaxEm / s.em)));
    }
    return s;
}

TextEncoding encodingFor(const mf::LogFont& lf, const MatchedFont& font) {
    if (font.symbolFont && (lf.charSet == charset::SYMBOL || lf.charSet == charset::DEFAULT))
        return TextEncoding::SymbolFont;
    if (lf.charSet == charset::SYMBOL && font.privateArea) return TextEncoding::PrivateArea;
    return TextEncoding::CodePage;
}

// The advance each character should have, in device pixels along the
// baseline: `absolute` ones replace the font's, otherwise `extra` is added to
// the font's.
struct Advances {
    bool absolute = false;
    std::vector<double> perChar;
    double absoluteSum = 0;
};

Advances advancesFor(const DcState& dc, const TextRecord& t, const DecodedText& text,
                     double lengthScale) {
    Advances a;
    a.perChar.assign(text.chars.size(), 0);
    if (!t.advances.empty()) {
        a.absolute = true;
        for (size_t i = 0; i < text.chars.size(); ++i) {
            const DecodedText::Char& c = text.chars[i];
            double sum = 0;
            for (uint32_t b = c.firstByte; b < c.firstByte + c.byteCount && b < t.advances.size();
                 ++b)
                sum += t.advances[b];
            a.perChar[i] = sum * lengthScale;
            a.absoluteSum += a.perChar[i];
        }
        return a;
    }
    const double charExtra = dc.charExtra * lengthScale;
    const double breakExtra =
        dc.breakCount > 0 ? double(dc.breakExtra) / dc.breakCount * lengthScale : 0;
    for (size_t i = 0; i < text.chars.size(); ++i)
        a.perChar[i] = charExtra + (text.chars[i].code == ' ' ? breakExtra : 0);
    return a;
}

// A laid-out line whose glyph advances are those asked for.
struct Line {
    PangoLayoutLine* line = nullptr;
    double layoutEm = 0;  // the em the layout was made at
    double width = 0;     // device pixels along the baseline
};

std::optional<Line> layLine(const SizedFont& f, const mf::LogFont& lf, const DecodedText& text,
                            const Advances& adv, bool antialias) {
    Line out;
    // Keep every layout coordinate in range: the line's natural width (a few
    // ems per character at most) and the advances asked for.
    double sumAbs = 0;
    for (double d : adv.perChar) sumAbs += std::fabs(d);
    const double perDevice = f.em * f.stretch;  // device pixels per layout em
    double layoutEm =
        std::min(kLayoutEm, kMaxLayoutUnits / (8.0 * PANGO_SCALE * double(text.chars.size() + 1)));
    if (sumAbs > 0 && perDevice > 0)
        layoutEm = std::min(layoutEm, kMaxLayoutUnits * perDevice / (2.0 * PANGO_SCALE * sumAbs));
    if (!(layoutEm >= kMinLayoutEm) || !(f.em > 0)) return std::nullopt;
    out.layoutEm = layoutEm;
    // Device pixels to layout units along the baseline.
    const double toUnits = layoutEm / (f.em * f.stretch) * PANGO_SCALE;

    PangoLayout* layout = sharedLayout(antialias);
    PangoFontDescription* d = pango_font_description_copy(f.font->description);
    pango_font_description_set_absolute_size(d, layoutEm * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);

    PangoAttrList* attrs = pango_attr_list_new();
    // The platform neither kerns nor joins letters into ligatures.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern=0,liga=0,clig=0"));
    if (lf.underline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (lf.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.utf8.data(), int(text.utf8.size()));

    PangoLayoutLine* line = pango_layout_get_line(layout, 0);
    if (!line) return std::nullopt;
    const char* layoutText = pango_layout_get_text(layout);

    // Which character each UTF-8 byte belongs to.
    std::vector<uint32_t> charAt(text.utf8.size() + 1, uint32_t(text.chars.size()));
    for (size_t i = 0; i < text.chars.size(); ++i) {
        const size_t end =
            i + 1 < text.chars.size() ? text.chars[i + 1].utf8Offset : text.utf8.size();
        for (size_t b = text.chars[i].utf8Offset; b < end; ++b) charAt[b] = uint32_t(i);
    }

    int64_t total = 0;
    for (GSList* l = line->runs; l; l = l->next) {
        auto* run = static_cast<PangoGlyphItem*>(l->data);
        PangoGlyphString* glyphs = run->glyphs;
        PangoGlyphItemIter it;
        for (gboolean have = pango_glyph_item_iter_init_start(&it, run, layoutText); have;
             have = pango_glyph_item_iter_next_cluster(&it)) {
            // The cluster's glyphs, and the one at its right end.
            const int lo = it.start_glyph < it.end_glyph ? it.start_glyph : it.end_glyph + 1;
            const int hi = it.start_glyph < it.end_glyph ? it.end_glyph - 1 : it.start_glyph;
            if (lo > hi || lo < 0 || hi >= glyphs->num_glyphs) continue;
            int64_t natural = 0;
            for (int g = lo; g <= hi; ++g) natural += glyphs->glyphs[g].geometry.width;
            double wanted = 0;  // device pixels
            for (int b = it.start_index; b < it.end_index; ++b) {
                if (size_t(b) >= text.utf8.size()) break;
                const uint32_t c = charAt[b];
                // Count each character once, at its first byte.
                if (c < text.chars.size() && text.chars[c].utf8Offset == uint32_t(b))
                    wanted += adv.perChar[c];
            }
            const double limit = kMaxLayoutUnits / 4;
            const double units = std::clamp(wanted * toUnits, -limit, limit);
            const int64_t target =
                std::clamp<int64_t>((adv.absolute ? 0 : natural) + std::llround(units),
                                    -int64_t(limit), int64_t(limit));
            PangoGlyphGeometry& g = glyphs->glyphs[hi].geometry;
            g.width = int(
                std::clamp<int64_t>(g.width + (target - natural), INT32_MIN / 4, INT32_MAX / 4));
            total += target;
        }
    }
    out.line = line;
    out.width = adv.absolute ? adv.absoluteSum : double(total) / toUnits;
    return out;
}

}  // namespace

bool drawTextRecord(cairo_t* cr, DcState& dc, const mf::Record& r) {
    const std::optional<TextRecord> t = readRecord(r);
    if (!t) return false;
    const Mapping& map = dc.map;
    const mf::LogFont& lf = dc.font.logFont;
    const Palette* palette = dc.palette.get();

    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (t->rect && (t->options & (gdi::ETO_OPAQUE | gdi::ETO_CLIPPED))) {
        const RectD box = RectD{map.toDeviceX(t->rect->left), map.toDeviceY(t->rect->top),
                                map.toDeviceX(t->rect->right), map.toDeviceY(t->rect->bottom)}
                              .normalized();
        cairo_new_path(cr);
        cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
        if (t->options & gdi::ETO_OPAQUE) {
            setSourceColor(cr, dc.bkColor, palette);
            cairo_fill_preserve(cr);
        }
        if (t->options & gdi::ETO_CLIPPED)
            cairo_clip(cr);
        else
            cairo_new_path(cr);
    }

    const bool updateCp = (dc.textAlign & gdi::TA_UPDATECP) != 0;
    const double refX = map.toDeviceX(updateCp ? dc.curX : t->x);
    const double refY = map.toDeviceY(updateCp ? dc.curY : t->y);

    // The escapement turns counter-clockwise in the logical space's own
    // orientation: on the device when the mapping keeps the axes' handedness
    // (y down), the other way round when it flips one of them.
    const double theta = lf.escapement / 10.0 * kPi / 180;
    const double phi = map.scaleX() * map.scaleY() < 0 ? -theta : theta;
    const double ux = std::cos(phi), uy = -std::sin(phi);  // along the baseline
    const double vx = std::sin(phi), vy = std::cos(phi);   // down from it
    // A logical length along the baseline, in device pixels.
    const double lengthScale =
        std::hypot(map.scaleX() * std::cos(theta), map.scaleY() * std::sin(theta));

    std::unique_lock<std::mutex> lock(fontLock());
    const MatchedFont& font = matchFont(lf);
    const SizedFont sized = sizeFont(dc, font);
    const DecodedText text = decodeText(t->bytes, lf.charSet, encodingFor(lf, font));
    const Advances adv = advancesFor(dc, *t, text, lengthScale);
    const bool antialias = cairo_get_antialias(cr) != CAIRO_ANTIALIAS_NONE;
    std::optional<Line> line;
    if (!text.chars.empty()) line = layLine(sized, lf, text, adv, antialias);
    // Without a line (no text, or a size that cannot be laid out) the width
    // is what the advances and the font's average width make.
    double width = line ? line->width : adv.absoluteSum;
    if (!line && !adv.absolute) {
        width = double(text.chars.size()) * font.aveCharWidth * sized.em * sized.stretch;
        for (double d : adv.perChar) width += d;
    }

    // The left end of the baseline.
    double ox = refX, oy = refY;
    double along = 0;
    switch (dc.textAlign & gdi::TA_HORIZONTAL_MASK) {
        case gdi::TA_CENTER:
            along = -width / 2;
            break;
        case gdi::TA_RIGHT:
            along = -width;
            break;
        default:
            break;
    }
    double down = 0;
    switch (dc.textAlign & gdi::TA_VERTICAL_MASK) {
        case gdi::TA_BASELINE:
            break;
        case gdi::TA_BOTTOM:
            down = -sized.descent;
            break;
        default:
            down = sized.ascent;
            break;  // TA_TOP
    }
    ox += along * ux + down * vx;
    oy += along * uy + down * vy;

    if (!text.chars.empty()) {
        cairo_translate(cr, ox, oy);
        cairo_rotate(cr, -phi);
        if (dc.bkMode == gdi::OPAQUE) {
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, -sized.ascent, width, sized.ascent + sized.descent);
            setSourceColor(cr, dc.bkColor, palette);
            cairo_fill(cr);
        }
        if (line && sized.em >= kMinVisibleEm) {
            const double k = sized.em / line->layoutEm;
            cairo_scale(cr, k * sized.stretch, k);
            cairo_new_path(cr);
            cairo_move_to(cr, 0, 0);
            setSourceColor(cr, dc.textColor, palette);
            if (sized.em > kOutlineEm) {
                pango_cairo_layout_line_path(cr, line->line);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                cairo_fill(cr);
            } else {
                pango_cairo_show_layout_line(cr, line->line);
            }
        }
    }
    lock.unlock();
    cairo_restore(cr);

    if (updateCp) {
        // The current position moves past the text: to its right end when
        // the text starts there, to its left end when it ends there.
        const int horizontal = dc.textAlign & gdi::TA_HORIZONTAL_MASK;
        double nx = refX, ny = refY;
        if (horizontal == gdi::TA_LEFT) {
            nx += width * ux;
            ny += width * uy;
        } else if (horizontal == gdi::TA_RIGHT) {
            nx -= width * ux;
            ny -= width * uy;
        }
        dc.curX = toLogicalX(map, nx);
        dc.curY = toLogicalY(map, ny);
    }
    return true;
}

}  // namespace qv::render
