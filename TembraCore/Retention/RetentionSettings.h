#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "TembraCore/Consent/ConsentModel.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AccountStateRepository;
struct AccountStateEntry;

// The account's two retention windows, in days, kept as synced "account_state" rows so a window
// set on one device reaches the others. The only code that reads or writes them; every read goes
// to the database. Database failures are thrown as TembraDatabaseError.
struct RetentionSettings {
    enum class Key { autoDeleteAfterDays, trashAutoDeleteAfterDays };

    static constexpr std::array<Key, 2> allKeys = {Key::autoDeleteAfterDays,
                                                   Key::trashAutoDeleteAfterDays};

    static constexpr std::int64_t defaultRetentionDays = 0;        // auto-delete off
    static constexpr std::int64_t offeredRetentionDays = 90;       // the privacy switch's "on"
    static constexpr std::int64_t defaultTrashRetentionDays = 30;  // unset, and the switch's "on"
    static constexpr std::int64_t maximumRetentionDays = 3650;     // both windows, read and write

    std::shared_ptr<AccountStateRepository> repository;
    TembraLogger log{"consent"};

    explicit RetentionSettings(std::shared_ptr<AccountStateRepository> repository);

    // Days after which finished recordings are retired; 0 is off.
    std::int64_t retentionDays() const;
    // Days a deleted item stays in the trash; 0 is off, 30 when nothing usable is stored.
    std::int64_t trashRetentionDays() const;
    // Both clamp into 0...3650 and store the clamped window (read and save are two operations).
    void setRetentionDays(std::int64_t days) const;
    void setTrashRetentionDays(std::int64_t days) const;

    // Strict base-10: an optional "+" or "-", then one or more ASCII digits, nothing else, within
    // the signed 64-bit range; anything else is no number.
    static std::optional<std::int64_t> parseWholeNumber(std::string_view text);
    static std::int64_t clampDays(std::int64_t days);

  private:
    std::optional<AccountStateEntry> liveEntry(Key key) const;
    std::int64_t window(Key key, std::int64_t fallback) const;
    void setWindow(Key key, std::int64_t days, std::string_view logPrefix) const;
};

// "auto_delete_after_days", "trash_auto_delete_after_days".
std::string_view rawValue(RetentionSettings::Key key);
// Exact match; any other text is no key.
std::optional<RetentionSettings::Key> retentionKeyFromRawValue(std::string_view text);

// The three privacy promises the consent and privacy page states, derived from a snapshot.
struct PrivacyPosture {
    enum class Capture { onDevice, recordingOff };

    // Recordings retired after a number of days, or never (`off`).
    struct Retention {
        std::optional<std::int64_t> afterDays;  // absent: off

        static Retention after(std::int64_t days) { return {days}; }
        static Retention off() { return {std::nullopt}; }

        bool operator==(const Retention&) const = default;
    };

    Capture capture = Capture::onDevice;
    Retention retention;
    bool redactsPersonalEmails = false;

    PrivacyPosture() = default;
    PrivacyPosture(Capture capture, Retention retention, bool redactsPersonalEmails)
        : capture(capture), retention(retention), redactsPersonalEmails(redactsPersonalEmails) {}
    explicit PrivacyPosture(const ConsentPolicySnapshot& snapshot);

    bool operator==(const PrivacyPosture&) const = default;
};

}  // namespace TembraCore
