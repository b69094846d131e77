// Decoding device-independent bitmaps into images: every depth, colour
// tables, bit fields, both row orders and the two run-length encodings.

#include <algorithm>
#include <bit>

#include "engine/metafile/dib.h"
#include "render/bitmap.h"

namespace qv::render {

namespace {

// Compressions besides BI_RGB (0), the plain pixels.
constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr uint32_t kCoreHeaderSize = 12, kInfoHeaderSize = 40;
// BITMAPV2INFOHEADER and later keep the colour masks inside the header.
constexpr uint32_t kMasksInHeaderSize = 52;
// The widest and tallest pattern tile: an image surface may have 32767
// pixels on a side, but one that wide is not repeated at all.
constexpr int kMaxSurfaceSide = 32766;

std::optional<Image> fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

constexpr uint32_t opaque(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// One colour channel of a bit-field pixel: where it lies and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }
    // The channel's value widened (bits repeated) or narrowed to 8 bits.
    uint32_t of(uint32_t pixel) const {
        if (!bits) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return (out >> (filled - 8)) & 0xFF;
    }
};

// The colour table as opaque pixels; entries past its end are black.
std::vector<uint32_t> colorTable(mf::ByteSpan dib, const mf::DibInfo& d, size_t tableOffset,
                                 uint16_t usage, const Palette* palette) {
    std::vector<uint32_t> colors;
    if (d.bitCount > 8) return colors;
    const size_t entries = size_t(1) << d.bitCount;
    colors.assign(entries, opaque(0, 0, 0));
    const size_t entrySize = usage == gdi::DIB_PAL_COLORS      ? 2
                             : d.headerSize == kCoreHeaderSize ? 3
                                                               : 4;
    const size_t end = d.headerSize + d.colorTableBytes;
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = tableOffset + i * entrySize;
        if (at + entrySize > end) break;
        if (usage == gdi::DIB_PAL_COLORS) {
            const uint16_t index = mf::getU16(dib, at);
            if (palette && index < palette->entries.size()) {
                const uint32_t c = palette->entries[index];
                colors[i] = opaque(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            }
        } else {
            colors[i] = opaque(dib[at + 2], dib[at + 1], dib[at]);
        }
    }
    return colors;
}

void decodeRows(mf::ByteSpan pixels, const mf::DibInfo& d, const std::vector<uint32_t>& colors,
                const Channel& red, const Channel& green, const Channel& blue, Image& img) {
    const int rows = img.height;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = pixels.data() + size_t(r) * d.stride;
        uint32_t* dst = img.pixels.data() + size_t(d.topDown() ? r : rows - 1 - r) * img.width;
        switch (d.bitCount) {
            case 1:
            case 4:
            case 8: {
                const unsigned bpp = d.bitCount;
                const unsigned mask = (1u << bpp) - 1;
                for (int x = 0; x < img.width; ++x) {
                    const size_t bit = size_t(x) * bpp;
                    const unsigned index = (src[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
                    dst[x] = colors[index];
                }
                break;
            }
            case 16:
                for (int x = 0; x < img.width; ++x) {
                    const uint32_t p = mf::rdU16(src + 2 * x);
                    dst[x] = opaque(red.of(p), green.of(p), blue.of(p));
                }
                break;
            case 24:
                for (int x = 0; x < img.width; ++x) {
                    const uint8_t* p = src + 3 * x;
                    dst[x] = opaque(p[2], p[1], p[0]);
                }
                break;
            case 32:
                // The fourth byte is no alpha for these records: every pixel is opaque.
                for (int x = 0; x < img.width; ++x) {
                    const uint32_t p = mf::rdU32(src + 4 * x);
                    dst[x] = opaque(red.of(p), green.of(p), blue.of(p));
                }
                break;
        }
    }
}

// Run-length pixels, rows from the bottom. Pixels the runs do not reach
// (skipped by a delta, left at an early end of line or of the bitmap) stay
// transparent: drawn, they leave the destination as it was. Runs past the
// right edge are cut off; the data may end anywhere.
void decodeRle(mf::ByteSpan data, bool fourBits, const std::vector<uint32_t>& colors, Image& img) {
    const int64_t width = img.width, height = img.height;
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    size_t i = 0;
    auto put = [&](unsigned index) {
        if (x < width && y < height)
            img.pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)] = colors[index];
        ++x;
    };
    while (i + 2 <= data.size() && y < height) {
        const unsigned count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            const int64_t n = std::min<int64_t>(count, std::max<int64_t>(0, width - x));
            for (int64_t k = 0; k < n; ++k)
                put(fourBits ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            x += count - n;
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (i + 2 > data.size()) break;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else {  // absolute run of `value` pixels, padded to a whole word
            const size_t bytes = fourBits ? (value + 1) / 2 : value;
            const size_t avail = std::min(bytes, data.size() - i);
            for (unsigned k = 0; k < value; ++k) {
                const size_t at = fourBits ? k / 2 : k;
                if (at >= avail) break;
                const unsigned b = data[i + at];
                put(fourBits ? (k % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
            i += bytes + (bytes & 1);
        }
    }
}

}  // namespace

const Palette& defaultPalette() {
    // COLORREFs: black and the dark colours, the greys and pastels, then the
    // bright colours and white.
    static const Palette palette{{0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                  0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
                                  0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00,
                                  0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}};
    return palette;
}

std::optional<Image> decodeDib(mf::ByteSpan dib, uint16_t usage, const Palette* palette,
                               std::string* error) {
    std::string why;
    const std::optional<mf::DibInfo> info = mf::parseDib(dib, &why, usage);
    if (!info) return fail(error, why);
    const mf::DibInfo& d = *info;

    if (d.compression == 4 || d.compression == 5)
        return fail(error, "JPEG and PNG bitmaps are not drawn");
    if (d.compression == kBiBitfields && d.bitCount != 16 && d.bitCount != 32)
        return fail(error, "bit-field colours need 16 or 32 bits per pixel, not " +
                               std::to_string(d.bitCount));
    const bool rle = d.compression == kBiRle8 || d.compression == kBiRle4;
    if (rle && d.topDown()) return fail(error, "a run-length compressed bitmap is top-down");

    const uint64_t width = uint64_t(d.width);
    const uint64_t height = uint64_t(d.height < 0 ? -int64_t(d.height) : d.height);
    if (width == 0 || height == 0) return fail(error, "the bitmap has no pixels");
    // Checked before anything is allocated: a few bytes of runs may claim
    // a huge bitmap.
    if (width > kMaxBitmapPixels || height > kMaxBitmapPixels || width * height > kMaxBitmapPixels)
        return fail(error, "the bitmap is " + std::to_string(width) + " by " +
                               std::to_string(height) + " pixels, more than " +
                               std::to_string(kMaxBitmapPixels) + " pixels");

    // Masks: in the header from BITMAPV2INFOHEADER on, else right after a
    // BITMAPINFOHEADER; without them 5-5-5 (16 bits) or 8-8-8 (32 bits).
    uint32_t masks[3] = {0, 0, 0};
    size_t tableOffset = d.headerSize;
    if (d.compression == kBiBitfields) {
        const size_t at = d.headerSize >= kMasksInHeaderSize ? kInfoHeaderSize : d.headerSize;
        for (int c = 0; c < 3; ++c) masks[c] = mf::getU32(dib, at + 4 * c);
        if (d.headerSize == kInfoHeaderSize) tableOffset += 12;
    } else if (d.bitCount == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (d.bitCount == 32) {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    const std::vector<uint32_t> colors =
        colorTable(dib, d, tableOffset, usage, palette ? palette : &defaultPalette());

    Image img;
    img.width = int(width);
    img.height = int(height);
    img.pixels.assign(size_t(width * height), 0);
    const size_t pixelOffset = size_t(d.headerSize) + d.colorTableBytes;
    if (rle) {
        mf::ByteSpan data = dib.subspan(pixelOffset);
        if (d.sizeImage != 0 && d.sizeImage < data.size()) data = data.first(d.sizeImage);
        decodeRle(data, d.compression == kBiRle4, colors, img);
    } else {
        decodeRows(dib.subspan(pixelOffset, size_t(d.pixelBytes)), d, colors, Channel(masks[0]),
                   Channel(masks[1]), Channel(masks[2]), img);
    }
    return img;
}

std::optional<Image> decodePatternBrush(const mf::Record& r, const Palette* palette,
                                        std::string* error) {
    if (r.function() != uint16_t(mf::Fn::DibCreatePatternBrush))
        return fail(error, "the record is no DIBCREATEPATTERNBRUSH");
    const mf::RecordOf<mf::Fn::DibCreatePatternBrush> rec(r);
    if (!rec.holds("usage")) return fail(error, "the record is cut off before its bitmap");
    // A BS_PATTERN brush carries its bitmap with colours of its own.
    const uint16_t usage = rec.get("style") == gdi::BS_PATTERN ? 0 : uint16_t(rec.get("usage"));
    const size_t fixed = r.info()->fixedBytes;
    std::optional<Image> img = decodeDib(r.params().subspan(fixed), usage, palette, error);
    // A tile is laid from the device origin, so on a surface (at most
    // kMaxSurfaceSide on a side) no pixel past that is ever seen; a larger
    // one could not even be a surface to paint with.
    if (img && (img->width > kMaxSurfaceSide || img->height > kMaxSurfaceSide)) {
        Image part;
        part.width = std::min(img->width, kMaxSurfaceSide);
        part.height = std::min(img->height, kMaxSurfaceSide);
        part.pixels.reserve(size_t(part.width) * size_t(part.height));
        for (int y = 0; y < part.height; ++y) {
            const auto row = img->pixels.begin() + ptrdiff_t(size_t(y) * size_t(img->width));
            part.pixels.insert(part.pixels.end(), row, row + part.width);
        }
        return part;
    }
    return img;
}

}  // namespace qv::render
