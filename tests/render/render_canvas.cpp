#include "render/render_canvas.h"

#include <gtest/gtest.h>

#include "engine/picture_builder.h"

namespace qv::test {

Canvas::Canvas(int w, int h)
    : width(w), height(h), surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Canvas::~Canvas() {
    cairo_surface_destroy(surface);
}

uint32_t Canvas::at(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

int Canvas::count(uint32_t rgb, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += at(x, y) == rgb;
    return n;
}

void Canvas::writePng(const std::string& path) const {
    cairo_surface_write_to_png(surface, path.c_str());
}

void playRecords(Canvas& canvas, const std::vector<mf::Bytes>& records, int16_t frameWidth,
                 int16_t frameHeight, bool antialias) {
    PictureBuilder builder;
    for (const mf::Bytes& r : records) builder.add(r);
    std::string error;
    auto picture = render::Picture::fromBytes(
        placeable(builder.wmf(), PlaceableFields{0, 0, frameWidth, frameHeight, 96}), &error);
    ASSERT_TRUE(picture) << error;
    cairo_t* cr = cairo_create(canvas.surface);
    render::PlayOptions options;
    options.antialias = antialias;
    canvas.stats = render::play(*picture, cr, canvas.width, canvas.height, 1.0, options);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
}

}  // namespace qv::test
