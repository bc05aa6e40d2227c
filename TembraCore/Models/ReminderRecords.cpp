#include "TembraCore/Models/ReminderRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

using namespace RowReading;

ReminderPreferences ReminderPreferences::make(bool meetingDetectorEnabled,
                                              std::int64_t meetingDetectorLeadMinutes,
                                              bool soundEnabled,
                                              std::optional<std::string> soundName) {
    ReminderPreferences preferences;
    preferences.meetingDetectorEnabled = meetingDetectorEnabled;
    preferences.meetingDetectorLeadMinutes = meetingDetectorLeadMinutes;
    preferences.soundEnabled = soundEnabled;
    preferences.soundName = std::move(soundName);
    return preferences;
}

ReminderPreferences ReminderPreferences::fromRow(const SQLite::Row& row) {
    ReminderPreferences preferences;
    preferences.meetingDetectorEnabled = boolean(row, "meeting_detector_enabled");
    preferences.meetingDetectorLeadMinutes = integer(row, "meeting_detector_lead_minutes");
    preferences.soundEnabled = boolean(row, "sound_enabled");
    preferences.soundName = optionalText(row, "sound_name");
    readEnvelope(row, preferences);
    return preferences;
}

ColumnValues ReminderPreferences::columnValues() const {
    return columnsWithEnvelope(*this,
                               {{"meeting_detector_enabled", std::int64_t{meetingDetectorEnabled}},
                                {"meeting_detector_lead_minutes", meetingDetectorLeadMinutes},
                                {"sound_enabled", std::int64_t{soundEnabled}},
                                {"sound_name", value(soundName)}});
}

EventReminderOverride EventReminderOverride::make(std::optional<std::string> calendarEventId,
                                                  bool isEnabled) {
    EventReminderOverride reminderOverride;
    reminderOverride.calendarEventId = std::move(calendarEventId);
    reminderOverride.isEnabled = isEnabled;
    return reminderOverride;
}

EventReminderOverride EventReminderOverride::fromRow(const SQLite::Row& row) {
    EventReminderOverride reminderOverride;
    reminderOverride.calendarEventId = optionalText(row, "calendar_event_id");
    reminderOverride.isEnabled = boolean(row, "is_enabled");
    readEnvelope(row, reminderOverride);
    return reminderOverride;
}

ColumnValues EventReminderOverride::columnValues() const {
    return columnsWithEnvelope(*this, {{"calendar_event_id", value(calendarEventId)},
                                       {"is_enabled", std::int64_t{isEnabled}}});
}

EventReminderLeadTime EventReminderLeadTime::make(std::optional<std::string> overrideId,
                                                  std::int64_t leadMinutes) {
    EventReminderLeadTime leadTime;
    leadTime.overrideId = std::move(overrideId);
    leadTime.leadMinutes = leadMinutes;
    return leadTime;
}

EventReminderLeadTime EventReminderLeadTime::fromRow(const SQLite::Row& row) {
    EventReminderLeadTime leadTime;
    leadTime.overrideId = optionalText(row, "override_id");
    leadTime.leadMinutes = integer(row, "lead_minutes");
    readEnvelope(row, leadTime);
    return leadTime;
}

ColumnValues EventReminderLeadTime::columnValues() const {
    return columnsWithEnvelope(*this,
                               {{"override_id", value(overrideId)}, {"lead_minutes", leadMinutes}});
}

ScheduledReminder ScheduledReminder::make(std::optional<std::string> calendarEventId,
                                          std::optional<std::int64_t> firesAtMs,
                                          std::optional<std::string> identifier,
                                          std::optional<std::int64_t> leadMinutes) {
    ScheduledReminder reminder;
    reminder.calendarEventId = std::move(calendarEventId);
    reminder.firesAtMs = firesAtMs;
    reminder.identifier = std::move(identifier);
    reminder.leadMinutes = leadMinutes;
    return reminder;
}

ScheduledReminder ScheduledReminder::fromRow(const SQLite::Row& row) {
    ScheduledReminder reminder;
    reminder.calendarEventId = optionalText(row, "calendar_event_id");
    reminder.firesAtMs = optionalInteger(row, "fires_at_ms");
    reminder.identifier = optionalText(row, "identifier");
    reminder.leadMinutes = optionalInteger(row, "lead_minutes");
    readEnvelope(row, reminder);
    return reminder;
}

ColumnValues ScheduledReminder::columnValues() const {
    return columnsWithEnvelope(*this, {{"calendar_event_id", value(calendarEventId)},
                                       {"fires_at_ms", value(firesAtMs)},
                                       {"identifier", value(identifier)},
                                       {"lead_minutes", value(leadMinutes)}});
}

}  // namespace TembraCore
