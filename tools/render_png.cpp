// render_png: a WMF picture (placeable or not) drawn by our player on white, as a PNG.
//
//   render_png [--size N] [--no-antialias] FILE.wmf OUT.png
//
// The picture's frame fills the image; its longer side is N pixels (default 800) and the
// other keeps the frame's aspect. Prints what the player met. Exit status: 0, 1 when the
// file cannot be read or is no picture, or the PNG cannot be written, 2 on bad usage.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/picture.h"
#include "render/render.h"

int main(int argc, char** argv) {
    int size = 800;
    bool antialias = true;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (a == "--no-antialias") {
            antialias = false;
        } else if (!a.empty() && a[0] == '-') {
            files.clear();
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2 || size < 1 || size > 20000) {
        std::fputs("usage: render_png [--size N] [--no-antialias] FILE.wmf OUT.png\n", stderr);
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "render_png: %s: cannot be read\n", files[0]);
        return 1;
    }
    qv::mf::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto picture = qv::render::Picture::fromBytes(std::move(bytes), &error);
    if (!picture) {
        std::fprintf(stderr, "render_png: %s: %s\n", files[0], error.c_str());
        return 1;
    }
    const qv::render::PictureFrame& f = picture->frame();
    const double longer = std::max(f.width(), f.height());
    const int w = std::max(1, int(std::lround(size * f.width() / longer)));
    const int h = std::max(1, int(std::lround(size * f.height() / longer)));

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    qv::render::PlayOptions options;
    options.antialias = antialias;
    const qv::render::PlayStats stats = qv::render::play(*picture, cr, w, h, 1.0, options);
    cairo_destroy(cr);
    const cairo_status_t st = cairo_surface_write_to_png(s, files[1]);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "render_png: %s: %s\n", files[1], cairo_status_to_string(st));
        return 1;
    }
    std::printf("%s: %d x %d, %s\n", files[1], w, h, stats.summary().c_str());
    return 0;
}
