#include "cli/improve_job.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "engine/engine.h"
#include "engine/render.h"

namespace qv::cli {

platform::MessageResult BufferingUserInterface::showMessage(const platform::MessageBox& box) {
    messages.push_back(box);
    switch (box.buttons) {
        case platform::MessageButtons::YesNo:
        case platform::MessageButtons::YesNoCancel:
            return platform::MessageResult::Yes;
        default:
            return platform::MessageResult::Ok;
    }
}

namespace {

// One improvement by `step` with a copy of the settings and an engine of its
// own, its messages kept for the report.
template <class Step>
ImproveResult improveWith(const WmfSettings& base, const std::string& source,
                          const std::filesystem::path& target, Step step) {
    ImproveResult r;
    r.source = source;
    r.target = target;
    std::error_code ec;
    r.inputBytes = std::filesystem::file_size(source, ec);
    if (ec) r.inputBytes = 0;

    WmfSettings settings = base;
    BufferingUserInterface ui;
    try {
        Engine engine(settings, ui);
        r.fault = step(engine);
        r.ok = !r.fault;
        r.outputSize = engine.state.OutputSize;
        r.outputScale = engine.state.OutputScale;
        r.stats = engine.state.Stats;
    } catch (const std::exception& e) {
        // Out of memory on a huge picture, most likely; the next file may fare better.
        r.ok = false;
        r.failure = e.what();
    }
    r.metric = settings.IsMetric != 0;
    r.messages = std::move(ui.messages);
    return r;
}

}  // namespace

ImproveResult improveFile(const WmfSettings& base, const std::string& source,
                          const std::filesystem::path& target) {
    return improveWith(base, source, target, [&](Engine& engine) {
        return ImprovePlaceableFile(engine, source, target, 0);
    });
}

ImproveResult improveInMemory(const WmfSettings& base, const std::string& source, mf::Bytes& out) {
    out.clear();
    ImproveResult r = improveWith(base, source, {}, [&](Engine& engine) {
        return ImprovePlaceableToBytes(engine, source, out, 0);
    });
    if (!r.ok) out.clear();
    return r;
}

namespace {

std::string counted(int32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string describeResult(const ImproveResult& r) {
    const RewriteStats& s = r.stats;
    std::string line = r.target.string() + ": ";
    if (r.outputScale > 0) {
        double w = r.outputSize.cx / r.outputScale, h = r.outputSize.cy / r.outputScale;
        if (r.metric) {
            w *= 2.54;
            h *= 2.54;
        }
        char size[80];
        std::snprintf(size, sizeof size, "%.2f x %.2f %s", w, h, r.metric ? "cm" : "in");
        line += size;
    } else {
        line += "no printed size";
    }
    line += "; " + counted(s.PensRewritten, "pen", "pens") + ", " +
            counted(s.FillsRewritten, "fill", "fills") + ", " +
            counted(s.ColorsRewritten, "colour", "colours") + " rewritten";
    line += "; " + counted(s.OutlinesRemoved, "outline", "outlines") + " removed";
    line += "; background ";
    line += s.BackgroundsRemoved > 0 ? "removed" : s.BackgroundsKept > 0 ? "kept" : "none";
    line += "; " + counted(s.BitmapsTurned, "bitmap", "bitmaps") + " turned";
    if (s.BitmapsNotTurned > 0) line += ", " + std::to_string(s.BitmapsNotTurned) + " not turned";
    line += "; " + std::to_string(s.RecordsIn) + " -> " + std::to_string(s.RecordsOut) + " records";
    return line;
}

namespace {

// The text on one line: its line breaks become spaces.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::string describeMessages(const ImproveResult& r) {
    std::string text;
    for (const auto& m : r.messages) text += "quorvex: " + r.source + ": " + oneLine(m.text) + "\n";
    if (r.fault && !r.fault.shown) text += "quorvex: " + PictureFaultLine(r.fault) + "\n";
    if (!r.failure.empty())
        text += "quorvex: " + r.source + ": cannot be improved: " + oneLine(r.failure) + "\n";
    if (!r.previewFailure.empty())
        text += "quorvex: " + r.preview.string() + ": " + oneLine(r.previewFailure) + "\n";
    return text;
}

}  // namespace qv::cli
