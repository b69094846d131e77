// Bitmaps blitted from part of their source: after a turn the output must
// show the pixels the source showed, turned. And a turned bitmap is never one
// that our own reader refuses (the first such picture came from the clipboard
// fuzz target and is kept in fuzz/crashes/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/dib_rotate.h"
#include "engine/mapping.h"
#include "engine/metafile/dib.h"
#include "engine/metafile/gdi.h"
#include "engine/metafile/records.h"
#include "engine/metafilepict.h"
#include "engine/render.h"
#include "picture_builder.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

using mf::Bytes;
using mf::Fn;
using mf::Record;

// Pixels in picture order: rows from the top, each row from the left.
using Image = std::vector<std::vector<uint32_t>>;

// The pixels a blit record takes from its 24-bit bitmap. STRETCHDIB counts y
// of a bottom-up bitmap from its bottom row (as StretchDIBits does); the
// blits of a bitmap selected into a DC count it from the top.
Image shownPixels(const Record& r) {
    const bool stretchDib = r.function() == uint16_t(Fn::StretchDib);
    const bool oneSize = r.function() == uint16_t(Fn::DibBitBlt);
    const mf::ByteSpan dib = r.params().subspan(r.info()->fixedBytes);
    const std::optional<mf::DibInfo> d = mf::parseDib(dib);
    EXPECT_TRUE(d);
    if (!d) return {};
    EXPECT_EQ(d->bitCount, 24);
    const int32_t W = d->width, H = d->topDown() ? -d->height : d->height;
    const int32_t x = r.field("xSrc"), y = r.field("ySrc");
    const int32_t w = oneSize ? r.field("destWidth") : r.field("srcWidth");
    const int32_t h = oneSize ? r.field("destHeight") : r.field("srcHeight");
    const int32_t top = (stretchDib && !d->topDown()) ? H - y - h : y;
    const uint8_t* pixels = dib.data() + d->headerSize + d->colorTableBytes;
    Image img;
    for (int32_t row = top; row < top + h; ++row) {
        std::vector<uint32_t> line;
        for (int32_t col = x; col < x + w; ++col) {
            EXPECT_TRUE(row >= 0 && row < H && col >= 0 && col < W)
                << "the source rectangle leaves the bitmap at (" << col << ", " << row << ")";
            if (row < 0 || row >= H || col < 0 || col >= W) return img;
            const int32_t stored = d->topDown() ? row : H - 1 - row;
            const uint8_t* p = pixels + size_t(stored) * d->stride + size_t(col) * 3;
            line.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
        img.push_back(line);
    }
    return img;
}

// Turned clockwise on screen.
Image turned(const Image& in, int rotation) {
    const size_t h = in.size(), w = h ? in[0].size() : 0;
    Image out;
    if (rotation == 180) {
        out.assign(h, std::vector<uint32_t>(w));
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) out[h - 1 - y][w - 1 - x] = in[y][x];
    } else {
        out.assign(w, std::vector<uint32_t>(h));
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                if (rotation == 90)
                    out[x][h - 1 - y] = in[y][x];
                else
                    out[w - 1 - x][y] = in[y][x];
            }
    }
    return out;
}

// A blit of the part (1, 1)-(4, 3) of a 6 x 4 bitmap.
Bytes partialBlit(Fn fn, const Bytes& dib) {
    mf::RecordBuilder b{uint16_t(fn)};
    b.u32(0x00CC0020);
    if (fn == Fn::StretchDib) b.u16(0);
    if (fn == Fn::DibBitBlt) {
        b.i16(1).i16(1).i16(2).i16(3);  // ySrc, xSrc, height, width
    } else {
        b.i16(2).i16(3).i16(1).i16(1);  // srcHeight, srcWidth, ySrc, xSrc
        b.i16(200).i16(300);            // destHeight, destWidth
    }
    return b.i16(500).i16(400).bytes(dib).finish();  // yDest, xDest
}

TEST(PartialBlit, ATurnedBitmapShowsTheSamePixelsTurned) {
    for (Fn fn : {Fn::StretchDib, Fn::DibStretchBlt, Fn::DibBitBlt}) {
        for (bool topDown : {false, true}) {
            const Bytes record = partialBlit(fn, patternDib(6, 4, 24, topDown));
            const Image source = shownPixels(view(record));
            ASSERT_EQ(source.size(), 2u);
            for (int rotation : {90, 180, 270}) {
                SCOPED_TRACE(mf::recordName(uint16_t(fn)) + (topDown ? ", top-down" : "") +
                             ", rotation " + std::to_string(rotation));
                TestEngine t;
                t.settings.Rotation = rotation;
                CMetafile pic;
                loadPlaceableBytes(
                    t.engine, pic,
                    placeable(PictureBuilder({rec::setWindowExt(2000, 2000), rec::moveTo(0, 0),
                                              rec::lineTo(2000, 2000), record})
                                  .wmf(),
                              {0, 0, 2000, 2000, 1000}));
                ASSERT_TRUE(pic.IsLoaded());
                std::vector<Bytes> out;
                for (const Bytes& r : recordsOf(*renderToPicture(t.engine, pic)))
                    if (functionOf(r) == uint16_t(fn)) out.push_back(r);
                ASSERT_EQ(out.size(), 1u);
                EXPECT_EQ(shownPixels(view(out[0])), turned(source, rotation));
            }
        }
    }
}

TEST(PartialBlit, TheSourceRectangleTurnsWithTheBitmap) {
    struct Case {
        int rotation;
        bool fromBottom;
        SourceRect expected;
    };
    // (1, 1) 3 x 2 in a bitmap 6 wide and 4 high.
    const std::vector<Case> cases = {
        {0, false, {1, 1, 3, 2}},   {90, false, {1, 1, 2, 3}}, {180, false, {2, 1, 3, 2}},
        {270, false, {1, 2, 2, 3}}, {90, true, {1, 2, 2, 3}},  {180, true, {2, 1, 3, 2}},
        {270, true, {1, 1, 2, 3}},  {45, false, {1, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + (c.fromBottom ? " from the bottom" : ""));
        EXPECT_EQ(turnSourceRect({1, 1, 3, 2}, 6, 4, c.rotation, c.fromBottom), c.expected);
    }
}

// A bitmap with no rows but 2^31 - 2^27 of them said, 32 bits deep: turned
// it would be too wide for any reader.
TEST(PartialBlit, ABitmapTooWideOnceTurnedIsPlacedUnturned) {
    Bytes dib(40, 0);
    mf::wrU32(&dib[0], 40);
    mf::wrU32(&dib[4], 0);                      // width
    mf::wrU32(&dib[8], uint32_t(-2012348416));  // top-down height
    mf::wrU16(&dib[12], 1);                     // planes
    mf::wrU16(&dib[14], 32);                    // bits per pixel
    ASSERT_TRUE(mf::parseDib(dib));
    for (int rotation : {90, 270}) {
        SCOPED_TRACE(rotation);
        const std::optional<Bytes> t = RotateDib(dib, 0, rotation);
        if (t) {
            std::string error;
            EXPECT_TRUE(mf::parseDib(*t, &error)) << error;
        }
    }
}

// The clipboard fuzz target's picture: every improvement of it reads back.
TEST(PartialBlit, TheFuzzedClipboardPictureImprovesIntoOneWeRead) {
    const Bytes input = readFile(sourcePath("fuzz/crashes/clipboard-stretchdib-too-wide.bin"));
    // The clipboard description, then a placeable file.
    constexpr size_t kClipboardBytes = 160, kPlaceable = 22;
    ASSERT_GT(input.size(), kClipboardBytes + kPlaceable);
    mf::MetafileHandle source =
        mf::parseMetafile(mf::ByteSpan(input).subspan(kClipboardBytes + kPlaceable), nullptr, 0);
    ASSERT_TRUE(source);
    for (int rotation : {0, 90, 180, 270}) {
        for (int crop : {1, 0}) {
            SCOPED_TRACE("rotation " + std::to_string(rotation) + (crop ? ", crop" : ""));
            TestEngine t;
            t.settings.Rotation = rotation;
            t.settings.Crop = crop;
            mf::METAFILEPICT pict{mf::MM_ANISOTROPIC, 21000, 21000, source.get()};
            CMetafile pic;
            pic.LoadClipboardPicture(t.engine, pict, 0, 0);
            ASSERT_TRUE(pic.IsLoaded());
            mf::MetafileHandle out = renderToPicture(t.engine, pic);
            std::string error;
            EXPECT_TRUE(mf::parseMetafile(out->bits(), &error)) << error;
        }
    }
}

}  // namespace
}  // namespace qv::test
