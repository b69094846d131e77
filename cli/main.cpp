// quorvex: improves and inspects Windows Metafile pictures from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "settings/color_defaults.h"
#include "settings/compute_equals.h"
#include "settings/startup_corrections.h"

namespace qv::cli {

Context::Context() {
    resetColorDefaults(settings, colors);
    ComputeEquals(settings, colors);
    applyStartupCorrections(settings, ProgramKind::CommandLine);
}

bool wantsHelp(const Args& args) {
    for (const auto& a : args)
        if (a == "-h" || a == "--help") return true;
    return false;
}

const std::string* firstOption(const Args& args) {
    for (const auto& a : args)
        if (a.size() > 1 && a[0] == '-') return &a;
    return nullptr;
}

int usageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "quorvex: %s\nusage: %s\n", message.c_str(), usage);
    return kExitUsage;
}

namespace {

// Why standard output failed, when a flush during the command found out.
int outputError = 0;

}  // namespace

void flushOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno;
}

namespace {

constexpr const char* kHelp =
    "usage: quorvex COMMAND [ARGS]\n"
    "\n"
    "Improves Windows Metafile (WMF) pictures written by CAD programs.\n"
    "\n"
    "commands:\n"
    "  improve FILE...         improves pictures under the settings (-o, -d or --in-place)\n"
    "  info FILE...            what a picture holds: header, frame, printed size, extent,\n"
    "                          background, palette column, records and objects\n"
    "  records FILE            every record of a picture, one line each\n"
    "  palette [COLUMN]        the 256 colours of one colour-index palette column (0-8, default "
    "8)\n"
    "  normalize FILE -o OUT   rewrites a picture record by record without changing what it draws\n"
    "  preview FILE [-o OUT]   the picture improved (or --before, --side-by-side) as a PNG,\n"
    "                          SVG or PDF file\n"
    "  options [...]           the stored settings: list, set, load and save option files\n"
    "\n"
    "'quorvex help COMMAND' or 'quorvex COMMAND --help' describes a command.\n"
    "Exit status: 0 success, 1 a file failed, 2 bad usage.\n";

// The command's status, unless what it printed did not reach standard output
// (a full disk, a closed pipe, a device error): then 1 and a message.
int checkedOutput(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno != 0 ? errno : outputError;
    if (flushed && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "quorvex: standard output: %s\n",
                 error != 0 ? std::strerror(error) : "the output could not be written");
    return status == kExitOk ? kExitFailed : status;
}

int runCommand(const std::string& command, const Args& args) {
    if (command == "help" && !args.empty()) {
        // quorvex help COMMAND: the command's own help.
        if (args.size() > 1) return usageError("help takes one command", "quorvex help [COMMAND]");
        if (args[0] != "help" && args[0] != "-h" && args[0] != "--help")
            return runCommand(args[0], {"--help"});
    }
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (command == "improve") return runImprove(args);
    if (command == "info") return runInfo(args);
    if (command == "records") return runRecords(args);
    if (command == "palette") return runPalette(args);
    if (command == "normalize") return runNormalize(args);
    if (command == "options") return runOptions(args);
    if (command == "preview") return runPreview(args);
    std::fprintf(stderr, "quorvex: unknown command '%s'\n\n%s", command.c_str(), kHelp);
    return kExitUsage;
}

}  // namespace
}  // namespace qv::cli

// In a build with the leak checker: the font libraries' caches it is told to
// pass over (render/font_map.cpp) are not listed on standard error at exit,
// which belongs to the command's own messages.
extern "C" __attribute__((used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}

int main(int argc, char** argv) {
    using namespace qv::cli;
    if (argc < 2) {
        std::fputs(kHelp, stderr);
        return kExitUsage;
    }
    return checkedOutput(runCommand(argv[1], Args(argv + 2, argv + argc)));
}
