// Text records (TEXTOUT, EXTTEXTOUT) drawn with Pango in the installed fonts.
#pragma once

#include <cairo.h>

#include "engine/metafile/records.h"
#include "render/dc_state.h"

namespace qv::render {

// Draws a TEXTOUT or EXTTEXTOUT record in device space under the DC's font,
// colours, background mode, alignment (TA_UPDATECP moves the current
// position), character extra and justification, with the record's advances,
// opaque and clipping rectangle. False when the record is damaged (its text
// or rectangle does not fit): nothing is drawn.
//
// The font: the face through fontconfig (metric twins such as Liberation Sans
// for Arial; an unknown or empty face gets the generic family of its pitch
// and family byte), a negative height as the em and a positive one as the
// cell, height 0 as 12 points at the mapping's pixels per inch; a width
// stretches the letters to that average character width. The escapement
// turns from the logical x axis towards logical -y: counter-clockwise on the
// device (900 runs upwards) when the mapping's y grows downwards, clockwise
// when one axis is flipped (y growing upwards). The bytes are read in
// the code page of the font's character set; SYMBOL_CHARSET as the Symbol
// font's layout for "Symbol" and as U+F000 + byte for symbol fonts that
// have those glyphs.
bool drawTextRecord(cairo_t* cr, DcState& dc, const mf::Record& r);

}  // namespace qv::render
