// The command line of quorvex improve: files, where the results go, the
// number of workers and the settings changed for this run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/settings_session.h"
#include "settings/wmf_settings.h"

namespace qv::cli {

enum class OutputMode { None, File, Folder, InPlace };

struct SettingChange {
    std::string name;
    std::string value;
};

// The settings changed for one run: --options FILE and --set NAME=VALUE,
// as improve and preview take them.
struct RunSettings {
    std::vector<SettingChange> changes;
    std::string optionsFile;  // --options FILE: an option file for this run only
};

struct ImproveOptions {
    std::vector<std::string> files;
    OutputMode mode = OutputMode::None;
    std::string output;  // the file of -o or the folder of -d
    unsigned jobs = 0;   // 0: one per hardware thread
    RunSettings run;
    std::string previewDir;  // --preview DIR: a side-by-side PNG of each improved file
    bool quiet = false;
};

enum class ArgTaken { No, Yes, Bad };

// When args[i] is --set or --options: takes it and its value into `run`
// (i moves to the value) and says Yes, or Bad with `error` set when the value
// is missing or malformed. No for any other argument.
ArgTaken takeRunSetting(const Args& args, size_t& i, RunSettings& run, std::string& error);

// A finite real number, all of the text (no spaces).
bool parseReal(const std::string& text, double& value);

// Reads the arguments; false with `error` set on bad usage. Settings are
// only collected here; applySetting checks them.
bool parseImproveArgs(const Args& args, ImproveOptions& options, std::string& error);

// Sets one setting from NAME=VALUE text. False with `error` naming the setting
// and what it accepts when the name is unknown or the value refused.
bool applySetting(WmfSettings& settings, const SettingChange& change, std::string& error);

// Loads the stored settings into `session`, then the run's option file and
// changes. kExitOk, or the exit status after the message has been printed:
// 1 when the option file is missing or cannot be loaded, 2 (with `usage`)
// when a --set is refused.
int applyRunSettings(SettingsSession& session, const RunSettings& run, const char* usage);

// The file each input is written to, in input order. False with `error` set
// when two inputs would be written to the same file.
bool planTargets(const ImproveOptions& options, std::vector<std::filesystem::path>& targets,
                 std::string& error);

// With --preview DIR: the preview of each target, DIR/NAME.png after the
// target's name. False with `error` set when two previews would be one file,
// or a preview would be an input or a target.
bool planPreviews(const ImproveOptions& options, const std::vector<std::filesystem::path>& targets,
                  std::vector<std::filesystem::path>& previews, std::string& error);

// True when the two paths name one file: the same name, or two names (links,
// folders reached two ways) of one existing file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv::cli
