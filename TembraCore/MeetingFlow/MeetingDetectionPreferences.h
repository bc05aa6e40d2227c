#pragma once

// The user's meeting detection settings per account, and the auto-stop silence window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

// How long both legs must stay silent before auto-stop offers a stop.
struct AutoStopSilenceWindow {
    std::int64_t seconds = 300;

    static constexpr std::int64_t defaultSeconds = 300;
    static constexpr std::int64_t minimumSeconds = 30;
    static constexpr std::int64_t maximumSeconds = 1800;
    // The choices offered first, in the order shown.
    static constexpr std::int64_t presets[] = {60, 120, 300};

    static AutoStopSilenceWindow defaultWindow() { return {defaultSeconds}; }
    static AutoStopSilenceWindow clamping(std::int64_t seconds);
    // The stored preference text: a decimal integer (optional sign, digits only) within the
    // bounds, else the default; an out-of-range value is not clamped.
    static AutoStopSilenceWindow fromStoredValue(const std::optional<std::string>& text);

    std::int64_t milliseconds() const { return seconds * 1000; }
    bool isWithinBounds() const { return seconds >= minimumSeconds && seconds <= maximumSeconds; }
    bool isPreset() const { return seconds == 60 || seconds == 120 || seconds == 300; }
    // The decimal number of seconds, as stored.
    std::string text() const { return std::to_string(seconds); }
    bool operator==(const AutoStopSilenceWindow&) const = default;
};

enum class MeetingDetectionMode { off, prompt, autoStart };
std::string_view rawValue(MeetingDetectionMode mode);
std::optional<MeetingDetectionMode> meetingDetectionModeFromRawValue(std::string_view raw);

struct MeetingDetectionPreferences {
    MeetingDetectionMode mode = MeetingDetectionMode::prompt;
    bool autoStopEnabled = false;
    AutoStopSilenceWindow autoStopSilenceWindow;

    bool operator==(const MeetingDetectionPreferences&) const = default;
};

// Three `app_prefs` rows per account. Reads never fail (fallbacks, logged where the stored text
// or the database is at fault); writes throw the database error.
class MeetingDetectionPreferenceStore {
  public:
    MeetingDetectionPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                    std::string accountId);

    // Blocks for three small reads: run it inside an asynchronous job.
    MeetingDetectionPreferences load() const;
    Async::Task<MeetingDetectionPreferences> loadAsync() const;

    void setMode(MeetingDetectionMode mode) const;
    void setAutoStopEnabled(bool enabled) const;
    // Stored unchanged; a window outside the bounds reads back as the default.
    void setSilenceWindow(AutoStopSilenceWindow window) const;

  private:
    struct Read {
        bool failed = false;
        std::optional<std::string> value;
    };
    std::string key(std::string_view base) const;
    Read read(std::string_view base) const;
    Async::Task<Read> readAsync(std::string_view base) const;
    MeetingDetectionPreferences decode(const Read& mode, const Read& enabled,
                                       const Read& window) const;
    void write(std::string_view base, std::string value) const;

    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    TembraLogger log_;
};

}  // namespace TembraCore
