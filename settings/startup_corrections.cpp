#include "settings/startup_corrections.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace qv {

void applyStartupCorrections(WmfSettings& settings, ProgramKind program) {
    if (program != ProgramKind::Plugin && settings.Widthoptions == 3) settings.Widthoptions = 0;
    if (settings.Filledoptions == 1) settings.Filledoptions = 0;
}

bool keptAtStart(const IntSettingInfo& info, std::int32_t value, ProgramKind program) {
    WmfSettings settings;
    settings.*(info.member) = value;
    applyStartupCorrections(settings, program);
    return settings.*(info.member) == value;
}

std::string notKeptReason(const IntSettingInfo& info, std::int32_t value, ProgramKind program) {
    if (keptAtStart(info, value, program)) return {};
    const std::string setting = std::string(info.name) + " " + std::to_string(value);
    if (info.member == &WmfSettings::Widthoptions) {
        return setting +
               " (drawing scale) needs the drawing's view, which only the CAD plug-in knows; "
               "this program would start with 0 instead";
    }
    if (info.member == &WmfSettings::Filledoptions) {
        return setting +
               " (remove fills) is no longer offered; every program starts with 0 "
               "instead";
    }
    return setting + " is not kept by this program";
}

std::string acceptedAtStartText(const IntSettingInfo& info, ProgramKind program) {
    const AcceptedSet& set = info.accepted;
    std::vector<std::int32_t> values;
    switch (set.kind) {
        case AcceptedSet::Kind::Any:
            return acceptedText(info);
        case AcceptedSet::Kind::Range:
            // The sets corrected at start are small; a wide range is worded as it is.
            if (static_cast<std::int64_t>(set.high) - set.low > 16) return acceptedText(info);
            for (std::int32_t v = set.low; v <= set.high; ++v) values.push_back(v);
            break;
        case AcceptedSet::Kind::List:
            values.assign(set.values.begin(),
                          set.values.begin() +
                              static_cast<std::ptrdiff_t>(std::min(set.count, set.values.size())));
            break;
    }
    std::erase_if(values, [&](std::int32_t v) { return !keptAtStart(info, v, program); });
    if (values.empty()) return "nothing";
    const bool contiguous =
        values.back() - values.front() + 1 == static_cast<std::int64_t>(values.size());
    if (set.kind == AcceptedSet::Kind::Range && contiguous) {
        return std::to_string(values.front()) + ".." + std::to_string(values.back());
    }
    std::string text;
    for (std::int32_t v : values) {
        if (!text.empty()) text += ", ";
        text += std::to_string(v);
    }
    return text;
}

void startStatisticsIfUnset(WmfSettings& settings, std::int64_t now) {
    if (settings.Since == 0) settings.Since = now;
}

void startStatisticsIfUnset(WmfSettings& settings) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    startStatisticsIfUnset(settings, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace qv
