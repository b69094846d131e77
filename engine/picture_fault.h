// Why a picture could not be read from or written to a file: a value with the
// kind of failure and its reason, which the program's edge (a message box, the
// command line) turns into one message.
#pragma once

#include <filesystem>
#include <string>

#include "platform/user_interface.h"

namespace qv {

enum class PictureFaultKind {
    None,
    Missing,       // the file does not exist (or the clipboard holds no picture)
    NotWmf,        // too short to be a Windows metafile
    NotPlaceable,  // no placeable header
    Damaged,       // the headers or records do not hold together
    Io,            // the file cannot be read: permissions, a folder, a device error, memory
    Unwritable,    // the result cannot be written
    Refused,       // the picture cannot be improved under the settings (too large)
};

struct PictureFault {
    PictureFaultKind kind = PictureFaultKind::None;
    std::filesystem::path file;  // the file the fault is about
    std::string reason;          // why, without the file's name: "No such file or directory"
    bool shown = false;          // told already, through the engine's user interface

    explicit operator bool() const { return kind != PictureFaultKind::None; }
};

// The message box text of a fault: "Unable to open %s:\n%s", "Not a Windows
// metafile: %s", "Unsupported windows metafile format", "Damaged Windows
// metafile: %s\n%s" or "Unable to write %s:\n%s".
std::string PictureFaultMessage(const PictureFault& fault);

// Shows the fault in one message box through `ui`, unless it was shown already.
void ShowPictureFault(platform::UserInterface& ui, const PictureFault& fault);

// One line for the command line, without the program's name: "FILE: reason"
// (empty for a fault that was shown already).
std::string PictureFaultLine(const PictureFault& fault);

}  // namespace qv
