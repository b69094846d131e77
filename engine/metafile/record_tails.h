// The variable-length parts of records, each decoded in one place.
//
// The player, the dump, the validator and the record passes all read text,
// polygon counts, fonts and the short bitmap form through these decoders, so
// that they agree on where each part lies and on what a record holds.
// A decoder never reads outside the record; what does not fit is said in its
// result, never guessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/metafile/bytes.h"
#include "engine/metafile/records.h"

namespace qv::mf {

// ExtTextOut options that bring the rectangle along.
constexpr uint16_t kEtoOpaque = 0x0002;
constexpr uint16_t kEtoClipped = 0x0004;

// TEXTOUT: length, string padded to whole words, y, x.
struct TextOutLayout {
    bool hasLength = false;  // the length word is there
    bool fits = false;       // the string and the position lie inside the record
    size_t length = 0;
    size_t textWords = 0;  // the string, padded to whole words
    size_t yWord = 0;      // parameter words of the position
    size_t xWord = 0;

    // The string; empty unless it fits.
    std::string_view text(const Record& r) const;
    int16_t x(const Record& r) const { return r.i16(xWord); }
    int16_t y(const Record& r) const { return r.i16(yWord); }
};
TextOutLayout decodeTextOut(const Record& r);

// EXTTEXTOUT: y, x, length, options (the fixed fields), the rectangle
// (left, top, right, bottom) when the options ask for it, the string padded
// to whole words and, when the record is exactly long enough, one advance per
// character.
struct ExtTextOutLayout {
    bool hasFixed = false;  // y, x, length and options are there
    bool hasRectWords = false;
    bool textFits = false;  // the string lies inside the record
    uint16_t length = 0;
    uint16_t options = 0;
    bool hasRect = false;      // the options ask for the rectangle
    size_t rectWord = 4;       // left, top, right, bottom
    size_t textWord = 4;       // first word of the string
    size_t textWords = 0;      // the string, padded to whole words
    bool hasAdvances = false;  // the record holds exactly one advance per character after it
    size_t advancesWord = 0;

    std::string_view text(const Record& r) const;
    // The sum of the advances, each read as unsigned 16-bit; 0 without them.
    int64_t advanceSum(const Record& r) const;
};
ExtTextOutLayout decodeExtTextOut(const Record& r);

// POLYPOLYGON: polygon count, one point count per polygon, then all points.
struct PolyPolygonLayout {
    bool hasCount = false;   // the polygon count is there
    bool countsFit = false;  // every per-polygon count is there
    bool pointsFit = false;  // every point is there
    size_t polygons = 0;
    uint64_t points = 0;  // the sum of the counts (0 unless they fit)
    size_t firstPointWord = 0;

    uint16_t count(const Record& r, size_t polygon) const { return r.u16(1 + polygon); }
    // Bytes of the parameters the polygons use.
    uint64_t bytes() const { return 2 + 2 * uint64_t(polygons) + 4 * points; }
};
PolyPolygonLayout decodePolyPolygon(const Record& r);

// The 16-bit LOGFONT of a CREATEFONTINDIRECT record.
struct LogFont {
    int16_t height = 0;
    int16_t width = 0;
    int16_t escapement = 0;   // tenths of a degree
    int16_t orientation = 0;  // tenths of a degree
    int16_t weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName;  // up to the first NUL, at most 32 bytes

    static constexpr size_t kFixedBytes = 18;
    static constexpr size_t kFaceBytes = 32;

    static LogFont fromParams(ByteSpan params);  // missing bytes read as 0
    // The parameters a recorder writes: the fixed fields and a face name of
    // 32 bytes, zero after its end.
    Bytes toParams() const;
};
inline LogFont decodeLogFont(const Record& r) {
    return LogFont::fromParams(r.params());
}

}  // namespace qv::mf
