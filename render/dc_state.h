// The state of the device context the player draws with: mapping, selected
// objects, colours and modes, the current position and the clip region.
//
// Device space is the player's pixel grid: (0, 0)-(frame width, frame height)
// in pixels, which is also Cairo's user space while a picture plays.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/metafile/record_tails.h"
#include "render/region.h"

namespace qv::render {

// Values the records carry, under the platform's names.
namespace gdi {
// SETMAPMODE
constexpr uint16_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                   MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// SETBKMODE
constexpr uint16_t TRANSPARENT = 1, OPAQUE = 2;
// SETPOLYFILLMODE
constexpr uint16_t ALTERNATE = 1, WINDING = 2;
// SETROP2
constexpr uint16_t R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
                   R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9,
                   R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12, R2_COPYPEN = 13,
                   R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
// SETSTRETCHBLTMODE
constexpr uint16_t BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Pen styles, end caps and joins (CREATEPENINDIRECT's style word)
constexpr uint16_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
                   PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8;
constexpr uint16_t PS_STYLE_MASK = 0x000F, PS_ENDCAP_MASK = 0x0F00, PS_JOIN_MASK = 0xF000;
constexpr uint16_t PS_ENDCAP_ROUND = 0x0000, PS_ENDCAP_SQUARE = 0x0100, PS_ENDCAP_FLAT = 0x0200;
constexpr uint16_t PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
// Brush styles and hatches (CREATEBRUSHINDIRECT)
constexpr uint16_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
                   BS_DIBPATTERNPT = 6;
constexpr uint16_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                   HS_CROSS = 4, HS_DIAGCROSS = 5;
// SETTEXTALIGN
constexpr uint16_t TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
                   TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24, TA_RTLREADING = 256;
constexpr uint16_t TA_HORIZONTAL_MASK = 6, TA_VERTICAL_MASK = 24;
// EXTTEXTOUT options
constexpr uint16_t ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004, ETO_GLYPH_INDEX = 0x0010,
                   ETO_RTLREADING = 0x0080, ETO_PDY = 0x2000;
// Raster operations of PATBLT and the bitmap records (the high word names the
// operation; the low word is its recipe).
constexpr uint32_t BLACKNESS = 0x00000042, DSTINVERT = 0x00550009, PATINVERT = 0x005A0049,
                   PATCOPY = 0x00F00021, WHITENESS = 0x00FF0062, SRCCOPY = 0x00CC0020,
                   SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                   NOTSRCCOPY = 0x00330008, MERGECOPY = 0x00C000CA, PATPAINT = 0x00FB0A09,
                   DSTCOPY = 0x00AA0029;
}  // namespace gdi

// An image in Cairo's ARGB32 premultiplied layout, rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height

    // A Cairo surface over the pixels (not a copy: the image must outlive it).
    // The caller destroys it.
    cairo_surface_t* surface() const;
};

struct Pen {
    uint16_t style = gdi::PS_SOLID;  // with end cap and join bits
    double width = 0;                // logical units; 0 is one device pixel
    uint32_t color = 0;              // COLORREF 0x00BBGGRR (flags in the high byte)

    uint16_t kind() const { return style & gdi::PS_STYLE_MASK; }
    bool isNull() const { return kind() == gdi::PS_NULL; }
};

struct Brush {
    uint16_t style = gdi::BS_SOLID;
    uint32_t color = 0xFFFFFF;
    uint16_t hatch = 0;
    std::shared_ptr<const Image> pattern;  // BS_DIBPATTERN: the decoded bitmap

    bool isNull() const { return style == gdi::BS_NULL; }
};

struct Font {
    mf::LogFont logFont;
};

// A logical palette: COLORREF-like entries 0x00BBGGRR with their flags byte.
struct Palette {
    std::vector<uint32_t> entries;
};

// Logical to device: the window is mapped onto the viewport, as the picture
// sets them, and the picture's device onto the output.
//
// The picture's device is its frame's own units: before the first record the
// window and the viewport both are the frame, as when a program plays a
// picture into a rectangle. The output transform then maps the frame onto the
// output's pixels. Viewport records of the picture are in the frame's units.
struct Mapping {
    uint16_t mapMode = gdi::MM_ANISOTROPIC;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    // Units of the picture's device per inch, for the map modes of fixed size.
    double pixelsPerInch = 96;
    // The picture's device to output pixels.
    double outScaleX = 1, outScaleY = 1, outOrgX = 0, outOrgY = 0;

    // Output pixels per logical unit, with their signs.
    double scaleX() const { return modeScaleX() * outScaleX; }
    double scaleY() const { return modeScaleY() * outScaleY; }
    double toDeviceX(double x) const {
        return ((x - winOrgX) * modeScaleX() + vpOrgX) * outScaleX + outOrgX;
    }
    double toDeviceY(double y) const {
        return ((y - winOrgY) * modeScaleY() + vpOrgY) * outScaleY + outOrgY;
    }
    // The picture's device units per logical unit.
    double modeScaleX() const;
    double modeScaleY() const;
    // Lengths, without the sign.
    double lengthX(double l) const;
    double lengthY(double l) const;

    void setMapMode(uint16_t mode);
    void setWindowExt(double x, double y);
    void setViewportExt(double x, double y);
    // MM_ISOTROPIC: the viewport is shrunk so that a unit is as long across as down.
    void fixIsotropic();
};

struct DcState {
    Mapping map;
    Pen pen;      // black, one pixel
    Brush brush;  // white
    Font font;    // the system font
    std::shared_ptr<const Palette> palette;

    uint32_t textColor = 0x000000;
    uint32_t bkColor = 0xFFFFFF;
    uint16_t bkMode = gdi::OPAQUE;
    uint16_t polyFillMode = gdi::ALTERNATE;
    uint16_t rop2 = gdi::R2_COPYPEN;
    uint16_t stretchMode = gdi::BLACKONWHITE;
    uint16_t textAlign = 0;
    int16_t charExtra = 0;  // logical units added after every character
    int16_t breakCount = 0, breakExtra = 0;
    double curX = 0, curY = 0;  // the current position, logical

    // The clip region in device space; empty optional: no clipping beyond
    // the frame.
    std::optional<Region> clip;
};

// Colours: COLORREF (0x00BBGGRR) as Cairo's doubles. A palette-index
// COLORREF (0x01000000 | index) is looked up in the palette when one is
// selected, else taken as black.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb colorOf(uint32_t colorref, const Palette* palette);
void setSourceColor(cairo_t* cr, uint32_t colorref, const Palette* palette);

// How a pen or brush colour is painted under a ROP2: the colour, Cairo's
// operator, or nothing at all (R2_NOP). Copy, black, white, not, xor and
// their kin are exact on black and white; on other colours the blend
// operators come near what the bit operations give.
struct RopPaint {
    Rgb color;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    bool skip = false;
};
RopPaint ropPaint(uint16_t rop2, uint32_t colorref, const Palette* palette);

// Clips cr to the frame and the DC's clip region (cr's clip is reset first).
void applyClip(cairo_t* cr, const DcState& dc, double frameWidth, double frameHeight);

// Fills the current path of cr (device space) with the brush under the DC's
// background mode and colour and ROP2, keeping the path.
void fillWithBrush(cairo_t* cr, const DcState& dc, const Brush& brush);

// A raster operation without a source (PATBLT, and the bitmap records' short
// form) over a device rectangle: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS, and DSTCOPY (nothing). Others draw as PATCOPY.
void patternBlit(cairo_t* cr, const DcState& dc, double x, double y, double w, double h,
                 uint32_t rop);

}  // namespace qv::render
