#include "render/output.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

namespace qv::render {

namespace {

constexpr double kPointsPerInch = 72;
// A device pixel of a vector page: a screen's pixel, 1/96 inch, in points.
constexpr double kVectorPixel = kPointsPerInch / 96;
// Captions are measured at this text size and scaled; with hinting off the
// text's extent grows in proportion to its size.
constexpr double kMeasureSize = 100;
// Room left and right of a caption, in units of its text size.
constexpr double kCaptionPad = 0.1;
// Margin around the row, gap between pictures, and space above a caption,
// in units of the caption's text size.
constexpr double kMargin = 1.0, kGap = 1.5, kCaptionGap = 0.5;
constexpr const char* kCaptionFont = "DejaVu Sans";

// A layout of caption text at `size` user units, unhinted so that its
// extent is the same on every surface and at every scale.
PangoLayout* captionLayout(cairo_t* cr, const std::string& text, double size) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, fo);
    // Glyphs at their exact positions, not rounded to whole units.
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_from_string(kCaptionFont);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

OutputError failed(std::string message) {
    return {OutputError::Kind::Failed, std::move(message)};
}

std::string cairoFailure(const char* what, cairo_status_t status) {
    return std::string(what) + ": " + cairo_status_to_string(status);
}

std::vector<PanelMeasure> measureAll(const std::vector<Panel>& panels) {
    std::vector<PanelMeasure> measures;
    measures.reserve(panels.size());
    for (const Panel& p : panels) measures.push_back(measurePanel(p));
    return measures;
}

bool bare(const std::vector<PanelMeasure>& panels) {
    return panels.size() == 1 && panels[0].captionHeight <= 0;
}

// An image's layout at `dpi`: captions 10 points, at least 12 pixels; the
// frame one screen pixel at the resolution, at least one pixel.
PageLayout imageLayoutAt(const std::vector<PanelMeasure>& panels, double dpi) {
    const double font = std::max(kMinCaptionPixels, kCaptionPoints * dpi / kPointsPerInch);
    const double frame = std::max(1.0, std::round(dpi / 96));
    return layoutPanels(panels, dpi, font, frame, true);
}

// The finest resolution at which the row fits `width` pixels, or 0 when
// even the captions alone are wider.
double dpiForWidth(const std::vector<PanelMeasure>& panels, int width) {
    double inches = 0;
    for (const PanelMeasure& p : panels) inches += p.widthInches;
    if (!(inches > 0)) return 0;
    double lo = 0, hi = width / inches;  // at hi the pictures alone fill the width
    if (imageLayoutAt(panels, hi).width <= width) return hi;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi) break;
        (imageLayoutAt(panels, mid).width <= width ? lo : hi) = mid;
    }
    return lo > 0 && imageLayoutAt(panels, lo).width <= width ? lo : 0;
}

std::string formatted(const char* format, double a, double b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

const char* extensionOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::Svg:
            return ".svg";
        case OutputFormat::Pdf:
            return ".pdf";
        default:
            return ".png";
    }
}

std::optional<OutputFormat> formatOfName(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string ext = name.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (OutputFormat f : {OutputFormat::Png, OutputFormat::Svg, OutputFormat::Pdf})
        if (ext == extensionOf(f)) return f;
    return std::nullopt;
}

std::string sizeCaption(const std::string& label, const PictureFrame& frame) {
    const double w = frame.widthInches(), h = frame.heightInches();
    char text[200];
    std::snprintf(text, sizeof text, "%.2f x %.2f in (%.1f x %.1f mm)", w, h, w * 25.4, h * 25.4);
    return label.empty() ? std::string(text) : label + ": " + text;
}

std::string describeImageSize(double width, double height) {
    const double bytes = width * height * 4;
    std::string memory;
    if (bytes >= double(1u << 30))
        memory = formatted("%.1f GiB", bytes / double(1u << 30));
    else if (bytes >= double(1u << 20))
        memory = formatted("%.1f MiB", bytes / double(1u << 20));
    else
        memory = formatted("%.0f KiB", std::ceil(bytes / 1024));
    return formatted("%.0f x %.0f pixels", width, height) + " (" + memory + ")";
}

// ---- Layout ----------------------------------------------------------------

PanelMeasure measurePanel(const Panel& panel) {
    PanelMeasure m;
    if (panel.picture) {
        m.widthInches = panel.picture->frame().widthInches();
        m.heightInches = panel.picture->frame().heightInches();
    }
    if (panel.caption.empty()) return m;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = captionLayout(cr, panel.caption, kMeasureSize);
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    // The ink may reach past the logical box (an overhanging glyph): the
    // caption is as wide as both.
    const double left = std::min({0, ink.x, logical.x});
    const double right = std::max(ink.x + ink.width, logical.x + logical.width);
    m.captionWidth = (right - left) / PANGO_SCALE / kMeasureSize + 2 * kCaptionPad;
    m.captionHeight =
        std::max(logical.height, ink.y + ink.height) / double(PANGO_SCALE) / kMeasureSize;
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return m;
}

PageLayout layoutPanels(const std::vector<PanelMeasure>& panels, double unitsPerInch,
                        double fontSize, double frameWidth, bool snap) {
    PageLayout L;
    L.unitsPerInch = unitsPerInch;
    L.fontSize = fontSize;
    L.frameWidth = frameWidth;
    L.framed = !bare(panels);
    auto length = [&](double inches) {
        const double v = inches * unitsPerInch;
        return snap ? std::max(1.0, std::round(v)) : v;
    };
    auto space = [&](double v) { return snap ? std::ceil(v) : v; };
    if (!L.framed) {
        for (const PanelMeasure& p : panels) {
            PanelPlace place;
            place.width = length(p.widthInches);
            place.height = length(p.heightInches);
            L.width = place.width;
            L.height = place.height;
            L.panels.push_back(place);
        }
        return L;
    }
    const double margin = space(kMargin * fontSize + frameWidth);
    const double gap = space(kGap * fontSize);
    const double captionGap = space(kCaptionGap * fontSize);
    double pictureHeight = 0, captionHeight = 0;
    for (const PanelMeasure& p : panels) {
        pictureHeight = std::max(pictureHeight, length(p.heightInches));
        captionHeight = std::max(captionHeight, space(p.captionHeight * fontSize));
    }
    const double captionY = margin + pictureHeight + frameWidth + captionGap;
    double x = margin;
    for (const PanelMeasure& p : panels) {
        PanelPlace place;
        place.width = length(p.widthInches);
        place.height = length(p.heightInches);
        place.captionWidth = p.captionWidth * fontSize;
        place.captionHeight = p.captionHeight * fontSize;
        const double column = std::max(place.width + 2 * frameWidth, space(place.captionWidth));
        place.x = x + (column - place.width) / 2;
        if (snap) place.x = std::floor(place.x);
        place.y = margin;
        place.captionX = x + (column - place.captionWidth) / 2;
        place.captionY = captionY;
        L.panels.push_back(place);
        x += column + gap;
    }
    L.width = x - gap + margin;
    L.height = captionY + captionHeight + margin;
    return L;
}

std::optional<PageLayout> imageLayout(const std::vector<PanelMeasure>& panels,
                                      const OutputSize& size, OutputError& error) {
    error = {};
    if (panels.empty()) {
        error = failed("There is no picture to show");
        return std::nullopt;
    }
    PageLayout L;
    if (size.width > 0) {
        double dpi = 0;
        if (bare(panels)) {
            dpi = panels[0].widthInches > 0 ? size.width / panels[0].widthInches : 0;
        } else {
            dpi = dpiForWidth(panels, size.width);
            if (!(dpi > 0)) {
                const double least = imageLayoutAt(panels, 1e-9).width;
                error = {OutputError::Kind::TooNarrow,
                         formatted("The preview cannot be %.0f pixels wide: its captions alone "
                                   "need %.0f pixels",
                                   size.width, least)};
                return std::nullopt;
            }
        }
        L = imageLayoutAt(panels, dpi);
        // The row is centred in the width asked for.
        const double shift = std::floor((size.width - L.width) / 2);
        if (L.framed && shift > 0) {
            for (PanelPlace& p : L.panels) {
                p.x += shift;
                p.captionX += shift;
            }
        }
        L.width = size.width;
    } else {
        if (!(size.dpi > 0) || !std::isfinite(size.dpi)) {
            error = failed("The resolution must be more than 0 dpi");
            return std::nullopt;
        }
        if (size.dpi > kMaxDpi) {
            error = {OutputError::Kind::Refused,
                     formatted("A resolution of %g dpi is more than the most, %g dpi", size.dpi,
                               kMaxDpi)};
            return std::nullopt;
        }
        L = imageLayoutAt(panels, size.dpi);
    }
    const double bytes = L.width * L.height * 4;
    if (!(L.width <= kMaxImageSide && L.height <= kMaxImageSide &&
          bytes <= double(kMaxImageBytes))) {
        error = {OutputError::Kind::Refused,
                 "The preview would be " + describeImageSize(L.width, L.height) + "; the most is " +
                     formatted("%.0f MiB of pixels and %.0f pixels on a side",
                               double(kMaxImageBytes >> 20), kMaxImageSide)};
        return std::nullopt;
    }
    return L;
}

std::optional<PageLayout> pageLayout(const std::vector<PanelMeasure>& panels, OutputError& error) {
    error = {};
    if (panels.empty()) {
        error = failed("There is no picture to show");
        return std::nullopt;
    }
    PageLayout L = layoutPanels(panels, kPointsPerInch, kCaptionPoints, kVectorPixel, false);
    const double w = L.width / kPointsPerInch, h = L.height / kPointsPerInch;
    if (!(w <= kMaxPageInches && h <= kMaxPageInches)) {
        error = {OutputError::Kind::Refused,
                 formatted("The preview would be %.2f x %.2f in", w, h) +
                     formatted("; a PDF or SVG page is at most %.0f in on a side", kMaxPageInches)};
        return std::nullopt;
    }
    return L;
}

// ---- Drawing -----------------------------------------------------------------

std::vector<PlayStats> drawPage(cairo_t* cr, const std::vector<Panel>& panels,
                                const PageLayout& layout, double pixel,
                                const PlayOptions& options) {
    std::vector<PlayStats> stats;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, layout.width, layout.height);
    cairo_fill(cr);
    for (size_t i = 0; i < panels.size() && i < layout.panels.size(); ++i) {
        const Panel& panel = panels[i];
        const PanelPlace& place = layout.panels[i];
        if (panel.picture) {
            cairo_save(cr);
            cairo_translate(cr, place.x, place.y);
            stats.push_back(play(*panel.picture, cr, place.width, place.height, pixel, options));
            cairo_restore(cr);
        } else {
            stats.push_back({});
        }
        if (!layout.framed) continue;
        // A thin grey line just outside the picture, so that its edge shows
        // on the white page.
        const double fw = layout.frameWidth;
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, fw);
        cairo_rectangle(cr, place.x - fw / 2, place.y - fw / 2, place.width + fw,
                        place.height + fw);
        cairo_stroke(cr);
        if (!panel.caption.empty()) {
            PangoLayout* text = captionLayout(cr, panel.caption, layout.fontSize);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_move_to(cr, place.captionX + kCaptionPad * layout.fontSize, place.captionY);
            pango_cairo_update_layout(cr, text);
            pango_cairo_show_layout(cr, text);
            g_object_unref(text);
        }
    }
    cairo_restore(cr);
    return stats;
}

std::optional<Image> renderToImage(const std::vector<Panel>& panels, const OutputSize& size,
                                   OutputError& error, std::vector<PlayStats>* stats,
                                   const PlayOptions& options) {
    std::optional<PageLayout> layout = imageLayout(measureAll(panels), size, error);
    if (!layout) return std::nullopt;
    Image image;
    image.width = int(layout->width);
    image.height = int(layout->height);
    try {
        image.pixels.resize(size_t(image.width) * size_t(image.height));
    } catch (const std::bad_alloc&) {
        error = failed("There is not enough memory for an image of " +
                       describeImageSize(image.width, image.height));
        return std::nullopt;
    }
    cairo_surface_t* surface = image.surface();
    cairo_t* cr = cairo_create(surface);
    std::vector<PlayStats> played = drawPage(cr, panels, *layout, 1.0, options);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = failed(cairoFailure("The image could not be drawn", status));
        return std::nullopt;
    }
    if (stats) *stats = std::move(played);
    return image;
}

bool encodePng(const Image& image, std::vector<uint8_t>& out, OutputError& error) {
    out.clear();
    cairo_surface_t* surface = image.surface();
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        out.clear();
        error = failed(cairoFailure("The PNG could not be made", status));
        return false;
    }
    return true;
}

OutputError renderPictureFile(const std::vector<Panel>& panels, OutputFormat format,
                              const OutputSize& size, OutputFile& out) {
    out = {};
    OutputError error;
    if (format == OutputFormat::Png) {
        std::optional<Image> image = renderToImage(panels, size, error, &out.stats);
        if (!image || !encodePng(*image, out.bytes, error)) {
            out = {};
            return error;
        }
        out.width = image->width;
        out.height = image->height;
        return {};
    }
    std::optional<PageLayout> layout = pageLayout(measureAll(panels), error);
    if (!layout) return error;
    cairo_surface_t* surface = format == OutputFormat::Svg
                                   ? cairo_svg_surface_create_for_stream(
                                         appendBytes, &out.bytes, layout->width, layout->height)
                                   : cairo_pdf_surface_create_for_stream(
                                         appendBytes, &out.bytes, layout->width, layout->height);
    if (format == OutputFormat::Svg)
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    cairo_t* cr = cairo_create(surface);
    out.stats = drawPage(cr, panels, *layout, kVectorPixel);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        out = {};
        return failed(cairoFailure(
            format == OutputFormat::Svg ? "The SVG could not be made" : "The PDF could not be made",
            status));
    }
    out.width = layout->width;
    out.height = layout->height;
    return {};
}

}  // namespace qv::render
