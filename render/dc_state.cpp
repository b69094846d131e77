#include "render/dc_state.h"

#include <algorithm>
#include <cmath>

#include "render/picture.h"

namespace qv::render {

cairo_surface_t* Image::surface() const {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels.data())), CAIRO_FORMAT_ARGB32,
        width, height, width * 4);
}

// --- Mapping ---------------------------------------------------------------

// The fixed modes count y upwards.
double Mapping::modeScaleX() const {
    if (mapMode == gdi::MM_TEXT) return 1;
    if (const double upi = fixedModeUnitsPerInch(mapMode); upi > 0) return pixelsPerInch / upi;
    return winExtX != 0 ? vpExtX / winExtX : 1;
}

double Mapping::modeScaleY() const {
    if (mapMode == gdi::MM_TEXT) return 1;
    if (const double upi = fixedModeUnitsPerInch(mapMode); upi > 0) return -pixelsPerInch / upi;
    return winExtY != 0 ? vpExtY / winExtY : 1;
}

double Mapping::lengthX(double l) const {
    return std::fabs(l * scaleX());
}

double Mapping::lengthY(double l) const {
    return std::fabs(l * scaleY());
}

void Mapping::setMapMode(uint16_t mode) {
    if (mode < gdi::MM_TEXT || mode > gdi::MM_ANISOTROPIC) return;
    const bool wasScalable = mapMode == gdi::MM_ISOTROPIC || mapMode == gdi::MM_ANISOTROPIC;
    mapMode = mode;
    if (mode == gdi::MM_ISOTROPIC) {
        if (!wasScalable) {
            // The platform starts an isotropic mapping from the current
            // fixed mode's extents; the picture sets its own right after.
            winExtX = winExtY = 1;
            vpExtX = vpExtY = 1;
        }
        fixIsotropic();
    }
}

void Mapping::setWindowExt(double x, double y) {
    if (mapMode != gdi::MM_ISOTROPIC && mapMode != gdi::MM_ANISOTROPIC) return;
    if (x == 0 || y == 0) return;
    winExtX = x;
    winExtY = y;
    if (mapMode == gdi::MM_ISOTROPIC) fixIsotropic();
}

void Mapping::setViewportExt(double x, double y) {
    if (mapMode != gdi::MM_ISOTROPIC && mapMode != gdi::MM_ANISOTROPIC) return;
    if (x == 0 || y == 0) return;
    vpExtX = x;
    vpExtY = y;
    if (mapMode == gdi::MM_ISOTROPIC) fixIsotropic();
}

void Mapping::fixIsotropic() {
    if (winExtX == 0 || winExtY == 0) return;
    const double sx = std::fabs(vpExtX / winExtX);
    const double sy = std::fabs(vpExtY / winExtY);
    if (sx > sy)
        vpExtX = std::copysign(std::fabs(winExtX) * sy, vpExtX);
    else if (sy > sx)
        vpExtY = std::copysign(std::fabs(winExtY) * sx, vpExtY);
}

// --- Colours ---------------------------------------------------------------

Rgb colorOf(uint32_t colorref, const Palette* palette) {
    if ((colorref >> 24) == 0x01) {  // PALETTEINDEX
        const size_t index = colorref & 0xFFFF;
        if (!palette || index >= palette->entries.size()) return {};
        colorref = palette->entries[index] & 0xFFFFFF;
    }
    return {(colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0,
            ((colorref >> 16) & 0xFF) / 255.0};
}

void setSourceColor(cairo_t* cr, uint32_t colorref, const Palette* palette) {
    const Rgb c = colorOf(colorref, palette);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// --- Clip ------------------------------------------------------------------

void applyClip(cairo_t* cr, const DcState& dc, double frameWidth, double frameHeight) {
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, frameWidth, frameHeight);
    cairo_clip(cr);
    if (dc.clip) {
        dc.clip->addToPath(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);  // an empty path clips everything away
    }
}

// --- Brushes ---------------------------------------------------------------

namespace {

// Hatches are 8 by 8 device pixels, from the device origin.
cairo_pattern_t* hatchPattern(uint16_t hatch) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
                case gdi::HS_HORIZONTAL:
                    on = y == 7;
                    break;
                case gdi::HS_VERTICAL:
                    on = x == 7;
                    break;
                case gdi::HS_FDIAGONAL:
                    on = x == y;
                    break;
                case gdi::HS_BDIAGONAL:
                    on = x == 7 - y;
                    break;
                case gdi::HS_CROSS:
                    on = x == 7 || y == 7;
                    break;
                case gdi::HS_DIAGCROSS:
                    on = x == y || x == 7 - y;
                    break;
                default:
                    on = true;
                    break;
            }
            data[y * stride + x] = on ? 0xFF : 0;
        }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

}  // namespace

RopPaint ropPaint(uint16_t rop2, uint32_t colorref, const Palette* palette) {
    RopPaint p;
    p.color = colorOf(colorref, palette);
    const Rgb inverse{1 - p.color.r, 1 - p.color.g, 1 - p.color.b};
    switch (rop2) {
        case gdi::R2_BLACK:
            p.color = {};
            break;
        case gdi::R2_WHITE:
            p.color = {1, 1, 1};
            break;
        case gdi::R2_NOP:
            p.skip = true;
            break;
        case gdi::R2_NOTCOPYPEN:
            p.color = inverse;
            break;
        case gdi::R2_NOT:
            p.color = {1, 1, 1};
            p.op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        case gdi::R2_XORPEN:
            p.op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        case gdi::R2_NOTXORPEN:
            p.color = inverse;
            p.op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        case gdi::R2_MASKPEN:
            p.op = CAIRO_OPERATOR_MULTIPLY;
            break;
        case gdi::R2_MASKNOTPEN:
            p.color = inverse;
            p.op = CAIRO_OPERATOR_MULTIPLY;
            break;
        case gdi::R2_MERGEPEN:
            p.op = CAIRO_OPERATOR_LIGHTEN;
            break;
        case gdi::R2_MERGENOTPEN:
            p.color = inverse;
            p.op = CAIRO_OPERATOR_LIGHTEN;
            break;
        default:
            break;  // copy; the rest draw as copy
    }
    return p;
}

void fillWithBrush(cairo_t* cr, const DcState& dc, const Brush& brush) {
    if (brush.isNull()) return;
    const RopPaint paint = ropPaint(dc.rop2, brush.color, dc.palette.get());
    if (paint.skip) return;
    cairo_save(cr);
    cairo_set_operator(cr, paint.op);
    switch (brush.style) {
        case gdi::BS_HATCHED: {
            if (dc.bkMode == gdi::OPAQUE) {
                setSourceColor(cr, dc.bkColor, dc.palette.get());
                cairo_fill_preserve(cr);
            }
            cairo_pattern_t* mask = hatchPattern(brush.hatch);
            cairo_clip_preserve(cr);
            cairo_set_source_rgb(cr, paint.color.r, paint.color.g, paint.color.b);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            break;
        }
        case gdi::BS_PATTERN:
        case gdi::BS_DIBPATTERN:
        case gdi::BS_DIBPATTERNPT:
            if (brush.pattern && brush.pattern->width > 0 && brush.pattern->height > 0) {
                cairo_surface_t* s = brush.pattern->surface();
                cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
                cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
                cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
                cairo_set_source(cr, p);
                cairo_fill_preserve(cr);
                cairo_pattern_destroy(p);
                cairo_surface_destroy(s);
                break;
            }
            [[fallthrough]];
        default:
            cairo_set_source_rgb(cr, paint.color.r, paint.color.g, paint.color.b);
            cairo_fill_preserve(cr);
            break;
    }
    cairo_restore(cr);
}

void patternBlit(cairo_t* cr, const DcState& dc, double x, double y, double w, double h,
                 uint32_t rop) {
    if (rop == gdi::DSTCOPY) return;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    switch (rop) {
        case gdi::BLACKNESS:
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_fill(cr);
            break;
        case gdi::WHITENESS:
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            break;
        case gdi::DSTINVERT:
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            break;
        case gdi::PATINVERT: {
            DcState xorDc = dc;
            xorDc.rop2 = gdi::R2_XORPEN;
            fillWithBrush(cr, xorDc, dc.brush);
            break;
        }
        default: {
            DcState copyDc = dc;
            copyDc.rop2 = gdi::R2_COPYPEN;
            fillWithBrush(cr, copyDc, dc.brush);
            break;
        }
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace qv::render
