// quorvex preview FILE: a picture, improved or as it is, or both side by
// side, drawn into a PNG, SVG or PDF file.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/improve_job.h"
#include "cli/improve_options.h"
#include "cli/picture_file.h"
#include "cli/preview.h"
#include "cli/settings_session.h"

namespace qv::cli {

namespace {
constexpr const char* kUsage =
    "quorvex preview FILE [-o OUT.png|.svg|.pdf] [--before | --side-by-side] "
    "[--width PX | --dpi N] [--options FILE] [--set NAME=VALUE]...";
constexpr const char* kHelp =
    "usage: quorvex preview FILE [-o OUT.png|.svg|.pdf] [--before | --side-by-side]\n"
    "                       [--width PX | --dpi N] [--options FILE] [--set NAME=VALUE]...\n"
    "\n"
    "Draws a WMF picture into an image: by default the picture as 'quorvex improve' would\n"
    "write it under the settings (worked out in memory: nothing but OUT is written).\n"
    "  --before      the picture as it is\n"
    "  --side-by-side\n"
    "                the picture as it is and improved, on one scale, each with its\n"
    "                printed size under it\n"
    "\n"
    "  -o OUT        the file written; its extension gives the format: .png, .svg or .pdf\n"
    "                (default: FILE's name with .png, in the current folder). OUT is\n"
    "                replaced only when the new file is complete; it is never FILE.\n"
    "A PNG has the picture's printed size at a resolution:\n"
    "  --dpi N       N pixels per inch (default 96, at most 2400)\n"
    "  --width PX    the whole image PX pixels wide\n"
    "An image holds at most 256 MiB of pixels and 32767 pixels on a side. An SVG or PDF\n"
    "page has the printed size itself (at most 200 inches on a side).\n"
    "\n"
    "  --options FILE, --set NAME=VALUE\n"
    "                change the settings for this preview, as 'quorvex improve' takes them;\n"
    "                nothing is saved\n"
    "\n"
    "Prints the name of the file written, and what the drawing skipped (records it does\n"
    "not know or that are damaged), one line for each picture that had any.\n"
    "\n"
    "Exit status: 0 written, 1 the picture cannot be shown or the file written, 2 bad usage.\n";

enum class Shows { After, Before, SideBySide };

struct PreviewOptions {
    std::string file;
    std::string output;
    std::optional<Shows> shows;
    std::optional<int> width;
    std::optional<double> dpi;
    RunSettings run;
};

bool parseArgs(const Args& args, PreviewOptions& o, std::string& error) {
    bool filesOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        auto show = [&](Shows s) {
            if (o.shows) {
                error = o.shows == s ? a + " is given twice"
                                     : "choose one of --before and --side-by-side";
                return false;
            }
            o.shows = s;
            return true;
        };
        if (filesOnly || a.size() < 2 || a[0] != '-') {
            if (!o.file.empty()) {
                error = "one file at a time";
                return false;
            }
            o.file = a;
        } else if (a == "--") {
            filesOnly = true;
        } else if (a == "-o" || a == "--output") {
            const std::string* v = value("a file name");
            if (!v) return false;
            if (!o.output.empty()) {
                error = "only one output may be given";
                return false;
            }
            if (v->empty()) {
                error = "the output name is empty";
                return false;
            }
            o.output = *v;
        } else if (a == "--before") {
            if (!show(Shows::Before)) return false;
        } else if (a == "--side-by-side") {
            if (!show(Shows::SideBySide)) return false;
        } else if (a == "--width") {
            const std::string* v = value("a width in pixels");
            double n = 0;
            if (!v) return false;
            if (!parseReal(*v, n) || n < 1 || n > INT_MAX || n != std::floor(n)) {
                error = "--width needs a whole number of pixels of at least 1, not '" + *v + "'";
                return false;
            }
            if (o.width || o.dpi) {
                error = "give one of --width and --dpi, once";
                return false;
            }
            o.width = int(n);
        } else if (a == "--dpi") {
            const std::string* v = value("a resolution in pixels per inch");
            double n = 0;
            if (!v) return false;
            if (!parseReal(*v, n) || !(n > 0)) {
                error = "--dpi needs a number of pixels per inch above 0, not '" + *v + "'";
                return false;
            }
            if (o.width || o.dpi) {
                error = "give one of --width and --dpi, once";
                return false;
            }
            o.dpi = n;
        } else if (ArgTaken t = takeRunSetting(args, i, o.run, error); t != ArgTaken::No) {
            if (t == ArgTaken::Bad) return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    if (o.file.empty()) {
        error = "no file given";
        return false;
    }
    if (std::filesystem::path(o.file).filename().empty()) {
        error = "'" + o.file + "' is not a file name";
        return false;
    }
    return true;
}

// What the drawing skipped in a picture, when it skipped anything.
void reportSkipped(const char* label, const render::PlayStats& s) {
    if (s.unknown == 0 && s.damaged == 0 && s.unsupported == 0 && !s.truncated) return;
    std::printf("%s: %s\n", label, s.summary().c_str());
}

}  // namespace

int runPreview(const Args& args) {
    if (wantsHelp(args)) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    PreviewOptions o;
    std::string error;
    if (!parseArgs(args, o, error)) return usageError(error, kUsage);
    const Shows shows = o.shows.value_or(Shows::After);

    // The output: its format from its extension; by default FILE's name in
    // the current folder as a PNG.
    if (o.output.empty())
        o.output = std::filesystem::path(o.file).filename().replace_extension(".png").string();
    const std::optional<render::OutputFormat> format = render::formatOfName(o.output);
    if (!format) return usageError("'" + o.output + "' does not end in .png, .svg or .pdf", kUsage);
    if (*format != render::OutputFormat::Png && (o.width || o.dpi))
        return usageError("--width and --dpi size a PNG; an SVG or PDF page has the printed size",
                          kUsage);
    if (sameFile(o.output, o.file))
        return usageError("the preview " + o.output + " would be written over " + o.file +
                              "; name another file with -o",
                          kUsage);

    platform::StderrUserInterface ui;
    SettingsSession session(ui);
    if (int status = applyRunSettings(session, o.run, kUsage); status != kExitOk) return status;

    PictureFile pf;
    if (!readPictureFile(o.file, pf)) {
        std::fprintf(stderr, "quorvex: %s: %s\n", o.file.c_str(), pf.error.c_str());
        return kExitFailed;
    }
    std::string why;
    std::optional<render::Picture> before;
    if (shows != Shows::After) {
        before = render::Picture::fromBytes(std::move(pf.bytes), &why);
        if (!before) {
            std::fprintf(stderr, "quorvex: %s: cannot be shown: %s\n", o.file.c_str(), why.c_str());
            return kExitFailed;
        }
    }
    std::optional<render::Picture> after;
    if (shows != Shows::Before) {
        mf::Bytes improved;
        ImproveResult r = improveInMemory(session.settings, o.file, improved);
        std::fputs(describeMessages(r).c_str(), stderr);
        if (!r.ok) return kExitFailed;
        after = render::Picture::fromBytes(std::move(improved), &why);
        if (!after) {
            std::fprintf(stderr, "quorvex: %s: the improved picture cannot be shown: %s\n",
                         o.file.c_str(), why.c_str());
            return kExitFailed;
        }
    }

    render::OutputSize size;
    if (o.width) size.width = *o.width;
    if (o.dpi) size.dpi = *o.dpi;
    const PreviewResult written =
        writePreview(previewPanels(before ? &*before : nullptr, after ? &*after : nullptr),
                     o.output, *format, size);
    switch (written.status) {
        case PreviewResult::Status::Written:
            break;
        case PreviewResult::Status::Refused:
            std::fprintf(stderr, "quorvex: %s: %s: %s\n", o.file.c_str(), written.message.c_str(),
                         *format == render::OutputFormat::Png
                             ? "use --width or --dpi to make it smaller."
                             : "write a PNG instead (--width or --dpi give its size).");
            return kExitFailed;
        case PreviewResult::Status::Failed:
            std::fprintf(stderr, "quorvex: %s: %s\n", o.file.c_str(), written.message.c_str());
            return kExitFailed;
        case PreviewResult::Status::Unwritable:
            std::fprintf(stderr, "quorvex: %s: cannot be written: %s\n", o.output.c_str(),
                         written.message.c_str());
            return kExitFailed;
    }
    std::printf("%s\n", o.output.c_str());
    const bool both = before && after;
    for (size_t i = 0; i < written.stats.size(); ++i)
        reportSkipped(both     ? (i == 0 ? "before" : "after")
                      : before ? "before"
                               : "after",
                      written.stats[i]);
    return kExitOk;
}

}  // namespace qv::cli
