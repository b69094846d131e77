#include "render/bitmap.h"

namespace qv::render {

// Placeholders until bitmap drawing lands.
std::optional<Image> decodeDib(mf::ByteSpan, uint16_t, const Palette*, std::string* error) {
    if (error) *error = "bitmaps are not decoded yet";
    return std::nullopt;
}

bool drawBitmapRecord(cairo_t*, DcState&, const mf::Record&, double, double) {
    return false;
}

}  // namespace qv::render
