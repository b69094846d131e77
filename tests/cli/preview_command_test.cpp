// quorvex preview and improve --preview: the files written in each format at
// the printed size, the improved picture against what improve writes, side by
// side, the sizes asked for and their limits, bad input and bad command lines.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_helpers.h"
#include "cli/run_program.h"
#include "cli/test_picture.h"
#include "cli/wmf_file.h"
#include "render/output.h"
#include "render/picture.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string joined(const Strings& args) {
    std::string s = "quorvex";
    for (const auto& a : args) s += " " + a;
    return s;
}

// ---- what the files hold ----

struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The w x h pixels from (x, y).
    Png crop(int x, int y, int w, int h) const {
        Png p{w, h, {}};
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) p.pixels.push_back(at(x + c, y + r));
        return p;
    }
    bool operator==(const Png&) const = default;
    size_t count(bool (*pred)(uint32_t)) const {
        return size_t(std::count_if(pixels.begin(), pixels.end(), pred));
    }
};

// The size in the PNG's header.
std::pair<int, int> pngHeaderSize(const fs::path& p) {
    const mf::Bytes b = readFile(p);
    EXPECT_GE(b.size(), 24u) << p;
    if (b.size() < 24) return {0, 0};
    EXPECT_EQ(std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8), 0) << p;
    EXPECT_EQ(std::memcmp(b.data() + 12, "IHDR", 4), 0) << p;
    auto be32 = [&](size_t at) {
        return int(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                   uint32_t(b[at + 3]));
    };
    return {be32(16), be32(20)};
}

Png readPng(const fs::path& p) {
    Png png;
    cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << p;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        png.width = cairo_image_surface_get_width(s);
        png.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < png.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < png.width; ++x) png.pixels.push_back(row[x] & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
    return png;
}

bool isWhite(uint32_t rgb) {
    return rgb == 0xFFFFFF;
}
bool isBlack(uint32_t rgb) {
    return rgb == 0x000000;
}

// Width and height of the page of a PDF (its MediaBox) or an SVG (in points).
std::pair<double, double> pageSize(const fs::path& p) {
    const mf::Bytes b = readFile(p);
    const std::string text(b.begin(), b.end());
    std::smatch m;
    static const std::regex pdf(R"(/MediaBox \[ ?0 0 ([0-9.]+) ([0-9.]+) ?\])");
    static const std::regex svg(R"(<svg[^>]* width="([0-9.]+)pt" height="([0-9.]+)pt")");
    if (std::regex_search(text, m, text.rfind("%PDF", 0) == 0 ? pdf : svg))
        return {std::stod(m[1].str()), std::stod(m[2].str())};
    ADD_FAILURE() << p << " has no page size";
    return {0, 0};
}

// The printed size of a placeable file, in inches.
std::pair<double, double> printedInches(const fs::path& p) {
    const WmfFile f = readWmfFile(p);
    EXPECT_TRUE(f.placeable && f.inch() > 0) << p;
    if (!f.placeable || f.inch() == 0) return {0, 0};
    return {double(f.right() - f.left()) / f.inch(), double(f.bottom() - f.top()) / f.inch()};
}

// A run that wrote OUT: its name first on standard output, then only what the
// drawing skipped; nothing on standard error. `where` is OUT seen from the
// test, when the run had a folder of its own.
void expectWrote(const ProgramResult& r, const fs::path& out, const fs::path& where = {}) {
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_EQ(r.err, "");
    const Strings lines = splitLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], out.string());
    static const std::regex skipped(R"((before|after): \d+ records; .*skipped.*)");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], skipped)) << lines[i];
    EXPECT_TRUE(fs::is_regular_file(where.empty() ? out : where)) << out;
}

// A run that failed with one message and wrote nothing.
void expectRefused(const ProgramResult& r, int status, const std::string& says) {
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exitCode, status) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quorvex: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    if (status == 1) {
        EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;
    }
}

const fs::path kFloorplan = sourcePath("samples/floorplan.wmf");

// The floorplan improved under the stored settings (and `more`), by improve.
fs::path improved(const TempDir& dir, const Strings& more = {}) {
    const fs::path out = dir / "improved.wmf";
    Strings args{"improve", kFloorplan.string(), "-o", out.string(), "-q"};
    args.insert(args.end(), more.begin(), more.end());
    const ProgramResult r = runQuorvex(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    return out;
}

TEST(PreviewCommand, WritesEachFormatAtThePrintedSize) {
    TempDir dir;
    const mf::Bytes input = readFile(kFloorplan);
    const auto [afterW, afterH] = printedInches(improved(dir));
    fs::remove(dir / "improved.wmf");
    ASSERT_GT(afterW, 1);
    struct Case {
        Strings args;
        std::string out;
        double width, height;  // pixels, or points
    };
    const std::vector<Case> cases = {
        {{"--before"}, "before.png", 16 * 96, 11 * 96},
        {{"--before"}, "before.svg", 16 * 72, 11 * 72},
        {{"--before"}, "before.pdf", 16 * 72, 11 * 72},
        {{}, "after.png", std::round(afterW * 96), std::round(afterH * 96)},
        {{}, "after.PDF", afterW * 72, afterH * 72},
        {{}, "after.svg", afterW * 72, afterH * 72},
        {{"--before", "--dpi", "300"}, "fine.png", 16 * 300, 11 * 300},
    };
    Strings written;
    for (const Case& c : cases) {
        Strings args{"preview", kFloorplan.string(), "-o", (dir / c.out).string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        const ProgramResult r = runQuorvex(args);
        expectWrote(r, dir / c.out);
        if (fs::path(c.out).extension() == ".png") {
            EXPECT_EQ(pngHeaderSize(dir / c.out), std::make_pair(int(c.width), int(c.height)));
        } else {
            const auto [w, h] = pageSize(dir / c.out);
            EXPECT_NEAR(w, c.width, 0.01);
            EXPECT_NEAR(h, c.height, 0.01);
        }
        written.push_back(c.out);
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(folderListing(dir.path()), written) << "nothing else is written";
    EXPECT_EQ(readFile(kFloorplan), input);
}

TEST(PreviewCommand, ShowsWhatImproveWritesUnderTheSameSettings) {
    const std::vector<Strings> settings = {{}, {"--set", "Rotation=90", "--set", "Lineoptions=2"}};
    for (const Strings& more : settings) {
        SCOPED_TRACE(joined(more));
        TempDir dir;
        const fs::path file = improved(dir, more);
        Strings args{"preview", kFloorplan.string(), "-o", (dir / "inmemory.png").string()};
        args.insert(args.end(), more.begin(), more.end());
        expectWrote(runQuorvex(args), dir / "inmemory.png");
        expectWrote(runQuorvex({"preview", file.string(), "--before", "-o",
                                (dir / "fromfile.png").string()}),
                    dir / "fromfile.png");
        const Png a = readPng(dir / "inmemory.png"), b = readPng(dir / "fromfile.png");
        EXPECT_GT(a.width, 100);
        EXPECT_TRUE(a == b) << "the improved picture in memory is the one improve writes";
    }
    // Turned, the picture is higher than wide.
    TempDir dir;
    expectWrote(runQuorvex({"preview", kFloorplan.string(), "--set", "Rotation=90", "-o",
                            (dir / "turned.png").string()}),
                dir / "turned.png");
    const auto [w, h] = pngHeaderSize(dir / "turned.png");
    EXPECT_LT(w, h);
}

TEST(PreviewCommand, TheImprovedPictureDiffersFromTheOriginal) {
    // The sample has a black background rectangle, which improving removes.
    TempDir dir;
    expectWrote(runQuorvex({"preview", kFloorplan.string(), "--before", "-o",
                            (dir / "before.png").string()}),
                dir / "before.png");
    expectWrote(runQuorvex({"preview", kFloorplan.string(), "-o", (dir / "after.png").string()}),
                dir / "after.png");
    const Png before = readPng(dir / "before.png"), after = readPng(dir / "after.png");
    ASSERT_GT(before.pixels.size(), 0u);
    ASSERT_GT(after.pixels.size(), 0u);
    EXPECT_GT(before.count(isBlack), before.pixels.size() / 2) << "a black background";
    EXPECT_GT(after.count(isWhite), after.pixels.size() / 2) << "a white page";
    EXPECT_LT(after.count(isBlack), after.pixels.size() / 10);
    EXPECT_EQ(before.at(2, 2), 0x000000u);
    EXPECT_EQ(after.at(2, 2), 0xFFFFFFu);
}

// Where the side-by-side layout puts each picture: the layout the program
// computes, from the same pictures.
render::PageLayout sideBySideLayout(const fs::path& before, const fs::path& after,
                                    const render::OutputSize& size) {
    auto picture = [](const fs::path& p) {
        std::optional<render::Picture> pic = render::Picture::fromBytes(readFile(p));
        EXPECT_TRUE(pic) << p;
        return std::move(*pic);
    };
    const render::Picture b = picture(before), a = picture(after);
    render::OutputError error;
    std::optional<render::PageLayout> L =
        render::imageLayout({render::measurePanel({&b, render::sizeCaption("Before", b.frame())}),
                             render::measurePanel({&a, render::sizeCaption("After", a.frame())})},
                            size, error);
    EXPECT_TRUE(L) << error.message;
    return L ? *L : render::PageLayout{};
}

TEST(PreviewCommand, SideBySideHoldsBothPicturesOnOneScale) {
    TempDir dir;
    const fs::path file = improved(dir);
    for (const render::OutputSize& size : {render::OutputSize{}, render::OutputSize{48, 0}}) {
        SCOPED_TRACE("dpi " + std::to_string(size.dpi));
        const std::string dpi = std::to_string(int(size.dpi));
        for (const char* mode : {"--before", "--side-by-side"}) {
            ProgramResult r = runQuorvex({"preview", kFloorplan.string(), mode, "--dpi", dpi, "-o",
                                          (dir / (mode + std::string(".png"))).string()});
            ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
        }
        expectWrote(runQuorvex({"preview", file.string(), "--before", "--dpi", dpi, "-o",
                                (dir / "after.png").string()}),
                    dir / "after.png");
        const Png before = readPng(dir / "--before.png"), after = readPng(dir / "after.png");
        const Png both = readPng(dir / "--side-by-side.png");
        EXPECT_GT(both.width, before.width + after.width);
        EXPECT_GT(both.height, std::max(before.height, after.height));

        const render::PageLayout L = sideBySideLayout(kFloorplan, file, size);
        ASSERT_EQ(L.panels.size(), 2u);
        ASSERT_EQ(both.width, int(L.width));
        ASSERT_EQ(both.height, int(L.height));
        const render::PanelPlace& b = L.panels[0];
        const render::PanelPlace& a = L.panels[1];
        ASSERT_EQ(int(b.width), before.width);
        ASSERT_EQ(int(a.width), after.width);
        EXPECT_TRUE(both.crop(int(b.x), int(b.y), before.width, before.height) == before);
        EXPECT_TRUE(both.crop(int(a.x), int(a.y), after.width, after.height) == after);
        // A frame around each, and captions under them.
        EXPECT_NE(both.at(int(a.x) - 1, int(a.y) + 5), 0xFFFFFFu);
        EXPECT_NE(both.at(int(a.x) + 5, int(a.y) + after.height), 0xFFFFFFu);
        const Png captions =
            both.crop(0, int(b.captionY), both.width, both.height - int(b.captionY));
        EXPECT_GT(captions.count([](uint32_t c) { return c < 0x808080; }), 50u);
    }
}

TEST(PreviewCommand, AWidthOrAResolutionSizesThePng) {
    TempDir dir;
    struct Case {
        Strings args;
        int width, height;  // 0: not checked
    };
    const std::vector<Case> cases = {
        {{"--before", "--width", "800"}, 800, 550},
        {{"--before", "--dpi", "48"}, 768, 528},
        {{"--before", "--dpi", "12.5"}, 200, 138},
        {{"--side-by-side", "--width", "1200"}, 1200, 0},
        {{"--side-by-side", "--width", "4321"}, 4321, 0},
    };
    for (const Case& c : cases) {
        Strings args{"preview", kFloorplan.string(), "-o", (dir / "p.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        expectWrote(runQuorvex(args), dir / "p.png");
        const auto [w, h] = pngHeaderSize(dir / "p.png");
        EXPECT_EQ(w, c.width);
        if (c.height) {
            EXPECT_EQ(h, c.height);
        }
    }
}

TEST(PreviewCommand, SizesBeyondTheLimitsAreRefusedWithoutTheMemory) {
    TempDir dir;
    // A picture 30000 inches wide (one unit to the inch).
    TestPicture wide = TestPicture::sound();
    wide.right = 30000;
    wide.bottom = 100;
    wide.inch = 1;
    const fs::path huge = dir / "huge.wmf";
    writeFile(huge, wide.bytes());
    const std::string floorplan = kFloorplan.string();
    const std::string out = (dir / "out.png").string();
    struct Case {
        Strings args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{floorplan, "--before", "--dpi", "2401", "-o", out}, "2400 dpi"},
        {{floorplan, "--before", "--dpi", "2400", "-o", out},
         "The preview would be 38400 x 26400 pixels (3.8 GiB); the most is 256 MiB of pixels "
         "and 32767 pixels on a side: use --width or --dpi to make it smaller."},
        {{floorplan, "--width", "40000", "-o", out}, "40000 x "},
        {{floorplan, "--side-by-side", "--dpi", "1500", "-o", out}, "pixels ("},
        {{huge.string(), "--before", "-o", out}, "2880000 x 9600 pixels"},
        {{huge.string(), "--before", "-o", (dir / "out.pdf").string()},
         "30000.00 x 100.00 in; a PDF or SVG page is at most 200 in on a side"},
        {{floorplan, "--side-by-side", "--width", "100", "-o", out}, "captions"},
    };
    for (const Case& c : cases) {
        Strings args{"preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        expectRefused(runQuorvex(args, {.memoryLimit = size_t(1) << 30}), 1, c.says);
        EXPECT_EQ(folderListing(dir.path()), Strings{"huge.wmf"});
    }
    // Within the limits the same picture is shown.
    expectWrote(runQuorvex({"preview", huge.string(), "--before", "--width", "3000", "-o", out}),
                out);
    EXPECT_EQ(pngHeaderSize(out), std::make_pair(3000, 10));
}

TEST(PreviewCommand, BadInputGivesOneMessageAndWritesNothing) {
    TempDir dir;
    const fs::path text = dir / "text.wmf", cut = dir / "cut.wmf", plain = dir / "plain.wmf",
                   empty = dir / "empty.wmf", folder = dir / "folder.wmf";
    writeFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 0, 0, 0,
                     0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0, 0, 0});
    const mf::Bytes sound = TestPicture::sound().bytes();
    writeFile(cut, mf::Bytes(sound.begin(), sound.begin() + 30));
    TestPicture zero = TestPicture::sound();
    zero.right = zero.left;  // an empty frame
    writeFile(empty, zero.bytes());
    writeFile(plain, mf::Bytes(sound.begin() + 22, sound.end()));  // no placeable header
    fs::create_directory(folder);
    const Strings before = folderListing(dir.path());
    struct Case {
        fs::path file;
        Strings mode;
        std::string says;
    };
    const std::vector<Case> cases = {
        {dir / "missing.wmf", {}, "missing.wmf"},
        {dir / "missing.wmf", {"--before"}, "missing.wmf"},
        {text, {"--before"}, "not a Windows metafile"},
        {text, {}, "text.wmf"},
        {cut, {"--side-by-side"}, "cut.wmf"},
        {cut, {}, "cut.wmf"},
        {empty, {"--before"}, "empty frame"},
        {plain, {}, "plain.wmf"},
        {folder, {"--before"}, "folder.wmf"},
    };
    for (const Case& c : cases) {
        Strings args{"preview", c.file.string(), "-o", (dir / "out.png").string()};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        SCOPED_TRACE(joined(args));
        expectRefused(runQuorvex(args), 1, c.says);
        EXPECT_EQ(folderListing(dir.path()), before);
    }
    // A picture without a placeable header is shown as it is.
    expectWrote(
        runQuorvex({"preview", plain.string(), "--before", "-o", (dir / "plain.png").string()}),
        dir / "plain.png");
}

TEST(ReadingPictures, AFolderIsToldInOneLineByEveryCommand) {
    TempDir dir;
    const std::string folder = (dir / "folder.wmf").string();
    fs::create_directory(folder);
    const std::vector<Strings> commands = {
        {"info", folder},
        {"records", folder},
        {"normalize", folder, "-o", (dir / "out.wmf").string()},
        {"improve", folder, "-o", (dir / "out.wmf").string()},
        {"preview", folder, "-o", (dir / "out.png").string()},
        {"preview", folder, "--before", "-o", (dir / "out.png").string()},
    };
    for (const Strings& args : commands) {
        SCOPED_TRACE(joined(args));
        expectRefused(runQuorvex(args), 1, folder);
        EXPECT_EQ(folderListing(dir.path()), Strings{"folder.wmf"});
    }
}

TEST(PreviewCommand, BadCommandLinesExitWith2) {
    TempDir dir;
    const std::string in = kFloorplan.string();
    // A picture named like a PNG: its default preview would be itself.
    const fs::path named = dir / "picture.png";
    writeFile(named, readFile(kFloorplan));
    struct Case {
        Strings args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{}, "no file given"},
        {{in, in}, "one file at a time"},
        {{in, "-o", "out.gif"}, "does not end in .png, .svg or .pdf"},
        {{in, "-o", "out"}, "does not end in"},
        {{in, "-o"}, "-o needs"},
        {{in, "--before", "--side-by-side"}, "choose one of"},
        {{in, "--before", "--before"}, "given twice"},
        {{in, "--width", "0"}, "--width needs"},
        {{in, "--width", "12.5"}, "--width needs"},
        {{in, "--width", "wide"}, "--width needs"},
        {{in, "--dpi", "0"}, "--dpi needs"},
        {{in, "--dpi", "-96"}, "--dpi needs"},
        {{in, "--dpi", "nan"}, "--dpi needs"},
        {{in, "--width", "100", "--dpi", "50"}, "one of --width and --dpi"},
        {{in, "-o", "out.svg", "--width", "100"}, "size a PNG"},
        {{in, "--set", "Rotation"}, "NAME=VALUE"},
        {{in, "--set", "NoSuchSetting=1"}, "no such setting"},
        {{in, "--set", "Rotation=45"}, "Rotation takes"},
        {{in, "--bogus"}, "unknown option"},
        {{named.string()}, "would be written over"},
        {{named.string(), "-o", named.string()}, "would be written over"},
    };
    for (const Case& c : cases) {
        Strings args{"preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        const ProgramResult r = runQuorvex(args, {.workingDirectory = dir.path()});
        expectRefused(r, 2, c.says);
        EXPECT_NE(r.err.find("usage: quorvex preview FILE"), std::string::npos) << r.err;
        EXPECT_EQ(folderListing(dir.path()), Strings{"picture.png"});
    }
    // An option file that is not there is a failed run, as for improve.
    expectRefused(runQuorvex({"preview", in, "--options", (dir / "none.qw3").string()},
                             {.workingDirectory = dir.path()}),
                  1, "no such option file");
}

TEST(PreviewCommand, WritesFilesNamedAfterThePictureInTheCurrentFolder) {
    TempDir dir;
    fs::create_directory(dir / "work");
    const ProgramResult r =
        runQuorvex({"preview", kFloorplan.string()}, {.workingDirectory = dir / "work"});
    expectWrote(r, "floorplan.png", dir / "work" / "floorplan.png");
    EXPECT_EQ(folderListing(dir / "work"), Strings{"floorplan.png"});
    EXPECT_GT(pngHeaderSize(dir / "work" / "floorplan.png").first, 100);
    // A file in the way is replaced whole.
    writeFile(dir / "work" / "floorplan.png", {'o', 'l', 'd'});
    expectWrote(runQuorvex({"preview", kFloorplan.string(), "--before"},
                           {.workingDirectory = dir / "work"}),
                "floorplan.png", dir / "work" / "floorplan.png");
    EXPECT_EQ(pngHeaderSize(dir / "work" / "floorplan.png"), std::make_pair(1536, 1056));
    EXPECT_EQ(folderListing(dir / "work"), Strings{"floorplan.png"});
}

TEST(PreviewCommand, LeavesTheStoredSettingsAndStatisticsAlone) {
    TempDir dir;
    const RunOptions config{.configHome = dir / "config"};
    ProgramResult r = runQuorvex({"options", "set", "Lineoptions", "2"}, config);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    const fs::path registry = dir / "config" / "quorvex" / "registry.reg";
    const mf::Bytes stored = readFile(registry);
    ASSERT_FALSE(stored.empty());
    for (const char* mode : {"--before", "--side-by-side"}) {
        expectWrote(runQuorvex({"preview", kFloorplan.string(), mode, "--set", "Rotation=90", "-o",
                                (dir / "p.png").string()},
                               config),
                    dir / "p.png");
        EXPECT_EQ(readFile(registry), stored) << mode;
    }
    // Improving counts the picture in the statistics; previewing did not.
    r = runQuorvex({"improve", kFloorplan.string(), "-o", (dir / "x.wmf").string()}, config);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_NE(readFile(registry), stored);
}

TEST(PreviewCommand, FailsWhenTheNameCannotBePrinted) {
    TempDir dir;
    const ProgramResult r =
        runQuorvex({"preview", kFloorplan.string(), "-o", (dir / "p.png").string()},
                   {.standardOutput = "/dev/full"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvex: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
}

TEST(PreviewCommand, IsInTheHelp) {
    for (const Strings& args : {Strings{"help", "preview"}, Strings{"preview", "--help"}}) {
        const ProgramResult r = runQuorvex(args);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
        EXPECT_EQ(r.out.rfind("usage: quorvex preview FILE", 0), 0u) << r.out;
    }
    const ProgramResult r = runQuorvex({"--help"});
    EXPECT_NE(r.out.find("preview FILE"), std::string::npos) << r.out;
    const ProgramResult improve = runQuorvex({"help", "improve"});
    EXPECT_NE(improve.out.find("--preview DIR"), std::string::npos) << improve.out;
}

// ---- improve --preview ----

TEST(ImprovePreview, WritesOneSideBySidePngPerImprovedFile) {
    TempDir dir;
    const std::vector<fs::path> inputs = {sourcePath("samples/bracket.wmf"), kFloorplan};
    const fs::path out = dir / "out", previews = dir / "new" / "previews";
    Strings args{"improve"};
    for (const auto& f : inputs) args.push_back(f.string());
    args.insert(args.end(), {"-d", out.string(), "--preview", previews.string(), "-j", "2"});
    const ProgramResult r = runQuorvex(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(splitLines(r.out).size(), inputs.size()) << "the report lines as ever";
    EXPECT_EQ(folderListing(previews), (Strings{"bracket.png", "floorplan.png"}));
    for (const auto& f : inputs) {
        SCOPED_TRACE(f.string());
        const fs::path png = previews / (f.stem().string() + ".png");
        const render::PageLayout L = sideBySideLayout(f, out / f.filename(), {});
        EXPECT_EQ(pngHeaderSize(png), std::make_pair(int(L.width), int(L.height)));
    }
}

TEST(ImprovePreview, PreviewsMadeOnSeveralThreadsAreThoseOfOne) {
    TempDir dir;
    std::vector<fs::path> inputs = wmfFilesIn("samples");
    for (const auto& f : wmfFilesIn("tests/data/real")) inputs.push_back(f);
    ASSERT_GE(inputs.size(), 6u);
    for (const char* jobs : {"1", "4"}) {
        Strings args{"improve"};
        for (const auto& f : inputs) args.push_back(f.string());
        const std::string out = (dir / (std::string("out") + jobs)).string();
        args.insert(args.end(), {"-d", out, "--preview", out + "/p", "-j", jobs, "-q"});
        const ProgramResult r = runQuorvex(args);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    }
    for (const auto& f : inputs) {
        const std::string name = f.stem().string() + ".png";
        SCOPED_TRACE(name);
        const mf::Bytes one = readFile(dir / "out1" / "p" / name);
        EXPECT_GT(one.size(), 100u);
        EXPECT_EQ(one, readFile(dir / "out4" / "p" / name));
    }
}

TEST(ImprovePreview, InPlaceShowsThePictureAsItWasBeforeIt) {
    TempDir dir;
    const fs::path copy = dir / "plan.wmf";
    writeFile(copy, readFile(kFloorplan));
    ProgramResult r =
        runQuorvex({"preview", copy.string(), "--before", "-o", (dir / "original.png").string()});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    r = runQuorvex({"improve", copy.string(), "--in-place", "--preview", (dir / "p").string()});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.describe();
    EXPECT_NE(readFile(copy), readFile(kFloorplan));
    const Png original = readPng(dir / "original.png"), both = readPng(dir / "p" / "plan.png");
    const render::PageLayout L = sideBySideLayout(kFloorplan, copy, {});
    ASSERT_EQ(both.width, int(L.width));
    EXPECT_TRUE(both.crop(int(L.panels[0].x), int(L.panels[0].y), original.width,
                          original.height) == original);
}

TEST(ImprovePreview, AFailedPreviewIsToldAndTheImprovedFileStays) {
    TempDir dir;
    // Something in the way of the preview's name, which is the output's.
    fs::create_directories(dir / "p" / "better.png");
    const fs::path out = dir / "better.wmf";
    const ProgramResult r = runQuorvex(
        {"improve", kFloorplan.string(), "-o", out.string(), "--preview", (dir / "p").string()});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_EQ(r.err, "quorvex: " + (dir / "p" / "better.png").string() +
                         ": cannot be written: " + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(splitLines(r.out).size(), 1u) << "the improved file is reported";
    EXPECT_TRUE(readWmfFile(out).placeable);
}

TEST(ImprovePreview, PreviewsThatWouldMeetAreRefusedBeforeAnyWork) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    writeFile(dir / "a" / "x.wmf", readFile(kFloorplan));
    writeFile(dir / "b" / "x.wmf", readFile(kFloorplan));
    writeFile(dir / "a" / "y.png", readFile(kFloorplan));
    struct Case {
        Strings args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{(dir / "a" / "x.wmf").string(), (dir / "b" / "x.wmf").string(), "--in-place", "--preview",
          (dir / "p").string()},
         "would both be previewed in"},
        {{(dir / "a" / "y.png").string(), "--in-place", "--preview", (dir / "a").string()},
         "would be written over"},
        {{(dir / "a" / "x.wmf").string(), "--in-place", "--preview"}, "--preview needs"},
    };
    for (const Case& c : cases) {
        Strings args{"improve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        expectRefused(runQuorvex(args), 2, c.says);
        EXPECT_EQ(readFile(dir / "a" / "x.wmf"), readFile(kFloorplan));
        EXPECT_FALSE(fs::exists(dir / "p"));
    }
}

}  // namespace
}  // namespace qv::test
