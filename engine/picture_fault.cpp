#include "engine/picture_fault.h"

namespace qv {

std::string PictureFaultMessage(const PictureFault& f) {
    const std::string name = f.file.string();
    switch (f.kind) {
        case PictureFaultKind::None:
            return {};
        case PictureFaultKind::NotWmf:
            return "Not a Windows metafile: " + name;
        case PictureFaultKind::NotPlaceable:
            return "Unsupported windows metafile format";
        case PictureFaultKind::Damaged:
            return "Damaged Windows metafile: " + name + "\n" + f.reason;
        case PictureFaultKind::Unwritable:
            return "Unable to write " + name + ":\n" + f.reason;
        case PictureFaultKind::Refused:
            return f.reason;
        case PictureFaultKind::Missing:
        case PictureFaultKind::Io:
            break;
    }
    return "Unable to open " + name + ":\n" + f.reason;
}

void ShowPictureFault(platform::UserInterface& ui, const PictureFault& f) {
    if (f && !f.shown) ui.ShowError(0, "%s", PictureFaultMessage(f).c_str());
}

std::string PictureFaultLine(const PictureFault& f) {
    if (f.shown) return {};
    std::string line = f.file.string() + ": ";
    switch (f.kind) {
        case PictureFaultKind::None:
            return {};
        case PictureFaultKind::Damaged:
            line += "damaged Windows metafile: ";
            break;
        case PictureFaultKind::Io:
            line += "cannot be read: ";
            break;
        case PictureFaultKind::Unwritable:
            line += "cannot be written: ";
            break;
        default:
            break;
    }
    std::string reason = f.reason;
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    return line + reason;
}

}  // namespace qv
