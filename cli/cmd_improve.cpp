// quorvex improve FILE...: each picture rewritten under the settings, on
// several threads, with one report line per file in input order.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/improve_job.h"
#include "cli/improve_options.h"
#include "cli/improve_progress.h"
#include "cli/improve_runner.h"
#include "cli/preview.h"
#include "cli/settings_session.h"
#include "platform/system_error.h"

namespace qv::cli {

namespace {
constexpr const char* kUsage =
    "quorvex improve FILE... (-o OUT | -d DIR | --in-place) [-j N] [--options FILE] "
    "[--set NAME=VALUE]... [--preview DIR] [-q]";
constexpr const char* kHelp =
    "usage: quorvex improve FILE... (-o OUT | -d DIR | --in-place) [-j N] [--options FILE]\n"
    "                       [--set NAME=VALUE]... [--preview DIR] [-q]\n"
    "\n"
    "Improves placeable WMF pictures from CAD programs: pens get their widths and colours,\n"
    "fills and text their colours, the background rectangle is removed (or stretched over\n"
    "the picture), outlines that only retrace a filled polygon are left out, and the\n"
    "picture is cropped to what is drawn, turned, and given its printed size.\n"
    "\n"
    "Where the results go (one of them is required; nothing is overwritten unasked):\n"
    "  -o OUT        the improved picture of the one FILE is written to OUT (OUT may be FILE,\n"
    "                or /dev/stdout, which then gets no report line)\n"
    "  -d DIR        each FILE is written to DIR with its own name; DIR is created if needed;\n"
    "                a FILE that is in DIR already is refused (that is --in-place)\n"
    "  --in-place    each FILE is replaced by its improved picture\n"
    "Two files that would be written to the same place are refused before any work.\n"
    "A file is replaced only when its new version is complete: a file that fails leaves\n"
    "its target as it was.\n"
    "\n"
    "Options:\n"
    "  -j N          improve N files at a time (default: one per processor)\n"
    "  --options FILE\n"
    "                use the settings of an option file (.qw3; a .pc2 plotter configuration\n"
    "                gives pen widths and pen numbers) for this run\n"
    "  --set NAME=VALUE\n"
    "                change one setting for this run (names without regard to case), e.g.\n"
    "                --set Rotation=90, --set Crop=0, --set IsMetric=1, --set Lineoptions=2\n"
    "                --set FixedWidth=0.02; a value the setting does not take is refused.\n"
    "The run starts from the stored settings ('quorvex options' shows them); --options and\n"
    "--set change them for this run only and are never saved. The number of pictures\n"
    "improved is added to the stored statistics.\n"
    "  --preview DIR a PNG of each improved picture beside the picture as it was, at its\n"
    "                printed size at 96 dpi, is written to DIR/NAME.png after the output's\n"
    "                name; DIR is created if needed. A preview that fails is told and\n"
    "                makes the exit status 1; the improved file stays.\n"
    "  -q            no report lines and no progress line; messages about files are\n"
    "                still printed\n"
    "\n"
    "For each file one line on standard output, in the order of the files:\n"
    "  OUT: W x H in; P pens, F fills, C colours rewritten; O outlines removed;\n"
    "  background removed|kept|none; B bitmaps turned; I -> O records\n"
    "with the printed size in centimetres (cm) when IsMetric is 1, and the record counts\n"
    "of the input and the output, the end record included. Errors go to standard error\n"
    "as \"quorvex: FILE: message\". On a terminal a progress line is shown on standard error.\n"
    "\n"
    "Exit status: 0 all files improved, 1 a file failed, 2 bad usage.\n";

// True when `path` is where standard output goes (/dev/stdout, or the file or
// pipe it was opened on): the picture goes there, so the report lines do not.
bool isStandardOutput(const std::string& path) {
    struct stat out {
    }, target{};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &target) == 0 &&
           out.st_dev == target.st_dev && out.st_ino == target.st_ino;
}

// Creates the folder if needed; false after saying why it cannot be had.
bool createFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "quorvex: %s: cannot create the folder: %s\n", folder.c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return false;
    }
    return true;
}

unsigned defaultJobs() {
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace

int runImprove(const Args& args) {
    if (wantsHelp(args)) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    ImproveOptions options;
    std::string error;
    if (!parseImproveArgs(args, options, error)) return usageError(error, kUsage);

    // The stored settings, as every program loads them; an option file and
    // single settings change them for this run only.
    platform::StderrUserInterface ui;
    SettingsSession session(ui);
    if (int status = applyRunSettings(session, options.run, kUsage); status != kExitOk)
        return status;

    std::vector<std::filesystem::path> targets, previews;
    if (!planTargets(options, targets, error) || !planPreviews(options, targets, previews, error))
        return usageError(error, kUsage);

    if (options.mode == OutputMode::Folder && !createFolder(options.output)) return kExitFailed;
    if (!options.previewDir.empty() && !createFolder(options.previewDir)) return kExitFailed;

    if (options.mode == OutputMode::File && isStandardOutput(options.output)) options.quiet = true;

    const WmfSettings& settings = session.settings;
    int32_t pictures = 0;
    ProgressLine progress(!options.quiet && stderrIsTerminal(), options.files.size());
    bool allOk = true;
    RunCallbacks callbacks;
    callbacks.job = [&](size_t i) {
        if (previews.empty()) return improveFile(settings, options.files[i], targets[i]);
        // The picture as it was, before --in-place replaces it.
        mf::Bytes before = readForPreview(options.files[i]);
        ImproveResult r = improveFile(settings, options.files[i], targets[i]);
        if (r.ok) writeImprovePreview(r, std::move(before), previews[i]);
        return r;
    };
    callbacks.report = [&](ImproveResult& r) {
        progress.clear();
        std::string messages = describeMessages(r);
        if (!messages.empty()) {
            flushOutput();
            std::fputs(messages.c_str(), stderr);
            std::fflush(stderr);
        }
        if (r.ok && !options.quiet) {
            std::puts(describeResult(r).c_str());
            flushOutput();
        }
        allOk = allOk && r.ok && r.previewFailure.empty();
        pictures += r.ok ? 1 : 0;
    };
    callbacks.tick = [&](size_t done, uintmax_t bytes) { progress.update(done, bytes); };
    runInOrder(options.files.size(), options.jobs ? options.jobs : defaultJobs(), callbacks);
    progress.clear();
    // The statistics count every rewritten picture; nothing else is stored.
    errno = 0;
    if (pictures > 0 && !session.store.AddJobsToStatistics(pictures)) {
        const std::string why = platform::SystemErrorText();
        std::fprintf(stderr, "quorvex: the picture count could not be added to %s: %s\n",
                     session.registry.path().c_str(), why.c_str());
    }
    return allOk ? kExitOk : kExitFailed;
}

}  // namespace qv::cli
