// The fonts text is drawn in: LOGFONTs matched to installed fonts through
// fontconfig, with the metrics the platform would realize them with.
//
// One Pango font map and context serve every picture (made on first use,
// kept for the life of the program); fonts are kept per face, weight and
// style, so a picture with thousands of text records matches each font once.
// Pango is not thread-safe: everything here runs under fontLock().
#pragma once

#include <pango/pangocairo.h>

#include <mutex>
#include <string>

#include "engine/metafile/record_tails.h"

namespace qv::render {

// A LOGFONT's face as matched, at no particular size.
struct MatchedFont {
    PangoFontDescription* description = nullptr;  // family list, weight, style; no size
    std::string family;                           // the installed family that was chosen
    // Per em: GDI's ascent and descent (OS/2 winAscent/winDescent where we
    // know them) and the average character width lfWidth asks for.
    double ascent = 0.9;
    double descent = 0.2;
    double aveCharWidth = 0.5;
    bool symbolFont = false;   // the face is "Symbol": its own character layout
    bool privateArea = false;  // the font has glyphs at U+F000 + byte (a symbol font)
};

// The lock every use of the font map and its layouts holds.
std::mutex& fontLock();

// The font a LOGFONT selects: face name through fontconfig (aliases such as
// "Arial" -> Liberation Sans), an unknown or empty face through the generic
// family of its pitch and family byte (sans-serif by default), weight and
// italic. The result stays valid until the next call.
const MatchedFont& matchFont(const mf::LogFont& font);

// A layout to draw one line of text with: made once per antialias mode, with
// hinting off and unrounded glyph positions so that images do not depend on
// the font's hints. Left to right, no wrapping.
PangoLayout* sharedLayout(bool antialias);

}  // namespace qv::render
