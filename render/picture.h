// A picture to show: WMF bytes, placeable or not, and the frame they are
// drawn in.
//
// Nothing here trusts the records: the player walks them one by one and skips
// what is damaged. Only the headers must be sound for a picture to be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/metafile/bytes.h"

namespace qv::render {

// Where the picture lies in its own logical units, and how large it prints.
struct PictureFrame {
    bool placeable = false;
    // The logical rectangle the picture's output fills: the placeable
    // header's bounding box, else the picture's own window (or, without one,
    // the bounds of what it draws).
    double left = 0, top = 0, right = 0, bottom = 0;
    // Logical units per inch: the placeable header's, else the picture's map
    // mode's, else a size that prints at a screen's 96 units per inch.
    double unitsPerInch = 96;

    double width() const { return right > left ? right - left : left - right; }
    double height() const { return bottom > top ? bottom - top : top - bottom; }
    double widthInches() const { return width() / unitsPerInch; }
    double heightInches() const { return height() / unitsPerInch; }
};

// Logical units per inch of the map modes of fixed size (MM_LOMETRIC,
// MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS); 0 for the others.
double fixedModeUnitsPerInch(uint16_t mapMode);

class Picture {
  public:
    // Reads a file's bytes. Fails (nothing, with `error` set) when the bytes
    // hold no metafile header, or the frame is empty.
    static std::optional<Picture> fromBytes(mf::Bytes bytes, std::string* error = nullptr);

    const PictureFrame& frame() const { return frame_; }
    // The METAHEADER and the records after it.
    mf::ByteSpan wmf() const { return mf::ByteSpan(bytes_).subspan(wmfOffset_); }

  private:
    mf::Bytes bytes_;
    size_t wmfOffset_ = 0;
    PictureFrame frame_;
};

}  // namespace qv::render
