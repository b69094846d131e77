#include "render/render.h"

#include "render/player.h"

namespace qv::render {

std::string PlayStats::summary() const {
    std::string s = std::to_string(records) + (records == 1 ? " record" : " records");
    std::string skipped;
    auto add = [&](size_t n, const char* what) {
        if (n == 0) return;
        skipped += (skipped.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(unknown, "unknown");
    add(damaged, "damaged");
    if (!skipped.empty()) s += "; skipped " + skipped;
    if (unsupported) s += "; " + std::to_string(unsupported) + " not drawn on this surface";
    if (truncated) s += "; the records break off before their end";
    return s;
}

PlayStats play(const Picture& picture, cairo_t* cr, double width, double height, double pixel,
               const PlayOptions& options) {
    if (!(width > 0 && height > 0 && pixel > 0)) return {};
    cairo_save(cr);
    cairo_scale(cr, pixel, pixel);
    Player player(cr, picture.frame(), width / pixel, height / pixel, options);
    player.run(picture.wmf());
    cairo_restore(cr);
    return player.stats();
}

}  // namespace qv::render
