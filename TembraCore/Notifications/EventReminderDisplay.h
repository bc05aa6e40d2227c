#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TembraCore::EventReminderDisplay {

// One reminder as the event detail shows it, whatever its method.
struct Entry {
    std::int64_t minutes = 0;
    std::optional<std::string> method;  // as stored: "popup", "email", ...

    bool operator==(const Entry&) const = default;
};

struct Reminders {
    std::vector<Entry> entries;  // never empty
    bool fromDefaults = false;   // the calendar's default reminders, not the event's own

    bool operator==(const Reminders&) const = default;
};
// The event defers to its calendar's default reminders, but those are not known.
struct UnknownDefault {
    bool operator==(const UnknownDefault&) const = default;
};
struct None {
    bool operator==(const None&) const = default;
};

using Resolution = std::variant<Reminders, UnknownDefault, None>;

Resolution resolve(const std::optional<std::string>& remindersJson,
                   const std::optional<std::string>& sourceDefaultRemindersJson);

}  // namespace TembraCore::EventReminderDisplay
