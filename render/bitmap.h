// Device-independent bitmaps: decoding to images, and the bitmap records.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/metafile/bytes.h"
#include "engine/metafile/records.h"
#include "render/dc_state.h"

namespace qv::render {

// The largest bitmap decoded, in pixels; a bitmap that claims more is refused.
constexpr uint64_t kMaxBitmapPixels = uint64_t(64) << 20;

namespace gdi {
// How a bitmap's colour table is read (the records' usage word).
constexpr uint16_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
}  // namespace gdi

// The palette a device context starts with, the platform's twenty static
// colours: the one colour indexes name while a picture has selected none.
const Palette& defaultPalette();

// Decodes the bitmap at the start of `dib` (header, colours, pixels) at any
// depth (1, 4, 8, 16, 24, 32), with palette or bit-field colours, rows
// top-down or bottom-up, RLE4 and RLE8. `usage` 1 (DIB_PAL_COLORS) takes the
// colour table as indexes into `palette` (the default palette when there is
// none; black past its end).
// Every pixel is opaque (the fourth byte of 32-bit pixels is no alpha),
// except the pixels that run-length data never reaches: those stay
// transparent, so that drawing the image leaves the destination there as it
// was. Nothing (and `error` set) when the bitmap is damaged, claims more
// bytes than `dib` holds or more than kMaxBitmapPixels pixels, or is a JPEG
// or PNG.
std::optional<Image> decodeDib(mf::ByteSpan dib, uint16_t usage, const Palette* palette,
                               std::string* error = nullptr);

// Draws DIBBITBLT, DIBSTRETCHBLT, STRETCHDIB or SETDIBTODEV in device space.
// The source rectangle (in bitmap pixels, y from the bitmap's origin: the
// lower-left corner of a bottom-up bitmap, the upper-left of a top-down one)
// fills the destination rectangle (logical, through dc.map); negative sizes
// on either side mirror. SETDIBTODEV draws only the scan lines it carries.
// Shrinking under BLACKONWHITE or WHITEONBLACK folds the dropped pixels in
// by AND or OR, COLORONCOLOR picks the nearest, HALFTONE smooths. Raster
// operations without a source are pattern blits; the short form without a
// bitmap copies from cr's own pixels within the frame (only where cr draws
// into an image surface). False when the record is damaged: nothing is drawn.
bool drawBitmapRecord(cairo_t* cr, DcState& dc, const mf::Record& r, double frameWidth,
                      double frameHeight);

// The bitmap of a DIBCREATEPATTERNBRUSH record, for Brush::pattern; colour
// indexes (DIB_PAL_COLORS) are looked up in `palette`, the palette selected
// when the brush is made. Nothing (and `error` set) when the record or its
// bitmap is damaged.
std::optional<Image> decodePatternBrush(const mf::Record& r, const Palette* palette,
                                        std::string* error = nullptr);

}  // namespace qv::render
