#pragma once

// One account's choices about the application's modes, in `app_prefs` under keys ending with "."
// and the account id: the active mode, the enabled modes and whether the mode choice was shown.
// Texts only: the callers map them to modes and apply the defaults the log lines name. Reads never
// throw (a failure is logged and answered with none, or "seen" for the flag); writes throw.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

class AppModePreferenceStore {
  public:
    AppModePreferenceStore(std::shared_ptr<AppPrefsRepository> prefs, std::string accountId);

    // None for a missing row, NULL or the empty text; otherwise the text as stored.
    std::optional<std::string> activeModeRaw() const;
    void setActiveModeRaw(const std::string& mode) const;
    // The comma-separated entries with spaces and tabs trimmed, empty ones dropped; none when
    // nothing remains.
    std::optional<std::vector<std::string>> enabledModesRaw() const;
    // Stored joined with "," and no spaces.
    void setEnabledModesRaw(const std::vector<std::string>& modes) const;
    // "1" or "true" in any letter case; an unreadable flag counts as seen, so the chooser is not
    // shown again because of a broken row.
    bool hasSeenModeChoice() const;
    void setSeenModeChoice(bool seen) const;
    // Moves the device-level keys (no account suffix) of an earlier version to this account,
    // blanking them so no second account adopts them, unless the account already holds a value
    // of its own. The first read or write failure is thrown; keys adopted before it stay adopted.
    void adoptLegacyDeviceKeys() const;

  private:
    // The stored text, none for NULL or empty; a read failure is logged with `failureLine`.
    std::optional<std::string> readText(std::string_view baseKey, const char* failureLine) const;
    void save(const std::string& key, std::string value) const;

    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    TembraLogger log_{"app"};
};

}  // namespace TembraCore
