#include "TembraCore/MeetingFlow/MeetingDetectionPreferences.h"

#include <charconv>

#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

namespace meeting_detection_preferences_detail {

constexpr std::string_view modeKey = "meeting_detection_mode";
constexpr std::string_view autoStopKey = "meeting_autostop_enabled";
constexpr std::string_view windowKey = "meeting_autostop_silence_seconds";

// An optional sign, then digits only; nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace meeting_detection_preferences_detail

AutoStopSilenceWindow AutoStopSilenceWindow::clamping(std::int64_t seconds) {
    if (seconds < minimumSeconds)
        return {minimumSeconds};
    if (seconds > maximumSeconds)
        return {maximumSeconds};
    return {seconds};
}

AutoStopSilenceWindow AutoStopSilenceWindow::fromStoredValue(
    const std::optional<std::string>& text) {
    if (!text)
        return defaultWindow();
    const auto value = meeting_detection_preferences_detail::decimal(*text);
    if (!value)
        return defaultWindow();
    const AutoStopSilenceWindow window{*value};
    return window.isWithinBounds() ? window : defaultWindow();
}

std::string_view rawValue(MeetingDetectionMode mode) {
    switch (mode) {
        case MeetingDetectionMode::off:
            return "off";
        case MeetingDetectionMode::prompt:
            return "prompt";
        case MeetingDetectionMode::autoStart:
            return "autoStart";
    }
    return "prompt";
}

std::optional<MeetingDetectionMode> meetingDetectionModeFromRawValue(std::string_view raw) {
    for (auto mode : {MeetingDetectionMode::off, MeetingDetectionMode::prompt,
                      MeetingDetectionMode::autoStart}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

MeetingDetectionPreferenceStore::MeetingDetectionPreferenceStore(
    std::shared_ptr<AppPrefsRepository> prefs, std::string accountId)
    : prefs_(std::move(prefs)), accountId_(std::move(accountId)), log_("detection") {}

std::string MeetingDetectionPreferenceStore::key(std::string_view base) const {
    return std::string(base) + "." + accountId_;
}

MeetingDetectionPreferenceStore::Read MeetingDetectionPreferenceStore::read(
    std::string_view base) const {
    try {
        return Read{false, prefs_->value(key(base))};
    } catch (...) {
        return Read{true, std::nullopt};
    }
}

Async::Task<MeetingDetectionPreferenceStore::Read> MeetingDetectionPreferenceStore::readAsync(
    std::string_view base) const {
    std::string name = key(base);
    Read result;
    try {
        result.value = co_await prefs_->valueAsync(std::move(name));
    } catch (...) {
        result.failed = true;
    }
    co_return result;
}

MeetingDetectionPreferences MeetingDetectionPreferenceStore::decode(const Read& mode,
                                                                    const Read& enabled,
                                                                    const Read& window) const {
    MeetingDetectionPreferences preferences;
    if (mode.failed) {
        log_.warn("detection-mode read failed; using prompt");
    } else if (mode.value && !mode.value->empty()) {
        const auto known = meetingDetectionModeFromRawValue(*mode.value);
        if (known)
            preferences.mode = *known;
        else
            log_.warn("unrecognised detection mode stored; using prompt");
    }
    if (enabled.failed)
        log_.warn("auto-stop preference read failed; using off");
    else
        preferences.autoStopEnabled = enabled.value == std::string("1");
    if (window.failed)
        log_.warn("auto-stop window read failed; using default");
    else
        preferences.autoStopSilenceWindow = AutoStopSilenceWindow::fromStoredValue(window.value);
    return preferences;
}

MeetingDetectionPreferences MeetingDetectionPreferenceStore::load() const {
    using namespace meeting_detection_preferences_detail;
    const Read mode = read(modeKey);
    const Read enabled = read(autoStopKey);
    const Read window = read(windowKey);
    return decode(mode, enabled, window);
}

Async::Task<MeetingDetectionPreferences> MeetingDetectionPreferenceStore::loadAsync() const {
    const Read mode = co_await readAsync(meeting_detection_preferences_detail::modeKey);
    const Read enabled = co_await readAsync(meeting_detection_preferences_detail::autoStopKey);
    const Read window = co_await readAsync(meeting_detection_preferences_detail::windowKey);
    co_return decode(mode, enabled, window);
}

void MeetingDetectionPreferenceStore::write(std::string_view base, std::string value) const {
    // The repository stamps the update time.
    prefs_->insert(AppPref{key(base), std::move(value), 0});
}

void MeetingDetectionPreferenceStore::setMode(MeetingDetectionMode mode) const {
    write(meeting_detection_preferences_detail::modeKey, std::string(rawValue(mode)));
}

void MeetingDetectionPreferenceStore::setAutoStopEnabled(bool enabled) const {
    write(meeting_detection_preferences_detail::autoStopKey, enabled ? "1" : "0");
}

void MeetingDetectionPreferenceStore::setSilenceWindow(AutoStopSilenceWindow window) const {
    write(meeting_detection_preferences_detail::windowKey, std::to_string(window.seconds));
}

}  // namespace TembraCore
