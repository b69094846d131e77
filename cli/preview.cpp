#include "cli/preview.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <span>

#include "platform/files.h"
#include "platform/system_error.h"

namespace qv::cli {

std::vector<render::Panel> previewPanels(const render::Picture* before,
                                         const render::Picture* after) {
    if (before && after)
        return {{before, render::sizeCaption("Before", before->frame())},
                {after, render::sizeCaption("After", after->frame())}};
    return {{before ? before : after, ""}};
}

namespace {

PreviewResult renderAndWrite(const std::vector<render::Panel>& panels,
                             const std::filesystem::path& path, render::OutputFormat format,
                             const render::OutputSize& size) {
    PreviewResult result;
    render::OutputFile file;
    if (render::OutputError error = render::renderPictureFile(panels, format, size, file)) {
        result.status = error.kind == render::OutputError::Kind::Refused
                            ? PreviewResult::Status::Refused
                            : PreviewResult::Status::Failed;  // the message says it all
        result.message = error.message;
        return result;
    }
    const std::span<const uint8_t> pieces[] = {file.bytes};
    errno = 0;
    if (!platform::writeFileAtomically(path, pieces)) {
        if (errno == 0) errno = EIO;
        result.status = PreviewResult::Status::Unwritable;
        result.message = platform::SystemErrorText();
        return result;
    }
    result.stats = std::move(file.stats);
    return result;
}

void previewImproved(ImproveResult& r, mf::Bytes before, const std::filesystem::path& path) {
    auto fail = [&](const std::string& why) { r.previewFailure = why; };
    // Only a file can be read back: not standard output or a device.
    struct stat st {};
    if (::stat(r.target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail("no preview: the improved picture did not go to a file");
    std::string text;
    errno = 0;
    if (platform::readWholeFile(r.target, text) != platform::ReadStatus::Ok)
        return fail("no preview: " + r.target.string() +
                    " cannot be read: " + platform::SystemErrorText());
    std::string why;
    std::optional<render::Picture> original = render::Picture::fromBytes(std::move(before), &why);
    if (!original) return fail("no preview: " + r.source + ": " + why);
    std::optional<render::Picture> improved =
        render::Picture::fromBytes(mf::Bytes(text.begin(), text.end()), &why);
    if (!improved) return fail("no preview: " + r.target.string() + ": " + why);
    PreviewResult written = renderAndWrite(previewPanels(&*original, &*improved), path,
                                           render::OutputFormat::Png, render::OutputSize{});
    switch (written.status) {
        case PreviewResult::Status::Written:
            return;
        case PreviewResult::Status::Unwritable:
            return fail("cannot be written: " + written.message);
        default:
            return fail("no preview: " + written.message);
    }
}

}  // namespace

PreviewResult writePreview(const std::vector<render::Panel>& panels,
                           const std::filesystem::path& path, render::OutputFormat format,
                           const render::OutputSize& size) {
    try {
        return renderAndWrite(panels, path, format, size);
    } catch (const std::exception& e) {  // out of memory, most likely
        return {PreviewResult::Status::Failed,
                std::string("the preview cannot be made: ") + e.what(),
                {}};
    }
}

mf::Bytes readForPreview(const std::string& path) {
    try {
        std::string text;
        if (platform::readWholeFile(path, text) != platform::ReadStatus::Ok) return {};
        return mf::Bytes(text.begin(), text.end());
    } catch (const std::exception&) {  // out of memory
        return {};
    }
}

void writeImprovePreview(ImproveResult& r, mf::Bytes before, const std::filesystem::path& path) {
    r.preview = path;
    try {
        previewImproved(r, std::move(before), path);
    } catch (
        const std::exception& e) {  // out of memory, most likely; the next file may fare better
        r.previewFailure = std::string("no preview: ") + e.what();
    }
}

}  // namespace qv::cli
