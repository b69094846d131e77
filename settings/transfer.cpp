#include "settings/transfer.h"

#include <array>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/window_messages.h"
#include "settings/color_defaults.h"
#include "settings/compute_equals.h"
#include "settings/setting_table.h"
#include "settings/startup_corrections.h"

namespace qv {

namespace {

constexpr std::string_view kIdentity = "Quorvex";
constexpr std::string_view kStatistics = "Statistics";
constexpr std::string_view kWidths = "Options\\Width";
constexpr std::string_view kLineColors = "Options\\LineColor";
constexpr std::string_view kFillColors = "Options\\FillColor";

// The order in which loads and saves visit the settings; the first thirteen integers live under
// "Options", the others under "Preferences".
// clang-format off
constexpr std::array<std::string_view, 22> kIntOrder{
    "Crop", "Tilemode", "Paperlast", "LeaveMargin", "RemoveBackground", "WhiteBlack",
    "RemoveLines", "MakeBlack", "Lineoptions", "Filledoptions", "Widthoptions", "Outlinestoo",
    "Rotation",
    "IsMetric", "AskTilemode", "ReplaceCopyclip", "Tooltip", "PopupSaveas", "StartWithOptions",
    "AutoModify", "oPalette", "ForcedPalette",
};
constexpr std::array<std::string_view, 7> kRealOrder{
    "Margin", "FixedWidth", "Percentage", "PictureWidth", "PictureHeight", "WMFScale",
    "DrawingScale",
};
// clang-format on

template <typename Info, std::size_t N>
std::array<const Info*, N> resolve(const std::array<std::string_view, N>& names,
                                   const Info* (*find)(std::string_view)) {
    std::array<const Info*, N> infos{};
    for (std::size_t i = 0; i < N; ++i) infos[i] = find(names[i]);
    return infos;
}

const std::array<const IntSettingInfo*, kIntOrder.size()>& intOrder() {
    static const auto infos = resolve<IntSettingInfo>(kIntOrder, &findIntSetting);
    return infos;
}

const std::array<const RealSettingInfo*, kRealOrder.size()>& realOrder() {
    static const auto infos = resolve<RealSettingInfo>(kRealOrder, &findRealSetting);
    return infos;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isReading(TransferMode mode) {
    return mode == TransferMode::ReadRegistry || mode == TransferMode::ReadFile;
}

bool isWriting(TransferMode mode) {
    return mode == TransferMode::WriteRegistry || mode == TransferMode::WriteFile;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return settingsWrittenDate(local);
}

std::string colorName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "Color%d", index);
    return name;
}

// One value of the record as the registry stores it, and what a load keeps of it.
struct StoredValue {
    enum class Kind { Int, Real, Width, Color };
    Kind kind = Kind::Int;
    std::string_view subkey;
    std::string name;
    std::int32_t number = 0;  // Int and Color: the REG_DWORD
    std::string text;         // Real and Width: the REG_SZ
    const IntSettingInfo* intInfo = nullptr;
    const RealSettingInfo* realInfo = nullptr;

    bool isText() const { return kind == Kind::Real || kind == Kind::Width; }
    bool sameAs(const StoredValue& other) const {
        return number == other.number && text == other.text;
    }
};

// The settings and colour rows in the order the stores visit them.
std::vector<StoredValue> storedValues(const WmfSettings& settings, ProgramKind program) {
    std::vector<StoredValue> out;
    out.reserve(intOrder().size() + realOrder().size() + 3 * (kColorCount - 1));
    for (const IntSettingInfo* info : intOrder()) {
        StoredValue v;
        v.kind = StoredValue::Kind::Int;
        v.subkey = keyName(info->key, program);
        v.name = std::string(info->name);
        v.number = settings.*(info->member);
        v.intInfo = info;
        out.push_back(std::move(v));
    }
    for (const RealSettingInfo* info : realOrder()) {
        StoredValue v;
        v.kind = StoredValue::Kind::Real;
        v.subkey = keyName(info->key, program);
        v.name = std::string(info->name);
        v.text = formatReal(settings.*(info->member));
        v.realInfo = info;
        out.push_back(std::move(v));
    }
    for (int i = 1; i < kColorCount; ++i) {
        const ColorEntry& row = settings.Colors[static_cast<std::size_t>(i)];
        const std::string name = colorName(i);
        StoredValue width;
        width.kind = StoredValue::Kind::Width;
        width.subkey = kWidths;
        width.name = name;
        width.text = formatReal(row.Width);
        out.push_back(std::move(width));
        StoredValue line;
        line.kind = StoredValue::Kind::Color;
        line.subkey = kLineColors;
        line.name = name;
        line.number = static_cast<std::int32_t>(row.LineColor);
        out.push_back(line);
        line.subkey = kFillColors;
        line.number = static_cast<std::int32_t>(row.FillColor);
        out.push_back(std::move(line));
    }
    return out;
}

// Whether the source holds the value in a form that a load takes as it is.
bool keptByLoad(SettingsValues& values, const StoredValue& v) {
    if (!values.HoldsValue(v.subkey, v.name, v.isText())) return false;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    switch (v.kind) {
        case StoredValue::Kind::Int:
            return intAccepted(*v.intInfo, values.ReadIntValue(v.subkey, v.name, 0));
        case StoredValue::Kind::Real:
            return realValid(*v.realInfo, values.ReadRealValue(v.subkey, v.name, notANumber));
        case StoredValue::Kind::Width:
            return values.ReadRealValue(v.subkey, v.name, notANumber) >= 0.0;
        case StoredValue::Kind::Color:
            break;
    }
    return true;
}

bool writeValue(SettingsValues& values, const StoredValue& v) {
    return v.isText() ? values.WriteTextValue(v.subkey, v.name, v.text)
                      : values.WriteIntValue(v.subkey, v.name, v.number);
}

}  // namespace

std::string settingsWrittenDate(const std::tm& date) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = date.tm_mon < 0 ? 0 : date.tm_mon > 11 ? 11 : date.tm_mon;
    char text[32];
    std::snprintf(text, sizeof text, "%d-%s-%02d", date.tm_year + 1900,
                  kMonths[static_cast<std::size_t>(month)], date.tm_mday);
    return text;
}

// Reads run over one reading of the source, writes over one session that writes it once.
// Registry modes use the registry whatever `file` says.
bool SettingsTransfer::run(TransferMode mode, std::string_view file,
                           const std::function<bool(SettingsValues&)>& work) {
    const bool fileMode = mode == TransferMode::ReadFile || mode == TransferMode::WriteFile;
    const SettingsFile source = fileMode ? SettingsFile(file) : std::nullopt;
    if (isReading(mode)) {
        bool ok = false;
        store_.readSession(source, [&](SettingsValues& values) { ok = work(values); });
        return ok;
    }
    if (isWriting(mode)) return store_.writeSession(source, work);
    return false;
}

bool SettingsTransfer::TransferSettings(TransferMode mode, std::string_view file) {
    return run(mode, file, [&](SettingsValues& values) { return transferAll(values, mode); });
}

bool SettingsTransfer::TransferIntSettings(TransferMode mode, std::string_view fileOrName,
                                           std::int32_t value) {
    if (mode == TransferMode::SetByName) return transferInts(nullptr, mode, fileOrName, value);
    return run(mode, fileOrName,
               [&](SettingsValues& values) { return transferInts(&values, mode, {}, 0); });
}

bool SettingsTransfer::TransferRealSettings(TransferMode mode, std::string_view fileOrName,
                                            double value) {
    if (mode == TransferMode::SetByName) return transferReals(nullptr, mode, fileOrName, value);
    return run(mode, fileOrName,
               [&](SettingsValues& values) { return transferReals(&values, mode, {}, 0.0); });
}

bool SettingsTransfer::TransferSettings(TransferMode mode, SettingsValues& values) {
    if (!isReading(mode) && !isWriting(mode)) return false;
    return transferAll(values, mode);
}

bool SettingsTransfer::writeIdentity(SettingsValues& values) {
    // A source that cannot take the first value takes none.
    if (!values.WriteTextValue(kIdentity, "Program Type", program_.fileName)) return false;
    values.WriteTextValue(kIdentity, "Program Version", program_.version);
    values.WriteTextValue(kIdentity, "Settings written", today());
    return true;
}

bool SettingsTransfer::transferAll(SettingsValues& values, TransferMode mode) {
    if (isWriting(mode) && !writeIdentity(values)) return false;
    // Set by hand in a file: load the colours and nothing else.
    const bool colorOnly =
        mode == TransferMode::ReadFile && values.ReadIntValue(kIdentity, "ColorOnly", 0) != 0;
    if (!colorOnly) {
        transferInts(&values, mode, {}, 0);
        transferReals(&values, mode, {}, 0.0);
    }
    return transferColors(values, mode, colorOnly);
}

bool SettingsTransfer::transferInts(SettingsValues* values, TransferMode mode,
                                    std::string_view name, std::int32_t value) {
    for (const IntSettingInfo* info : intOrder()) {
        std::int32_t& field = settings_.*(info->member);
        const std::string_view key = keyName(info->key, program_.kind);
        if (mode == TransferMode::SetByName) {
            if (!sameName(info->name, name)) continue;
            const std::int32_t old = field;
            field = value;
            if (intAccepted(*info, field)) return true;
            field = old;
            return false;
        }
        if (isReading(mode)) {
            field =
                acceptedOrDefault(*info, values->ReadIntValue(key, info->name, info->defaultValue));
        } else if (!values->WriteIntValue(key, info->name, field)) {
            return false;
        }
    }
    if (mode == TransferMode::SetByName) return false;

    if (mode == TransferMode::ReadRegistry && settings_.ForcedPalette != -1) {
        settings_.oPalette = settings_.ForcedPalette;
        store_.ui().ShowInfo(0, "Warning: Palette will be forced to %d", settings_.ForcedPalette);
    }
    return true;
}

bool SettingsTransfer::transferReals(SettingsValues* values, TransferMode mode,
                                     std::string_view name, double value) {
    for (const RealSettingInfo* info : realOrder()) {
        double& field = settings_.*(info->member);
        const std::string_view key = keyName(info->key, program_.kind);
        if (mode == TransferMode::SetByName) {
            if (!sameName(info->name, name)) continue;
            if (!realValid(*info, value)) return false;
            field = value;
            return true;
        }
        if (isReading(mode)) {
            field =
                validOrDefault(*info, values->ReadRealValue(key, info->name, info->defaultValue));
        } else if (!values->WriteRealValue(key, info->name, field)) {
            return false;
        }
    }
    return mode != TransferMode::SetByName;
}

bool SettingsTransfer::transferColors(SettingsValues& values, TransferMode mode, bool colorOnly) {
    for (int i = 1; i < kColorCount; ++i) {
        ColorEntry& row = settings_.Colors[static_cast<std::size_t>(i)];
        const std::string name = colorName(i);
        if (isReading(mode)) {
            if (!colorOnly) {
                const double width = values.ReadRealValue(kWidths, name, kDefaultColorWidth);
                row.Width = width >= 0.0 ? width : kDefaultColorWidth;
            }
            const auto standard = static_cast<std::int32_t>(colors_.AciToRgb(i));
            row.LineColor = static_cast<ColorRef>(values.ReadIntValue(kLineColors, name, standard));
            row.FillColor = static_cast<ColorRef>(values.ReadIntValue(kFillColors, name, standard));
            continue;
        }
        if (!values.WriteRealValue(kWidths, name, row.Width) ||
            !values.WriteIntValue(kLineColors, name, static_cast<std::int32_t>(row.LineColor)) ||
            !values.WriteIntValue(kFillColors, name, static_cast<std::int32_t>(row.FillColor))) {
            return false;
        }
    }
    return true;
}

void SettingsTransfer::readStatistics(SettingsValues& values) {
    settings_.Jobs = values.ReadIntValue(kStatistics, "Jobs", 0);
    settings_.Since = values.ReadIntValue(kStatistics, "Since", 0);
    startStatisticsIfUnset(settings_);
    settings_.ShowSplash = values.ReadIntValue(program_.versionKey, "ShowSplash", 1);
}

bool SettingsTransfer::writeStatistics(SettingsValues& values) {
    // Since keeps only the low 32 bits of the time.
    const auto since = static_cast<std::int32_t>(static_cast<std::uint32_t>(settings_.Since));
    const bool jobs = values.WriteIntValue(kStatistics, "Jobs", settings_.Jobs);
    const bool started = values.WriteIntValue(kStatistics, "Since", since);
    const bool splash =
        values.WriteIntValue(program_.versionKey, "ShowSplash", settings_.ShowSplash);
    return jobs && started && splash;
}

void SettingsTransfer::LoadSettings() {
    ClipboardNotifyMessage = platform::RegisterWindowMessageW("Quorvex Clipboard");
    store_.setRoot(kSettingsRoot);
    store_.readSession(std::nullopt, [&](SettingsValues& values) {
        transferAll(values, TransferMode::ReadRegistry);
        ComputeEquals(settings_, colors_);
        applyStartupCorrections(settings_, program_.kind);
        readStatistics(values);
    });
    // What the start changed (corrections, a forced palette) is this program's view only: it
    // is not written back unless the program changes the value itself, so another program
    // that keeps the stored value (the plug-in's drawing scale) does not lose it.
    loaded_ = settings_;
}

bool SettingsTransfer::writeChanges(SettingsValues& values, const WmfSettings& before,
                                    bool& transferred, bool& statistics, std::int32_t& jobs) {
    bool any = false;
    const std::vector<StoredValue> now = storedValues(settings_, program_.kind);
    const std::vector<StoredValue> then = storedValues(before, program_.kind);
    std::vector<const StoredValue*> pending;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!now[i].sameAs(then[i]) || !keptByLoad(values, now[i])) pending.push_back(&now[i]);
    }
    if (!pending.empty()) {
        any = true;
        transferred = writeIdentity(values);
        for (const StoredValue* v : pending) {
            if (!transferred) break;
            transferred = writeValue(values, *v);
        }
    }

    // The pictures counted since the load are added to what is stored now, which other
    // programs may have added to meanwhile; counted modulo 2^32 as the stored value is.
    const auto added =
        static_cast<std::uint32_t>(settings_.Jobs) - static_cast<std::uint32_t>(before.Jobs);
    const bool jobsStored = values.HoldsValue(kStatistics, "Jobs", false);
    const auto stored =
        static_cast<std::uint32_t>(jobsStored ? values.ReadIntValue(kStatistics, "Jobs", 0) : 0);
    jobs = static_cast<std::int32_t>(stored + added);
    bool counted = true;
    if (added != 0 || !jobsStored) {
        any = true;
        counted = values.WriteIntValue(kStatistics, "Jobs", jobs);
    }
    bool started = true;
    if (!values.HoldsValue(kStatistics, "Since", false) ||
        values.ReadIntValue(kStatistics, "Since", 0) == 0) {
        any = true;
        // Since keeps only the low 32 bits of the time.
        started = values.WriteIntValue(
            kStatistics, "Since",
            static_cast<std::int32_t>(static_cast<std::uint32_t>(settings_.Since)));
    }
    bool splash = true;
    if (settings_.ShowSplash != before.ShowSplash ||
        !values.HoldsValue(program_.versionKey, "ShowSplash", false)) {
        any = true;
        splash = values.WriteIntValue(program_.versionKey, "ShowSplash", settings_.ShowSplash);
    }
    statistics = counted && started && splash;
    return any;
}

bool SettingsTransfer::SaveSettings() {
    bool transferred = true;
    bool statistics = true;
    std::int32_t jobs = settings_.Jobs;
    bool ran = false;  // the hive was read under its lock
    bool any = false;  // and something had to be written to it
    const bool stored = store_.writeSession(std::nullopt, [&](SettingsValues& values) {
        ran = true;
        if (loaded_) {
            any = writeChanges(values, *loaded_, transferred, statistics, jobs);
        } else {
            transferred = transferAll(values, TransferMode::WriteRegistry);
            statistics = writeStatistics(values);
            any = true;  // the statistics are written whatever the rest gave
        }
        return any;
    });
    const bool written = ran && (stored || !any);
    if (written) {
        // The record now counts what is stored, the other programs' pictures included, and
        // the next save writes only what changes after this one.
        settings_.Jobs = jobs;
        if (transferred && statistics) {
            loaded_ = settings_;
        } else if (loaded_) {
            loaded_->Jobs = jobs;
        }
    }
    return written && transferred && statistics;
}

bool SettingsTransfer::SetIntOption(std::string_view name, std::int32_t value) {
    return TransferIntSettings(TransferMode::SetByName, name, value);
}

bool SettingsTransfer::SetRealOption(std::string_view name, double value) {
    return TransferRealSettings(TransferMode::SetByName, name, value);
}

}  // namespace qv
