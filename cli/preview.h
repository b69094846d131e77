// Previews: pictures drawn into PNG, SVG or PDF files, for quorvex preview
// and improve --preview.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/improve_job.h"
#include "engine/metafile/bytes.h"
#include "render/output.h"
#include "render/picture.h"

namespace qv::cli {

// The panels of a preview: the one picture given without a caption, or both
// side by side, captioned "Before: W x H in (W x H mm)" and "After: ...".
std::vector<render::Panel> previewPanels(const render::Picture* before,
                                         const render::Picture* after);

struct PreviewResult {
    enum class Status { Written, Refused, Failed, Unwritable };
    Status status = Status::Written;
    std::string message;                   // why not, when not written
    std::vector<render::PlayStats> stats;  // of each panel, when written
};

// Renders the panels and writes them to `path` through the atomic file
// writer: a file that fails is left as it was.
PreviewResult writePreview(const std::vector<render::Panel>& panels,
                           const std::filesystem::path& path, render::OutputFormat format,
                           const render::OutputSize& size);

// A file's bytes for a preview; nothing when it cannot be read (the
// improvement that follows tells why).
mf::Bytes readForPreview(const std::string& path);

// improve --preview: the side-by-side PNG of an improved file at the default
// resolution, `before` being the source's bytes as they were read before the
// improvement, the improved picture read back from the target. Sets
// r.preview, and r.previewFailure when it could not be written (the improved
// file stays).
void writeImprovePreview(ImproveResult& r, mf::Bytes before, const std::filesystem::path& path);

}  // namespace qv::cli
