#!/usr/bin/env python3
"""mkrenderseeds.py - hostile pictures for the fuzz_render seeds.

Each picture is a placeable WMF (or a bare one) meant to make a player do
something costly or out of bounds:

  huge-extents       a frame and window of +-32767 with a tiny viewport, pens
                     32767 units wide, figures at the corners of the range
  zero-scale         window and viewport extents of 0, SCALEWINDOWEXT and
                     SCALEVIEWPORTEXT with 0 numerators and denominators
  negative-scale     negative extents, MM_ISOTROPIC with one negative side,
                     negative font heights and pen widths
  nested-clip        40 SAVEDCs each with clip rectangles, a region of many
                     scans, EXCLUDECLIPRECT holes by the hundred, RESTOREDC
                     past the bottom (small enough that one run under the
                     sanitizers takes well under a second)
  giant-bitmaps      bitmap records whose headers claim 65535 x 65535 or
                     2^31 pixels in a few words, RLE bitmaps that run past
                     their end, a pattern brush of a huge bitmap
  text-overrun       text records whose counts exceed the record, fonts of
                     height -32768 and odd escapements, huge character extra
  bare-bounds        no placeable header and no window: the frame comes from
                     the bounds of what is drawn

Usage: mkrenderseeds.py OUTDIR          (deterministic)
       mkrenderseeds.py --slow OUTDIR   the pictures below instead

--slow writes pictures that cost the player far more time than their size
suggests; they are no seeds (each run would take seconds to minutes), but
show what a fuzz run meets as a timeout:

  region-used-often  a region of 2000 one-rectangle scans (24 KB), filled 20
                     times: every FILLREGION converts the region to device
                     space again, and the conversion unites its rectangles
                     one by one (quadratic in the rectangles)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from mkprobewmf import W  # noqa: E402


def placeable(body, left, top, right, bottom, inch):
    ph = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    s = 0
    for v in struct.unpack("<10H", ph):
        s ^= v
    return ph + struct.pack("<H", s) + body


def bare(w, nobjects):
    """The METAHEADER and records of w, without a placeable header."""
    return w.finish(nobjects)[22:]


def dib(width, height, bits, compression=0, size_image=0, colors=0, pixels=b""):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                         size_image, 0, 0, colors, 0)
    ncolors = colors or (1 << bits if bits <= 8 else 0)
    return header + b"\x80\x40\x20\x00" * ncolors + pixels


def huge_extents():
    w = W()
    w.h(0x0103, 8)                      # SETMAPMODE ANISOTROPIC
    w.h(0x020B, -32768, -32768)         # SETWINDOWORG
    w.h(0x020C, 1, 1)                   # SETWINDOWEXT 1 x 1
    w.h(0x020D, 32767, 32767)           # SETVIEWPORTORG
    w.h(0x020E, 32767, 32767)           # SETVIEWPORTEXT
    w.pen(0, 32767, 0x0000FF)
    w.sel(0)
    w.poly(0x0325, [(-32768, -32768), (32767, 32767), (-32768, 32767)])
    w.rect(-32768, -32768, 32767, 32767, func=0x0418)   # ELLIPSE
    w.h(0x020C, 32767, 32767)           # SETWINDOWEXT large again
    w.h(0x020E, 1, 1)
    w.rect(-32768, -32768, 32767, 32767)
    w.h(0x061C, 32767, 32767, 32767, 32767, -32768, -32768)  # ROUNDRECT
    w.h(0x0817, 32767, 32767, -32768, -32768, 32767, 32767, -32768, -32768)  # ARC
    return placeable(w.finish(1)[22:], -32768, -32768, 32767, 32767, 1)


def zero_scale():
    w = W()
    w.h(0x0103, 8)
    w.h(0x020C, 0, 0)                   # SETWINDOWEXT 0 x 0
    w.h(0x020E, 0, 0)                   # SETVIEWPORTEXT 0 x 0
    w.poly(0x0325, [(0, 0), (100, 100)])
    w.h(0x0410, 0, 0, 0, 0)             # SCALEWINDOWEXT by 0/0
    w.h(0x0412, 0, 1, 0, 1)             # SCALEVIEWPORTEXT by 0/1
    w.rect(10, 10, 90, 90, func=0x0418)
    w.h(0x0103, 7)                      # MM_ISOTROPIC with nothing to fix
    w.font(0, 0, b"Arial")
    w.sel(0)
    w.h(0x0521, 2, 0x4241, 5, 5)        # TEXTOUT "AB"
    w.h(0x020C, 1000, 1000)
    w.h(0x020E, 0, 100)
    w.rect(0, 0, 1000, 1000)
    return w.finish(1)


def negative_scale():
    w = W()
    w.h(0x0103, 7)                      # MM_ISOTROPIC
    w.h(0x020C, -1000, 1000)            # SETWINDOWEXT y -1000
    w.h(0x020E, 500, -500)
    w.pen(0, -5, 0x00FF00)
    w.sel(0)
    w.brush(2, 0xFF0000, 5)             # hatched
    w.sel(1)
    w.rect(900, 900, 100, 100)
    w.poly(0x0324, [(0, 0), (-900, 100), (-100, -900)])
    w.font(-32768, 900, b"Times New Roman")
    w.sel(2)
    w.h(0x0521, 4, 0x6261, 0x6463, -50, -50)   # TEXTOUT "abcd"
    w.h(0x0416, 1000, 1000, -1000, -1000)      # INTERSECTCLIPRECT upside down
    w.h(0x081A, 0, 0, 0, 0, 1000, 1000, -1000, -1000)  # PIE
    return placeable(w.finish(3)[22:], 1000, 1000, -1000, -1000, 1000)


def nested_clip():
    w = W()
    w.h(0x0103, 8)
    w.h(0x020C, 1000, 1000)
    w.brush(0, 0x00FFFF)
    w.sel(0)
    for i in range(40):
        w.h(0x001E)                                     # SAVEDC
        w.h(0x0416, 1000 - i, 1000 - i, i, i)           # INTERSECTCLIPRECT
        w.h(0x0415, i * 3 % 1000 + 3, i * 7 % 1000 + 3, i * 3 % 1000, i * 7 % 1000)
    for i in range(60):                                 # EXCLUDECLIPRECT holes
        x, y = (i * 37) % 1000, (i * 91) % 1000
        w.h(0x0415, y + 2, x + 2, y, x)
    w.rect(0, 0, 1000, 1000)
    # CREATEREGION with many scans of two points each
    scans = b""
    for i in range(20):
        scans += struct.pack("<HhhhhH", 2, i * 5, i * 5 + 4, i, i + 3, 2)
    region = struct.pack("<hhhhhhhhhh", 0, 6, 0, 0, 0, 20, 0, 0, 1000, 1000) + scans
    w.rec(0x06FF, region)
    w.h(0x012C, 1)                                      # SELECTCLIPREGION
    w.h(0x0220, 30000, 30000)                           # OFFSETCLIPRGN
    w.rect(0, 0, 1000, 1000, func=0x0418)
    w.h(0x0228, 0, 1)                                   # FILLREGION
    w.h(0x0429, 5, 5, 0, 1)                             # FRAMEREGION
    w.h(0x012A, 1)                                      # INVERTREGION
    w.h(0x0127, -100)                                   # RESTOREDC past the bottom
    w.h(0x0127, 1)
    w.rect(100, 100, 900, 900)
    return w.finish(2)


def giant_bitmaps():
    w = W()
    w.h(0x0103, 8)
    w.h(0x020C, 1000, 1000)
    big = dib(65535, 65535, 24)
    # STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
    w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0x00CC0020, 0, 65535 & 0x7FFF, 32767, 0, 0,
                              1000, 1000, 0, 0) + big)
    # DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
    tall = dib(1, -2147483647, 32)
    w.rec(0x0B41, struct.pack("<Ihhhhhhhh", 0x00CC0020, 100, 100, 0, 0, 500, 500, 0, 0) + tall)
    # DIBBITBLT: rop, ySrc, xSrc, height, width, yDst, xDst, DIB
    wide = dib(2147483647, 1, 1)
    w.rec(0x0940, struct.pack("<Ihhhhhh", 0x00CC0020, 0, 0, 10, 10, 0, 0) + wide)
    # RLE8 whose runs go far past its 4 x 4 pixels
    rle = bytes([255, 7] * 20 + [0, 2, 255, 255] + [0, 1])
    w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0x00CC0020, 0, 4, 4, 0, 0, 500, 500, 0, 0)
          + dib(4, 4, 8, compression=1, size_image=len(rle), colors=2, pixels=rle))
    # RLE4 claiming a size beyond the record
    w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0x00CC0020, 0, 4, 4, 0, 0, 500, 500, 500, 500)
          + dib(4, 4, 4, compression=2, size_image=1 << 30, colors=2, pixels=b"\x00\x01"))
    # a 16-bit bit-field bitmap with zero masks
    w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0x00CC0020, 0, 2, 2, 0, 0, 100, 100, 0, 0)
          + dib(2, 2, 16, compression=3) + b"\x00" * 12 + b"\xff" * 8)
    # SETDIBTODEV: usage, scanCount, startScan, yDib, xDib, height, width, yDest, xDest, DIB
    w.rec(0x0D33, struct.pack("<Hhhhhhhhh", 0, 30000, 0, 0, 0, 30000, 30000, 0, 0)
          + dib(30000, 30000, 1))
    # DIBCREATEPATTERNBRUSH of a huge bitmap, selected and used
    w.rec(0x0142, struct.pack("<HH", 5, 0) + dib(65535, 65535, 8))
    w.sel(0)
    w.rect(0, 0, 1000, 1000)
    w.h(0x061D, 0x0021, 0x00F0, 1000, 1000, 0, 0)     # PATBLT PATCOPY
    return w.finish(1)


def text_overrun():
    w = W()
    w.h(0x0103, 8)
    w.h(0x020C, 1000, 1000)
    w.font(-32768, 3599, b"Courier New")
    w.sel(0)
    w.h(0x0108, 32767)                                 # SETTEXTCHAREXTRA
    w.h(0x020A, 32767, 32767)                          # SETTEXTJUSTIFICATION
    w.rec(0x0521, struct.pack("<h", 32000) + b"ABCD")  # TEXTOUT counting 32000
    # EXTTEXTOUT: y, x, count, options, rect, text, dx (count 65535, little there)
    w.rec(0x0A32, struct.pack("<hhhHhhhh", 10, 10, -1, 0x0006, 0, 0, 1000, 1000) + b"xy")
    w.rec(0x0A32, struct.pack("<hhhH", 500, 500, 4, 0x2000) + b"abcd" + b"\x10\x00" * 3)
    w.h(0x012E, -1)                                    # SETTEXTALIGN every bit
    w.font(1, -3600, b"X" * 40)
    w.sel(1)
    w.rec(0x0521, struct.pack("<h", 3) + b"\xff\xfe\x00\x00" + struct.pack("<hh", 20, 20))
    return w.finish(2)


def bare_bounds():
    w = W()
    w.poly(0x0325, [(-30000, 5), (30000, 7)])
    w.h(0x0213, 32767, -32768)                         # LINETO
    w.h(0x041F, 0, 0, -5, -5)                          # SETPIXEL
    w.h(0x0419, 0, 0, 10, 10)                          # FLOODFILL
    return bare(w, 0)


def region_used_often():
    w = W()
    w.h(0x0103, 8)
    w.h(0x020C, 1000, 1000)
    w.brush(0, 0x00FFFF)
    n = 2000
    scans = b""
    for i in range(n):
        y = i * 30000 // n
        scans += struct.pack("<HhhhhH", 2, y, y + 1, (i * 7) % 900, (i * 7) % 900 + 50, 2)
    w.rec(0x06FF, struct.pack("<hhhhhhhhhh", 0, 6, 0, 0, 0, n, 0, 0, 1000, 30000) + scans)
    for _ in range(20):
        w.h(0x0228, 1, 0)                               # FILLREGION region 1, brush 0
    return w.finish(2)


SLOW = {
    "region-used-often.wmf": region_used_often,
}


SEEDS = {
    "huge-extents.wmf": huge_extents,
    "zero-scale.wmf": zero_scale,
    "negative-scale.wmf": negative_scale,
    "nested-clip.wmf": nested_clip,
    "giant-bitmaps.wmf": giant_bitmaps,
    "text-overrun.wmf": text_overrun,
    "bare-bounds.wmf": bare_bounds,
}


def main(argv):
    pictures = SEEDS
    if len(argv) == 3 and argv[1] == "--slow":
        pictures = SLOW
        argv = argv[1:]
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, make in pictures.items():
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
