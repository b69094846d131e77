#include "cli/settings_session.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "settings/setting_table.h"
#include "settings/startup_corrections.h"

namespace qv::cli {

SettingsSession::SettingsSession(platform::UserInterface& ui)
    : store(registry, ui), transfer(settings, colors, store, program) {}

namespace {

bool parseInteger(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == 0 && std::isfinite(out);
}

}  // namespace

bool SettingsSession::setOption(const std::string& name, const std::string& value,
                                std::string& error) {
    const IntSettingInfo* intInfo = findIntSetting(name);
    const RealSettingInfo* realInfo = findRealSetting(name);
    if (!intInfo && !realInfo) {
        error = "there is no setting '" + name + "' (quorvex options lists them)";
        return false;
    }
    int32_t i = 0;
    double d = 0;
    const bool isInteger = parseInteger(value, i);
    if (isInteger && intInfo) {
        // A value the programs would replace at their next start is not stored as if it
        // counted.
        const std::string why = notKeptReason(*intInfo, i, program.kind);
        if (!why.empty()) {
            error = why;
            return false;
        }
    }
    // ShowSplash is kept beside the settings, under the program's own version key, and takes
    // any value.
    if (isInteger && intInfo && intInfo->member == &WmfSettings::ShowSplash) {
        settings.ShowSplash = i;
        return true;
    }
    if (isInteger && transfer.SetIntOption(name, i)) return true;
    if ((isInteger || parseNumber(value, d)) && realInfo) {
        if (isInteger) d = i;
        if (transfer.SetRealOption(name, d)) return true;
    }
    if (intInfo) {
        error = std::string(intInfo->name) + " takes " +
                acceptedAtStartText(*intInfo, program.kind) + ", not '" + value + "'";
    } else {
        error = std::string(realInfo->name) + " takes a number " + validText(*realInfo) +
                ", not '" + value + "'";
    }
    return false;
}

std::string settingValueText(const WmfSettings& settings, const std::string& name) {
    char buf[64] = "";
    if (const IntSettingInfo* i = findIntSetting(name)) {
        std::snprintf(buf, sizeof buf, "%d", settings.*(i->member));
    } else if (const RealSettingInfo* r = findRealSetting(name)) {
        std::snprintf(buf, sizeof buf, "%f", settings.*(r->member));
    }
    return buf;
}

}  // namespace qv::cli
