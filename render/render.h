// Playing a picture's records onto a Cairo drawing surface.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/picture.h"

namespace qv::render {

struct PlayOptions {
    // Smooth edges of fills, text and bitmaps. Pens always draw whole
    // pixels, as the platform draws them.
    bool antialias = true;
};

// What the player met on its way through the records.
struct PlayStats {
    size_t records = 0;      // records read before META_EOF
    size_t unknown = 0;      // functions the player does not know: skipped
    size_t damaged = 0;      // records whose fields promise more than they hold: skipped
    size_t unsupported = 0;  // known records the surface cannot do (FLOODFILL on a vector surface)
    bool truncated = false;  // the record chain broke off before META_EOF

    // "12 records; 1 unknown and 2 damaged skipped", for the command line.
    std::string summary() const;
};

// Plays the picture so that its frame fills (0, 0)-(width, height) of cr's
// current user space, one device pixel being `pixel` user units (1 on an
// image surface; on a vector surface the size of a pixel at the resolution
// meant, so that a cosmetic pen keeps its width). Nothing outside that
// rectangle is touched. cr's state is restored afterwards.
PlayStats play(const Picture& picture, cairo_t* cr, double width, double height, double pixel = 1.0,
               const PlayOptions& options = {});

}  // namespace qv::render
