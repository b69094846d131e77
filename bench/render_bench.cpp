// qv_bench render: how fast our player draws placeable WMF files onto an image 2000 pixels
// wide, in memory and to a PNG file, beside the memory-copy bound and beside libwmf's wmf2gd
// and LibreOffice drawing the same files in the same run.
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench.h"
#include "render/picture.h"
#include "render/render.h"

extern char** environ;

namespace qv::bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp =
    "usage: qv_bench render [--quick] [--width N] [--no-peers] FILE...\n"
    "\n"
    "For each placeable WMF file, times drawing it N pixels wide (default 2000; the height\n"
    "keeps the picture's aspect), each the best of several runs (runs are repeated until they\n"
    "took 0.5 s and there were 3 of them, or until they took 3 s):\n"
    "  play     our player onto an image in memory (cleared to white before each run)\n"
    "  png      the file read, parsed, played onto a new image and written as a PNG file\n"
    "  wmf2gd   libwmf's wmf2gd writing a PNG of the same size, when it is installed\n"
    "  soffice  LibreOffice (soffice --headless --convert-to png), when it is installed, and\n"
    "           beside it once the same on a picture of one line: its start-up, which the\n"
    "           difference of the two leaves out\n"
    "and prints the file's size and records, MB/s (10^6 bytes of the file per second),\n"
    "millions of records per second, the ratio to the memory-copy bound measured first in\n"
    "the same run, and the peak memory of one run of our rows. After the files, one line per\n"
    "row compares MB/s across the files, to show whether the time grows with the size.\n"
    "The other programs run as processes of their own; their rows are wall times.\n"
    "--quick: 0.05 s and 2 runs, or 0.5 s, and no LibreOffice. --no-peers: neither wmf2gd\n"
    "nor LibreOffice.\n"
    "Exit status 1 when a file is no picture, a run plays another number of records than\n"
    "the first, the player finds the picture damaged or draws nothing, or a PNG is not\n"
    "written.\n";

std::optional<mf::Bytes> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return mf::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's path when it lies in a folder of PATH, else nothing.
std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t colon = std::min(all.find(':', start), all.size());
        const fs::path candidate = fs::path(all.substr(start, colon - start)) / name;
        if (colon > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return std::nullopt;
}

// Runs `argv` with standard output and error thrown away and waits for it; its exit
// status, or -1 when it did not exit normally or could not be started.
int runQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture of one line, for LibreOffice's start-up.
mf::Bytes onePictureLine() {
    std::vector<uint16_t> w = {
        // placeable header: key, hmf, box 0,0-1000,1000, inch 1000, reserved, checksum
        0xCDD7, 0x9AC6, 0, 0, 0, 1000, 1000, 1000, 0, 0, 0,
        // METAHEADER: type, header size, version, size (2 words), objects, max record (2), 0
        1, 9, 0x0300, 0, 0, 0, 5, 0, 0,
        // MOVETO 100,100; LINETO 900,900 (y before x); EOF
        5, 0, 0x0214, 100, 100, 5, 0, 0x0213, 900, 900, 3, 0, 0};
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= w[size_t(i)];
    w[10] = sum;
    const size_t words = w.size() - 11;
    w[14] = uint16_t(words & 0xFFFF);
    w[15] = uint16_t(words >> 16);
    mf::Bytes b;
    for (uint16_t v : w) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

struct Figure {
    explicit Figure(const char* m, bool onlyTime = false) : mode(m), timeOnly(onlyTime) {}
    const char* mode = "";
    int runs = 0;
    double best = 0;      // seconds
    long long peak = -1;  // bytes, -1 unknown
    bool measured = false;
    bool timeOnly = false;  // a time of its own, not of the file (no rates)
    std::string note;       // why it was not measured
};

struct Table {
    int nameWidth = 4;
    double bound = 0;  // memory-copy bound, bytes per second

    void header() const {
        std::printf("\n%-*s %9s %9s %10s  %-16s %5s %10s %8s %8s %9s %8s\n", nameWidth, "file",
                    "size MB", "records", "pixels", "mode", "runs", "best ms", "MB/s", "Mrec/s",
                    "x memcpy", "peak MB");
    }
    void row(const std::string& name, double bytes, size_t records, const std::string& pixels,
             const Figure& f, bool first) const {
        if (first)
            std::printf("%-*s %9.3f %9zu %10s  ", nameWidth, name.c_str(), bytes / 1e6, records,
                        pixels.c_str());
        else
            std::printf("%-*s %9s %9s %10s  ", nameWidth, "", "", "", "");
        if (!f.measured) {
            std::printf("%-16s %s\n", f.mode, f.note.c_str());
            return;
        }
        if (f.timeOnly) {
            std::printf("%-16s %5d %10.1f   (a picture of one line)\n", f.mode, f.runs,
                        f.best * 1e3);
            return;
        }
        const double rate = bytes / f.best;
        std::printf("%-16s %5d %10.1f %8.2f %8.3f %9.6f ", f.mode, f.runs, f.best * 1e3, rate / 1e6,
                    double(records) / f.best / 1e6, rate / bound);
        if (f.peak < 0)
            std::printf("%8s\n", "n/a");
        else
            std::printf("%8.1f\n", double(f.peak) / 1e6);
    }
};

struct Options {
    bool quick = false;
    int width = 2000;
    bool peers = true;
};

struct Peers {
    std::optional<fs::path> wmf2gd, soffice;
    fs::path folder;    // where their files go
    fs::path profile;   // LibreOffice's user profile, made by the warm-up
    fs::path tinyFile;  // one line, for LibreOffice's start-up
    Figure sofficeStart{"soffice start-up", true};
};

// LibreOffice converting `file` into `out` at w x h pixels.
std::vector<std::string> sofficeCommand(const Peers& p, const fs::path& file, const fs::path& out,
                                        int w, int h) {
    const std::string filter =
        "png:draw_png_Export:{\"PixelWidth\":{\"type\":\"long\",\"value\":\"" + std::to_string(w) +
        "\"},\"PixelHeight\":{\"type\":\"long\",\"value\":\"" + std::to_string(h) + "\"}}";
    return {p.soffice->string(),
            "-env:UserInstallation=file://" + p.profile.string(),
            "--headless",
            "--convert-to",
            filter,
            "--outdir",
            out.string(),
            file.string()};
}

// Times an external command writing `product`; false when it fails or writes nothing.
bool timeCommand(const std::vector<std::string>& argv, const fs::path& product, bool quick,
                 Figure& f) {
    bool ok = true;
    std::error_code ec;
    f.best = bestSeconds([&] { fs::remove(product, ec); },
                         [&] { ok = runQuietly(argv) == 0 && ok; }, quick, f.runs);
    ok = ok && fs::exists(product, ec);
    f.measured = ok;
    if (!ok) f.note = "failed (exit status not 0, or no PNG written)";
    return ok;
}

struct Result {
    std::string name;
    double bytes = 0;
    std::vector<Figure> figures;
};

bool benchFile(const fs::path& path, const Options& opt, Peers& peers, const Table& table,
               std::vector<Result>& results) {
    const std::optional<mf::Bytes> bytes = readBytes(path);
    if (!bytes) {
        std::fprintf(stderr, "qv_bench: %s: cannot be read\n", path.c_str());
        return false;
    }
    std::string error;
    const std::optional<render::Picture> picture = render::Picture::fromBytes(*bytes, &error);
    if (!picture) {
        std::fprintf(stderr, "qv_bench: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const render::PictureFrame& frame = picture->frame();
    const int w = opt.width;
    const int h = std::max(1, int(std::lround(w * frame.height() / frame.width())));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    auto clear = [&] {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    // The first run, untimed, gives the records every run must play and the peak memory.
    clear();
    render::PlayStats first;
    Figure play{"play"};
    play.peak = peakBytesDuring([&] { first = render::play(*picture, cr, w, h); });
    cairo_surface_flush(surface);
    // Something must be drawn: a pixel that is not white.
    bool drawn = false;
    {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h && !drawn; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < w && !drawn; ++x) drawn = row[x] != 0xFFFFFFFF;
        }
    }
    if (!drawn) {
        // Nothing to time: a player that draws nothing would be timed for ever.
        std::fprintf(stderr, "qv_bench: %s: nothing was drawn\n", path.c_str());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return false;
    }
    bool agree = true;
    play.best = bestSeconds(
        clear, [&] { agree = render::play(*picture, cr, w, h).records == first.records && agree; },
        opt.quick, play.runs);
    play.measured = true;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const fs::path png = peers.folder / (path.stem().string() + ".png");
    bool written = true;
    auto toPng = [&] {
        const std::optional<mf::Bytes> b = readBytes(path);
        std::optional<render::Picture> p = b ? render::Picture::fromBytes(*b) : std::nullopt;
        if (!p) {
            written = false;
            return;
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* c = cairo_create(s);
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_paint(c);
        agree = render::play(*p, c, w, h).records == first.records && agree;
        cairo_destroy(c);
        written = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS && written;
        cairo_surface_destroy(s);
    };
    Figure file{"png"};
    file.peak = peakBytesDuring(toPng);
    file.best = bestSeconds(nullptr, toPng, opt.quick, file.runs);
    file.measured = true;

    Result result{path.filename().string(), double(bytes->size()), {play, file}};
    if (opt.peers) {
        Figure gd{"wmf2gd"};
        if (peers.wmf2gd) {
            const fs::path out = peers.folder / (path.stem().string() + ".wmf2gd.png");
            timeCommand({peers.wmf2gd->string(), "--maxwidth=" + std::to_string(w),
                         "--maxheight=" + std::to_string(h), "--maxpect", "-o", out.string(),
                         path.string()},
                        out, opt.quick, gd);
        } else {
            gd.note = "not installed (libwmf-bin): skipped";
        }
        result.figures.push_back(gd);
        Figure lo{"soffice"};
        if (opt.quick) {
            lo.note = "skipped with --quick";
        } else if (peers.soffice) {
            const fs::path out = peers.folder / "soffice";
            timeCommand(sofficeCommand(peers, path, out, w, h),
                        out / (path.stem().string() + ".png"), opt.quick, lo);
        } else {
            lo.note = "not installed (libreoffice-draw): skipped";
        }
        result.figures.push_back(lo);
        if (lo.measured) result.figures.push_back(peers.sofficeStart);
    }

    const std::string pixels = std::to_string(w) + "x" + std::to_string(h);
    for (size_t i = 0; i < result.figures.size(); ++i)
        table.row(result.name, result.bytes, first.records, pixels, result.figures[i], i == 0);
    results.push_back(result);

    bool ok = true;
    if (!agree) {
        std::fprintf(stderr,
                     "qv_bench: %s: a run played another number of records than the first\n",
                     path.c_str());
        ok = false;
    }
    if (first.damaged || first.truncated) {
        std::fprintf(stderr, "qv_bench: %s: the player found the picture damaged (%s)\n",
                     path.c_str(), first.summary().c_str());
        ok = false;
    }
    if (!written) {
        std::fprintf(stderr, "qv_bench: %s: the PNG was not written\n", png.c_str());
        ok = false;
    }
    return ok;
}

// One line per mode: MB/s of each file, and the last file's over the first's.
void reportScaling(const std::vector<Result>& results) {
    if (results.size() < 2) return;
    std::printf(
        "\nMB/s by file size (the last over the first: 1.00 when the time grows as the size):\n");
    for (size_t m = 0; m < results[0].figures.size(); ++m) {
        const Figure& f0 = results[0].figures[m];
        if (!f0.measured || f0.timeOnly) continue;
        std::printf("  %-8s", f0.mode);
        double firstRate = 0, lastRate = 0;
        bool all = true;
        for (const Result& r : results) {
            if (m >= r.figures.size() || !r.figures[m].measured) {
                all = false;
                continue;
            }
            const double rate = r.bytes / r.figures[m].best / 1e6;
            std::printf("  %.1f MB: %.2f", r.bytes / 1e6, rate);
            if (firstRate == 0) firstRate = rate;
            lastRate = rate;
        }
        if (all && firstRate > 0) std::printf("   (%.2f)", lastRate / firstRate);
        std::printf("\n");
    }
}

}  // namespace

int runRender(const Args& args) {
    Options opt;
    std::vector<fs::path> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--quick") {
            opt.quick = true;
        } else if (a == "--no-peers") {
            opt.peers = false;
        } else if (a == "--width" && i + 1 < args.size()) {
            opt.width = std::atoi(args[++i].c_str());
            if (opt.width < 16 || opt.width > 20000) {
                std::fprintf(stderr, "qv_bench render: bad width %s\n", args[i].c_str());
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "qv_bench render: unknown option %s\n%s", a.c_str(), kHelp);
            return 2;
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "qv_bench render: no file given\n%s", kHelp);
        return 2;
    }

    Table table;
    table.bound = reportDefaultCopyBound(opt.quick);
    if (table.bound <= 0) return 1;
    std::printf("peak memory: %s\n", peakMemoryMethod());

    TempFolder temp;
    if (temp.path().empty()) {
        std::fprintf(stderr, "qv_bench render: no temporary folder\n");
        return 1;
    }
    Peers peers;
    peers.folder = temp.path();
    if (opt.peers) {
        peers.wmf2gd = findProgram("wmf2gd");
        if (!opt.quick) peers.soffice = findProgram("soffice");
        std::printf("wmf2gd: %s\n",
                    peers.wmf2gd ? peers.wmf2gd->c_str() : "not installed (libwmf-bin): skipped");
        std::printf("soffice: %s\n", opt.quick       ? "skipped with --quick"
                                     : peers.soffice ? peers.soffice->c_str()
                                                     : "not installed (libreoffice-draw): skipped");
    }
    if (peers.soffice) {
        // A profile of its own, made by a first run that is not timed; then the start-up alone.
        peers.profile = temp.path() / "soffice-profile";
        peers.tinyFile = temp.path() / "one-line.wmf";
        const mf::Bytes tiny = onePictureLine();
        std::ofstream(peers.tinyFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(tiny.data()), std::streamsize(tiny.size()));
        const fs::path out = temp.path() / "soffice";
        const auto cmd = sofficeCommand(peers, peers.tinyFile, out, opt.width, opt.width);
        if (runQuietly(cmd) != 0) {
            std::printf("soffice: does not run here: skipped\n");
            peers.soffice.reset();
        } else {
            timeCommand(cmd, out / "one-line.png", opt.quick, peers.sofficeStart);
        }
    }

    for (const auto& f : files)
        table.nameWidth = std::max(table.nameWidth, int(f.filename().string().size()));
    table.header();
    bool ok = true;
    std::vector<Result> results;
    for (const auto& f : files) ok = benchFile(f, opt, peers, table, results) && ok;
    reportScaling(results);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

}  // namespace qv::bench
