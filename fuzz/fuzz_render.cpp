// Input: a picture file (placeable or bare WMF). A picture that has a frame is
// played onto a small image surface inside a border the player must not
// touch; afterwards the context must be usable (no error status) and its
// transformation the caller's again. The last byte of the input chooses the
// size of the picture and the antialiasing, so the corpus carries both.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/metafile/bytes.h"
#include "render/picture.h"
#include "render/render.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

struct Shape {
    int width, height;
    bool antialias;
};

// Small sizes keep the runs fast; 1 x 1 and a thin strip try the edges of
// the mapping.
constexpr Shape kShapes[] = {{96, 72, true}, {96, 72, false}, {1, 1, true}, {200, 3, true}};

constexpr int kBorder = 4;
constexpr uint32_t kBorderColour = 0xFF123456;  // opaque ARGB

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string error;
    const auto picture = qv::render::Picture::fromBytes(qv::mf::Bytes(data, data + size), &error);
    if (!picture) return 0;
    const Shape shape = kShapes[data[size - 1] % (sizeof kShapes / sizeof kShapes[0])];

    const int sw = shape.width + 2 * kBorder, sh = shape.height + 2 * kBorder;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1);
    cairo_paint(cr);
    cairo_translate(cr, kBorder, kBorder);

    qv::render::PlayOptions options;
    options.antialias = shape.antialias;
    qv::render::play(*picture, cr, shape.width, shape.height, 1.0, options);

    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        fail("the player left the context in error", cairo_status_to_string(cairo_status(cr)));
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != kBorder || m.y0 != kBorder)
        fail("the player did not restore the context's transformation");

    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < sw; ++x) {
            const bool inside = x >= kBorder && x < kBorder + shape.width && y >= kBorder &&
                                y < kBorder + shape.height;
            if (!inside && row[x] != kBorderColour)
                fail("the player drew outside its rectangle",
                     "pixel (" + std::to_string(x - kBorder) + ", " + std::to_string(y - kBorder) +
                         ") of a " + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height) + " picture");
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
