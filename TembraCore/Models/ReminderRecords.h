#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// The account's meeting-reminder settings; readers take the live row updated last.
struct ReminderPreferences : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "reminder_preferences";

    bool meetingDetectorEnabled = false;
    std::int64_t meetingDetectorLeadMinutes = 0;
    bool soundEnabled = false;
    std::optional<std::string> soundName;

    static ReminderPreferences make(bool meetingDetectorEnabled,
                                    std::int64_t meetingDetectorLeadMinutes, bool soundEnabled,
                                    std::optional<std::string> soundName);

    static ReminderPreferences fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ReminderPreferences&) const = default;
};

// A per-event override of the reminder lead times; while live and enabled, the event's leads are
// exactly its lead-time rows.
struct EventReminderOverride : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "event_reminder_overrides";

    std::optional<std::string> calendarEventId;
    bool isEnabled = false;

    static EventReminderOverride make(std::optional<std::string> calendarEventId, bool isEnabled);

    static EventReminderOverride fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const EventReminderOverride&) const = default;
};

// One lead time, in whole minutes before the event's start, of an override.
struct EventReminderLeadTime : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "event_reminder_lead_times";

    std::optional<std::string> overrideId;
    std::int64_t leadMinutes = 0;

    static EventReminderLeadTime make(std::optional<std::string> overrideId,
                                      std::int64_t leadMinutes);

    static EventReminderLeadTime fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const EventReminderLeadTime&) const = default;
};

// One reminder the notification scheduler has planned. The ledger is per device and never sent.
struct ScheduledReminder : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "scheduled_reminders";

    std::optional<std::string> calendarEventId;
    std::optional<std::int64_t> firesAtMs;
    std::optional<std::string> identifier;
    std::optional<std::int64_t> leadMinutes;

    static ScheduledReminder make(std::optional<std::string> calendarEventId,
                                  std::optional<std::int64_t> firesAtMs,
                                  std::optional<std::string> identifier,
                                  std::optional<std::int64_t> leadMinutes);

    static ScheduledReminder fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ScheduledReminder&) const = default;
};

static_assert(UserOwnedRecord<ReminderPreferences> && UserOwnedRecord<EventReminderOverride> &&
              UserOwnedRecord<EventReminderLeadTime> && UserOwnedRecord<ScheduledReminder>);

}  // namespace TembraCore
