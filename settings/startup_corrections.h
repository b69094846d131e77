// Corrections made to freshly loaded settings when a program starts.
#pragma once

#include <cstdint>
#include <string>

#include "settings/program_kind.h"
#include "settings/setting_table.h"
#include "settings/wmf_settings.h"

namespace qv {

// Filledoptions 1 (remove fills, no longer offered) becomes 0 in every program. Widthoptions 3
// (drawing scale) needs the CAD host, so outside the plug-in it becomes 0.
void applyStartupCorrections(WmfSettings& settings, ProgramKind program);

// Whether `program` keeps `value` of the integer setting through its next start, that is
// through the corrections above. A value it would not keep is refused where a user sets it for
// that program; `notKeptReason` says why (empty when the value is kept), and
// `acceptedAtStartText` words the values the setting takes there ("0..2", "0, 2, 3").
bool keptAtStart(const IntSettingInfo& info, std::int32_t value, ProgramKind program);
std::string notKeptReason(const IntSettingInfo& info, std::int32_t value, ProgramKind program);
std::string acceptedAtStartText(const IntSettingInfo& info, ProgramKind program);

// Starts the statistics clock: Since = now (seconds since 1970-01-01 UTC) when it is 0.
void startStatisticsIfUnset(WmfSettings& settings, std::int64_t now);
// The same with the current time.
void startStatisticsIfUnset(WmfSettings& settings);

}  // namespace qv
