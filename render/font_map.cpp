#include "render/font_map.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "engine/metafile/font_metrics.h"
#include "render/text_codec.h"

namespace qv::render {

namespace {

// The em size fonts are matched and measured at, in pixels.
constexpr double kMeasureEm = 128;
// A picture naming more faces than this starts the cache afresh.
constexpr size_t kMaxCachedFonts = 512;

struct FontState {
    PangoFontMap* fontMap = nullptr;
    PangoContext* contexts[2] = {nullptr, nullptr};  // aliased, antialiased
    PangoLayout* layouts[2] = {nullptr, nullptr};
    std::map<std::string, std::unique_ptr<MatchedFont>> fonts;

    FontState() {
        fontMap = pango_cairo_font_map_new();
        for (int aa = 0; aa < 2; ++aa) {
            PangoContext* ctx = pango_font_map_create_context(fontMap);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options,
                                             aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
            pango_cairo_context_set_font_options(ctx, options);
            cairo_font_options_destroy(options);
            pango_context_set_round_glyph_positions(ctx, FALSE);
            pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
            pango_context_set_language(ctx, pango_language_from_string("en"));
            PangoLayout* layout = pango_layout_new(ctx);
            pango_layout_set_auto_dir(layout, FALSE);
            pango_layout_set_single_paragraph_mode(layout, TRUE);
            pango_layout_set_width(layout, -1);
            contexts[aa] = ctx;
            layouts[aa] = layout;
        }
    }
};

// Made on first use and never destroyed: fonts may still be asked for while
// other statics go away at exit.
FontState& state() {
    static FontState* s = new FontState;
    return *s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The generic family that stands in for a face we do not have.
const char* genericFamily(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 0x03) == 1) return "monospace";  // FIXED_PITCH
    switch (pitchAndFamily & 0xF0) {
        case 0x10:
            return "serif";  // FF_ROMAN
        case 0x30:
            return "monospace";  // FF_MODERN
        default:
            return "sans-serif";  // FF_DONTCARE, FF_SWISS, FF_SCRIPT, FF_DECORATIVE
    }
}

int pangoWeight(int16_t weight) {
    if (weight <= 0) return 400;  // FW_DONTCARE
    return std::clamp<int>(weight, 100, 1000);
}

// GDI's metrics of the faces the text measurer knows (the Liberation faces,
// metric twins of Arial, Times New Roman and Courier New), so that drawn text
// is as wide as the measured one.
const mf::FontFaceMetrics* knownFace(const std::string& family, bool bold) {
    for (const mf::FontFaceMetrics& face : mf::fontFaces()) {
        const std::string name = family + (bold ? " Bold" : "");
        if (face.bold == bold && name == face.name) return &face;
    }
    return nullptr;
}

std::unique_ptr<MatchedFont> match(FontState& s, const mf::LogFont& lf, const std::string& face,
                                   const char* generic) {
    auto m = std::make_unique<MatchedFont>();
    PangoFontDescription* d = pango_font_description_new();
    const std::string families = face.empty() ? std::string(generic) : face + "," + generic;
    pango_font_description_set_family(d, families.c_str());
    pango_font_description_set_weight(d, PangoWeight(pangoWeight(lf.weight)));
    pango_font_description_set_style(d, lf.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    m->description = d;
    m->symbolFont = equalsNoCase(face, "Symbol");

    PangoFontDescription* sized = pango_font_description_copy(d);
    pango_font_description_set_absolute_size(sized, kMeasureEm * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(s.fontMap, s.contexts[1], sized);
    pango_font_description_free(sized);
    if (!font) return m;

    PangoFontDescription* chosen = pango_font_describe(font);
    const char* family = pango_font_description_get_family(chosen);
    m->family = family ? family : "";
    const bool bold = pango_font_description_get_weight(chosen) >= PANGO_WEIGHT_SEMIBOLD;
    pango_font_description_free(chosen);
    m->privateArea = pango_font_has_char(font, 0xF041);

    if (const mf::FontFaceMetrics* known = knownFace(m->family, bold)) {
        const double em = std::max<double>(known->unitsPerEm, 1);
        m->ascent = known->winAscent / em;
        m->descent = known->winDescent / em;
        m->aveCharWidth = known->avgCharWidth / em;
    } else if (PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr)) {
        const double unit = kMeasureEm * PANGO_SCALE;
        const double ascent = pango_font_metrics_get_ascent(metrics) / unit;
        const double descent = pango_font_metrics_get_descent(metrics) / unit;
        const double width = pango_font_metrics_get_approximate_char_width(metrics) / unit;
        if (ascent > 0 && descent >= 0) {
            m->ascent = ascent;
            m->descent = descent;
        }
        if (width > 0) m->aveCharWidth = width;
        pango_font_metrics_unref(metrics);
    }
    g_object_unref(font);
    return m;
}

}  // namespace

// The font libraries keep fontconfig's patterns of the fonts they matched in
// caches that the leak checker cannot follow at exit; they are theirs to free,
// not ours. (Only a program built with the leak checker asks for this.)
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

std::mutex& fontLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

const MatchedFont& matchFont(const mf::LogFont& lf) {
    FontState& s = state();
    const std::string face = faceNameUtf8(lf.faceName, lf.charSet);
    const char* generic = genericFamily(lf.pitchAndFamily);
    std::string key = face;
    key += '\0';
    key += generic;
    key += '\0';
    key += std::to_string(pangoWeight(lf.weight));
    key += lf.italic ? "i" : "n";
    auto it = s.fonts.find(key);
    if (it != s.fonts.end()) return *it->second;
    if (s.fonts.size() >= kMaxCachedFonts) {
        for (auto& [k, f] : s.fonts) pango_font_description_free(f->description);
        s.fonts.clear();
    }
    return *s.fonts.emplace(key, match(s, lf, face, generic)).first->second;
}

PangoLayout* sharedLayout(bool antialias) {
    return state().layouts[antialias ? 1 : 0];
}

}  // namespace qv::render
