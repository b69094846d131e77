#include "render/render.h"

namespace qv::render {

std::string PlayStats::summary() const {
    return std::to_string(records) + " records";
}

PlayStats play(const Picture&, cairo_t*, double, double, double, const PlayOptions&) {
    return {};
}

}  // namespace qv::render
