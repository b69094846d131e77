// render_compare: how close two renderings of one picture are, whatever their size, margins
// and resolution.
//
//   render_compare [--values] [--grid N] OURS.png OTHER.png
//   render_compare --crop IN.png OUT.png [--max N] [--margin N]
//
// Both images are laid over white (a transparent background is white paper). A pixel is
// drawn when one of its channels is at most 207 (48 below white): the light fringe of
// antialiased edges is not drawing. Each image is trimmed to the bounding box of its drawn
// pixels, and both boxes are divided into the same grid of cells, N cells (default 200) along
// the longer side of the first image's box and as many across as keep its aspect; the second
// box is stretched onto that grid, so that a picture drawn at another scale or with other
// margins lands on the same cells. A cell is drawn when any of its pixels is; its ink is its
// drawn pixel farthest from white, and a cell all of whose pixels are drawn is solid.
//
// Figures:
//  - overlap: the drawn cells of either image that have a drawn cell of the other within one
//    cell (the 3 x 3 cells around them), over the cells drawn in either. 1 when the two
//    drawings cover the same cells give or take one cell; a line drawn one cell off still
//    counts, a line missing from one image does not.
//  - strict IoU: cells drawn in both over cells drawn in either, without the tolerance.
//  - colour agreement: of the drawn cells of either image that have a drawn neighbour in the
//    other (as for overlap), the share whose colour matches one of those neighbours. Two
//    solid cells match when their mean colours lie within 60 (RGB distance, 0-255 per
//    channel); other cells (lines, edges, text), whose colour depends on how much of them
//    a renderer covers, match when their inks point the same way from white within 15
//    degrees, so a thin red line matches a paler antialiased red line but not a black one.
//
// --crop writes IN trimmed to its drawing (with a margin of N pixels, default 4) and scaled
// down, averaging, until its longer side is at most --max pixels (default 800): the
// reference images are kept this way. Exit status: 0, 1 when an image cannot be read or
// written or shows nothing, 2 on bad usage.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kInkLimit = 207;           // a channel at most this is drawn
constexpr double kSolidDistance = 60;    // solid cells: mean colours within this
constexpr double kInkAngleDegrees = 15;  // other cells: ink directions within this

struct Rgb {
    int r = 255, g = 255, b = 255;
};

// An image over white, one Rgb a pixel, rows top-down.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool drawn(const Rgb& p) {
    return std::min({p.r, p.g, p.b}) <= kInkLimit;
}

// The ink of a colour: how far each channel lies below white.
double inkSquared(const Rgb& p) {
    const double r = 255 - p.r, g = 255 - p.g, b = 255 - p.b;
    return r * r + g * g + b * b;
}

// A surface of the PNG laid over white, as RGB24 (nothing when it cannot be read).
cairo_surface_t* loadOverWhite(const char* path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "render_compare: %s: %s\n", path,
                     cairo_status_to_string(cairo_surface_status(png)));
        cairo_surface_destroy(png);
        return nullptr;
    }
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_flush(out);
    return out;
}

Picture pictureOf(cairo_surface_t* s) {
    Picture p;
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = row[x];
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] =
                Rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
        }
    }
    return p;
}

std::optional<Picture> load(const char* path) {
    cairo_surface_t* s = loadOverWhite(path);
    if (!s) return std::nullopt;
    Picture p = pictureOf(s);
    cairo_surface_destroy(s);
    return p;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

Box drawnBox(const Picture& p) {
    Box b{p.width, p.height, 0, 0};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (drawn(p.at(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

struct Cell {
    bool drawn = false;
    bool solid = true;  // every pixel drawn (meaningful only when drawn)
    Rgb ink;            // the drawn pixel farthest from white
    double inkSq = -1;
    double sumR = 0, sumG = 0, sumB = 0;
    int pixels = 0;

    Rgb mean() const {
        return pixels ? Rgb{int(std::lround(sumR / pixels)), int(std::lround(sumG / pixels)),
                            int(std::lround(sumB / pixels))}
                      : Rgb{};
    }
};

struct Grid {
    int width = 0, height = 0;
    std::vector<Cell> cells;
    const Cell& at(int x, int y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    size_t drawnCount() const {
        return size_t(
            std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.drawn; }));
    }
};

Grid gridOf(const Picture& p, const Box& box, int gw, int gh) {
    Grid g;
    g.width = gw;
    g.height = gh;
    g.cells.resize(size_t(gw) * size_t(gh));
    for (int y = box.top; y < box.bottom; ++y) {
        const int cy = int(int64_t(y - box.top) * gh / box.height());
        for (int x = box.left; x < box.right; ++x) {
            const int cx = int(int64_t(x - box.left) * gw / box.width());
            Cell& c = g.cells[size_t(cy) * size_t(gw) + size_t(cx)];
            const Rgb& px = p.at(x, y);
            ++c.pixels;
            c.sumR += px.r;
            c.sumG += px.g;
            c.sumB += px.b;
            if (!drawn(px)) {
                c.solid = false;
                continue;
            }
            c.drawn = true;
            const double k = inkSquared(px);
            if (k > c.inkSq) {
                c.inkSq = k;
                c.ink = px;
            }
        }
    }
    return g;
}

double distance(const Rgb& a, const Rgb& b) {
    const double r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return std::sqrt(r * r + g * g + bl * bl);
}

double inkAngleDegrees(const Rgb& a, const Rgb& b) {
    const double ar = 255 - a.r, ag = 255 - a.g, ab = 255 - a.b;
    const double br = 255 - b.r, bg = 255 - b.g, bb = 255 - b.b;
    const double la = std::sqrt(ar * ar + ag * ag + ab * ab),
                 lb = std::sqrt(br * br + bg * bg + bb * bb);
    if (la == 0 || lb == 0) return la == lb ? 0 : 180;
    const double c = std::clamp((ar * br + ag * bg + ab * bb) / (la * lb), -1.0, 1.0);
    return std::acos(c) * 180 / M_PI;
}

bool sameColour(const Cell& a, const Cell& b) {
    if (a.solid && b.solid) return distance(a.mean(), b.mean()) <= kSolidDistance;
    return inkAngleDegrees(a.ink, b.ink) <= kInkAngleDegrees;
}

struct Comparison {
    size_t drawnA = 0, drawnB = 0, either = 0, both = 0, near = 0;
    size_t compared = 0, agreeing = 0;
    double overlap() const { return either ? double(near) / double(either) : 1; }
    double strictIou() const { return either ? double(both) / double(either) : 1; }
    double colour() const { return compared ? double(agreeing) / double(compared) : 1; }
};

// For each drawn cell of `from`: is a cell of `to` within one cell drawn, and does one of
// those match its colour?
void matchCells(const Grid& from, const Grid& to, Comparison& c) {
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            const Cell& a = from.at(x, y);
            if (!a.drawn) continue;
            bool nearby = false, agree = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= to.width || ny >= to.height) continue;
                    const Cell& b = to.at(nx, ny);
                    if (!b.drawn) continue;
                    nearby = true;
                    if (!agree && sameColour(a, b)) agree = true;
                }
            if (nearby) {
                ++c.near;
                ++c.compared;
                if (agree) ++c.agreeing;
            }
        }
}

Comparison compare(const Grid& a, const Grid& b) {
    Comparison c;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        c.drawnA += a.cells[i].drawn;
        c.drawnB += b.cells[i].drawn;
        c.either += a.cells[i].drawn || b.cells[i].drawn;
        c.both += a.cells[i].drawn && b.cells[i].drawn;
    }
    // A cell drawn in both is counted once in `either` but twice below: count near cells
    // of the union instead.
    Comparison ab, ba;
    matchCells(a, b, ab);
    matchCells(b, a, ba);
    c.compared = ab.compared + ba.compared;
    c.agreeing = ab.agreeing + ba.agreeing;
    size_t near = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Cell& ca = a.at(x, y);
            const Cell& cb = b.at(x, y);
            auto hasNear = [&](const Grid& g) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < g.width && ny < g.height &&
                            g.at(nx, ny).drawn)
                            return true;
                    }
                return false;
            };
            if ((ca.drawn && hasNear(b)) || (cb.drawn && hasNear(a))) ++near;
        }
    c.near = near;
    return c;
}

int runCompare(const char* pathA, const char* pathB, int gridCells, bool valuesOnly) {
    const std::optional<Picture> a = load(pathA), b = load(pathB);
    if (!a || !b) return 1;
    const Box boxA = drawnBox(*a), boxB = drawnBox(*b);
    if (boxA.empty() || boxB.empty()) {
        std::fprintf(stderr, "render_compare: %s shows nothing\n", boxA.empty() ? pathA : pathB);
        if (valuesOnly) std::puts("0 0");
        return 1;
    }
    int gw = gridCells, gh = gridCells;
    if (boxA.width() >= boxA.height())
        gh = std::max(1, int(std::lround(double(gridCells) * boxA.height() / boxA.width())));
    else
        gw = std::max(1, int(std::lround(double(gridCells) * boxA.width() / boxA.height())));
    // A box smaller than the grid leaves cells without pixels: no finer grid than the boxes.
    gw = std::min({gw, boxA.width(), boxB.width()});
    gh = std::min({gh, boxA.height(), boxB.height()});
    const Grid ga = gridOf(*a, boxA, gw, gh), gb = gridOf(*b, boxB, gw, gh);
    const Comparison c = compare(ga, gb);
    if (valuesOnly) {
        std::printf("%.3f %.3f\n", c.overlap(), c.colour());
        return 0;
    }
    auto describe = [](const char* path, const Picture& p, const Box& box) {
        std::printf("%s: %d x %d, drawing %d x %d at (%d, %d), aspect %.3f\n", path, p.width,
                    p.height, box.width(), box.height(), box.left, box.top,
                    double(box.width()) / box.height());
    };
    describe(pathA, *a, boxA);
    describe(pathB, *b, boxB);
    std::printf("grid %d x %d cells: drawn %zu and %zu, in both %zu, in either %zu\n", gw, gh,
                c.drawnA, c.drawnB, c.both, c.either);
    std::printf("overlap (within one cell): %.3f\n", c.overlap());
    std::printf("strict IoU: %.3f\n", c.strictIou());
    std::printf("colour agreement: %.3f (%zu of %zu cells)\n", c.colour(), c.agreeing, c.compared);
    return 0;
}

int runCrop(const char* in, const char* out, int maxSide, int margin) {
    cairo_surface_t* s = loadOverWhite(in);
    if (!s) return 1;
    const Picture p = pictureOf(s);
    Box box = drawnBox(p);
    if (box.empty()) {
        std::fprintf(stderr, "render_compare: %s shows nothing\n", in);
        cairo_surface_destroy(s);
        return 1;
    }
    box.left = std::max(0, box.left - margin);
    box.top = std::max(0, box.top - margin);
    box.right = std::min(p.width, box.right + margin);
    box.bottom = std::min(p.height, box.bottom + margin);
    const double scale = std::min(1.0, double(maxSide) / std::max(box.width(), box.height()));
    const int w = std::max(1, int(std::lround(box.width() * scale)));
    const int h = std::max(1, int(std::lround(box.height() * scale)));
    cairo_surface_t* o = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(o);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, double(w) / box.width(), double(h) / box.height());
    cairo_set_source_surface(cr, s, -box.left, -box.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, box.width(), box.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    const cairo_status_t st = cairo_surface_write_to_png(o, out);
    cairo_surface_destroy(o);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "render_compare: %s: %s\n", out, cairo_status_to_string(st));
        return 1;
    }
    return 0;
}

void usage(std::FILE* f) {
    std::fputs(
        "usage: render_compare [--values] [--grid N] OURS.png OTHER.png\n"
        "       render_compare --crop IN.png OUT.png [--max N] [--margin N]\n"
        "Compares two renderings of one picture: overlap of the drawn cells (within one cell)\n"
        "and agreement of their colours; --values prints the two figures alone. --crop trims\n"
        "an image to its drawing and scales it down to at most N pixels (default 800).\n",
        f);
}

bool number(const char* s, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool values = false, crop = false;
    int grid = 200, maxSide = 800, margin = 4;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasNext = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--values") {
            values = true;
        } else if (a == "--crop") {
            crop = true;
        } else if (a == "--grid" && hasNext && number(argv[i + 1], 4, 4000, grid)) {
            ++i;
        } else if (a == "--max" && hasNext && number(argv[i + 1], 16, 100000, maxSide)) {
            ++i;
        } else if (a == "--margin" && hasNext && number(argv[i + 1], 0, 1000, margin)) {
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "render_compare: bad option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        usage(stderr);
        return 2;
    }
    return crop ? runCrop(files[0], files[1], maxSide, margin)
                : runCompare(files[0], files[1], grid, values);
}
