#pragma once

// Where the settings destination opens: a section or the account page, a row to bring into view
// and a sheet to raise.

#include <optional>
#include <string>
#include <variant>

namespace TembraDesignSystem {

enum class SettingsSection {
    modes,
    general,
    transcription,
    summaries,
    reminders,
    meetingDetection,
    privacy,
    permissions,
    security,
    calendars,
    sync,
    data,
    student,
    notes,
};

struct SettingsTarget {
    struct Account {
        friend bool operator==(const Account&, const Account&) = default;
    };
    using Destination = std::variant<SettingsSection, Account>;
    enum class Sheet { keyboardShortcuts };

    Destination destination = SettingsSection::modes;
    std::optional<std::string> row;  // identifier of the row to scroll to
    std::optional<Sheet> sheet;
    friend bool operator==(const SettingsTarget&, const SettingsTarget&) = default;
};

}  // namespace TembraDesignSystem
