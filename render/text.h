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
bool drawTextRecord(cairo_t* cr, DcState& dc, const mf::Record& r);

}  // namespace qv::render
