// Where a render must put the coordinates of a source record: the crop
// rectangle and rotation of one render, and a check of one output record
// against the source record it was made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cmetafile.h"
#include "engine/engine_state.h"
#include "engine/mapping.h"
#include "engine/metafile/records.h"
#include "settings/wmf_settings.h"

namespace qv::test {

// The crop rectangle, rotation and output size of one render.
struct Placement {
    Rect crop;
    int rotation = 0;
    Size size;

    bool quarter() const { return rotation == 90 || rotation == 270; }
    Point16 map(int32_t x, int32_t y) const { return MapPoint(crop, rotation, x, y); }
    // A difference of two points, turned as the points are.
    Point16 turn(int32_t dx, int32_t dy) const;
};

// What a render of `picture` under `settings` should use: the crop rectangle
// (the frame when nothing is drawn), the rotation, the turned size.
Placement placementOf(const WmfSettings& settings, const CMetafile& picture);

// Records whose coordinates a render places: drawing records, clip
// rectangles, window and viewport offsets.
bool isPlacedRecord(uint16_t function);

// The output writes TEXTOUT as EXTTEXTOUT.
uint16_t writtenAs(uint16_t function);

// An ESCAPE that carries an enhanced-metafile copy of the picture (an
// MFCOMMENT whose data starts with "WMFC").
bool isEmbeddedCopy(const mf::Record& r);

// A RECTANGLE at left 0 and top 0: the background rectangle.
bool isBackgroundRect(const mf::Record& r);

// Empty when the output record holds the source record's coordinates mapped
// as `p` says (and everything else that must stay, such as the text);
// otherwise what differs.
std::string mappingMismatch(const Placement& p, const mf::Record& in, const mf::Record& out);

// The rectangles of a 16-bit region object (CREATEREGION parameters);
// std::nullopt when the region is damaged.
std::optional<std::vector<Rect>> regionBoxes(mf::ByteSpan params);

// The boxes mapped and put in order (left < right, top < bottom); std::nullopt
// when a mapped coordinate does not fit in 16 bits.
std::optional<std::vector<Rect>> mappedBoxes(const Placement& p, const std::vector<Rect>& boxes);

// Empty when the two sets of boxes cover exactly the same area; otherwise a
// point covered by one and not the other.
std::string coverageMismatch(const std::vector<Rect>& expected, const std::vector<Rect>& actual);

}  // namespace qv::test
