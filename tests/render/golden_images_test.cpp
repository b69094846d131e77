// Our player's images of every picture of tests/data/real/ and samples/, and of
// the samples as the improvement (default settings) writes them, against the
// images kept in tests/data/render/ours/NAME.png: a changed rendering is a
// reviewed change.
//
// Each picture is drawn antialiased on white, its frame filling an image whose
// longer side is kSize pixels. An image matches when at most kMaxDiffering
// pixels in 10,000 have a channel more than kChannelTolerance levels away from
// the kept image (so that another build of Cairo may round an edge
// differently, while a missing line, glyph or fill shows).
//
// When a rendering is meant to change, run the tests with
// QV_UPDATE_RENDER_IMAGES=1 in the environment: the images are written anew
// (and the tests pass); look at every image that changed before committing it.
// A failing test writes our image and a difference image (changed pixels in
// red) to the folder its message names.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render.h"
#include "platform/user_interface.h"
#include "render/picture.h"
#include "render/render.h"
#include "settings/color_defaults.h"
#include "settings/compute_equals.h"
#include "settings/program_kind.h"
#include "settings/startup_corrections.h"
#include "settings/wmf_settings.h"
#include "support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kSize = 480;
constexpr int kChannelTolerance = 2;
constexpr int kMaxDiffering = 2;  // per 10,000 pixels

struct Case {
    std::string name;  // the image's name: the file's stem, "-improved" for an improved sample
    fs::path source;
    bool improved = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const char* folder : {"tests/data/real", "samples"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(test::sourcePath(folder)))
            if (e.path().extension() == ".wmf") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) out.push_back({f.stem().string(), f, false});
    }
    std::vector<Case> improved;
    for (const Case& c : out)
        if (c.source.parent_path().filename() == "samples")
            improved.push_back({c.name + "-improved", c.source, true});
    out.insert(out.end(), improved.begin(), improved.end());
    return out;
}

bool updating() {
    const char* v = std::getenv("QV_UPDATE_RENDER_IMAGES");
    return v && std::string(v) == "1";
}

fs::path keptImage(const std::string& name) {
    return test::sourcePath("tests/data/render/ours") / (name + ".png");
}

// The samples as `quorvex improve` writes them under the default settings.
std::vector<uint8_t> improvedBytes(const fs::path& source, const test::TempDir& dir) {
    WmfSettings settings;
    PaletteColorSource colors{settings};
    resetColorDefaults(settings, colors);
    ComputeEquals(settings, colors);
    applyStartupCorrections(settings, ProgramKind::CommandLine);
    platform::RecordingUserInterface ui;
    Engine engine{settings, ui};
    const fs::path target = dir / source.filename().string();
    const PictureFault fault = ImprovePlaceableFile(engine, source, target, 0);
    EXPECT_FALSE(fault) << source << ": " << fault.reason;
    return test::readFile(target);
}

struct Surface {
    cairo_surface_t* s = nullptr;
    explicit Surface(cairo_surface_t* surface) : s(surface) {}
    ~Surface() { cairo_surface_destroy(s); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    // 0xRRGGBB; the images are opaque.
    uint32_t at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(s) + size_t(y) * size_t(cairo_image_surface_get_stride(s));
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
};

std::unique_ptr<Surface> draw(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string error;
    const auto picture = render::Picture::fromBytes(bytes, &error);
    if (!picture) {
        ADD_FAILURE() << name << ": " << error;
        return nullptr;
    }
    const render::PictureFrame& f = picture->frame();
    const double longer = std::max(f.width(), f.height());
    const int w = std::max(1, int(std::lround(kSize * f.width() / longer)));
    const int h = std::max(1, int(std::lround(kSize * f.height() / longer)));
    auto out = std::make_unique<Surface>(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    cairo_t* cr = cairo_create(out->s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    render::play(*picture, cr, w, h);
    cairo_destroy(cr);
    cairo_surface_flush(out->s);
    return out;
}

int channelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return d;
}

class GoldenImages : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenImages, MatchesTheKeptImage) {
    const Case& c = GetParam();
    test::TempDir dir;
    const std::vector<uint8_t> bytes =
        c.improved ? improvedBytes(c.source, dir) : test::readFile(c.source);
    ASSERT_FALSE(bytes.empty()) << c.source;
    const auto ours = draw(bytes, c.name);
    ASSERT_TRUE(ours);

    // A picture of these shows something: an empty image is never kept.
    bool drawn = false;
    for (int y = 0; y < ours->height() && !drawn; ++y)
        for (int x = 0; x < ours->width() && !drawn; ++x) drawn = ours->at(x, y) != 0xFFFFFF;
    ASSERT_TRUE(drawn) << c.name << ": the player drew nothing";

    const fs::path kept = keptImage(c.name);
    if (updating()) {
        fs::create_directories(kept.parent_path());
        ASSERT_EQ(cairo_surface_write_to_png(ours->s, kept.c_str()), CAIRO_STATUS_SUCCESS) << kept;
        std::printf("rewrote %s\n", kept.c_str());
        return;
    }
    ASSERT_TRUE(fs::exists(kept)) << kept << " is missing: run the render tests with "
                                  << "QV_UPDATE_RENDER_IMAGES=1 and look at the image";
    Surface expected(cairo_image_surface_create_from_png(kept.c_str()));
    ASSERT_EQ(cairo_surface_status(expected.s), CAIRO_STATUS_SUCCESS) << kept;
    ASSERT_EQ(expected.width(), ours->width()) << c.name << ": the image's size changed";
    ASSERT_EQ(expected.height(), ours->height()) << c.name << ": the image's size changed";
    // Kept images are written from RGB24 surfaces and read back as such.
    ASSERT_EQ(cairo_image_surface_get_format(expected.s), CAIRO_FORMAT_RGB24) << kept;

    const int w = ours->width(), h = ours->height();
    Surface diff(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    unsigned char* diffData = cairo_image_surface_get_data(diff.s);
    const int diffStride = cairo_image_surface_get_stride(diff.s);
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        auto* diffRow = reinterpret_cast<uint32_t*>(diffData + size_t(y) * size_t(diffStride));
        for (int x = 0; x < w; ++x) {
            const int d = channelDistance(ours->at(x, y), expected.at(x, y));
            worst = std::max(worst, d);
            const bool differs = d > kChannelTolerance;
            differing += differs;
            // Changed pixels red, the rest a pale copy of ours.
            const uint32_t v = ours->at(x, y);
            const uint32_t pale = ((((v >> 16) & 255) + 3 * 255) / 4 << 16) |
                                  ((((v >> 8) & 255) + 3 * 255) / 4 << 8) |
                                  (((v & 255) + 3 * 255) / 4);
            diffRow[x] = differs ? 0xFF0000 : pale;
        }
    }
    cairo_surface_mark_dirty(diff.s);
    const long allowed = long(w) * h * kMaxDiffering / 10000;
    if (differing > allowed) {
        const fs::path out = fs::temp_directory_path() / "qv-render-golden";
        fs::create_directories(out);
        cairo_surface_write_to_png(ours->s, (out / (c.name + ".png")).c_str());
        cairo_surface_write_to_png(diff.s, (out / (c.name + ".diff.png")).c_str());
        ADD_FAILURE() << c.name << ": " << differing << " of " << long(w) * h
                      << " pixels differ by more than " << kChannelTolerance << " levels (at most "
                      << allowed << " may; the largest difference is " << worst
                      << "). Ours and the differences (red) are in " << out
                      << "; a change meant to be is kept with QV_UPDATE_RENDER_IMAGES=1";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenImages, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// Every kept image belongs to a picture that is still drawn: a renamed or
// removed picture leaves no image behind that nothing checks.
TEST(GoldenImagesFolder, HoldsOnlyImagesOfThePictures) {
    const fs::path folder = test::sourcePath("tests/data/render/ours");
    if (updating() || !fs::exists(folder)) return;
    std::vector<std::string> names;
    for (const Case& c : cases()) names.push_back(c.name + ".png");
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(std::find(names.begin(), names.end(), e.path().filename().string()), names.end())
            << e.path() << " is the image of no picture";
}

}  // namespace
}  // namespace qv
