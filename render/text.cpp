#include "render/text.h"

namespace qv::render {

// Placeholder until text drawing lands: text records are reported as not drawn.
bool drawTextRecord(cairo_t*, DcState&, const mf::Record&) {
    return false;
}

}  // namespace qv::render
