#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<ReminderPreferences>;
extern template class SyncedRepository<ReminderPreferences>;
extern template class BaseRepository<EventReminderOverride>;
extern template class SyncedRepository<EventReminderOverride>;
extern template class BaseRepository<EventReminderLeadTime>;
extern template class SyncedRepository<EventReminderLeadTime>;

// The chime a reminder plays; `ReminderPreferences.soundName` stores the raw value.
enum class ReminderChimeVariant { pinch, dash, sprinkle };

std::string_view rawValue(ReminderChimeVariant variant);
std::optional<ReminderChimeVariant> reminderChimeVariantFromRawValue(std::string_view raw);
// pinch, dash, sprinkle: the order the reminders pane lists them in.
const std::vector<ReminderChimeVariant>& allReminderChimeVariants();
inline constexpr ReminderChimeVariant defaultReminderChimeVariant = ReminderChimeVariant::dash;
// The variant a stored name names; an absent or unrecognised name gives the default.
ReminderChimeVariant reminderChimeVariant(const std::optional<std::string>& storedName);
// The shipped sound file: "TembraChime" and the capitalised raw value, with extension "caf".
std::string resourceName(ReminderChimeVariant variant);
inline constexpr std::string_view reminderChimeFileExtension = "caf";
std::string fileName(ReminderChimeVariant variant);

// The account's reminder preferences: one row, the live one updated last.
class ReminderPreferencesRepository : public SyncedRepository<ReminderPreferences> {
  public:
    using SyncedRepository::SyncedRepository;

    // The values in force when no row is stored.
    static ReminderPreferences defaults();

    // The stored preferences, or the defaults (not stored).
    ReminderPreferences current();

    // Each setter reads and saves in one write, so two first callers store one row between them.
    // Minutes below 0 are stored as 0.
    ReminderPreferences setMeetingDetectorLeadMinutes(std::int64_t minutes);
    ReminderPreferences setSoundEnabled(bool enabled);
    ReminderPreferences setSoundName(ReminderChimeVariant variant);

  private:
    template <class Change>
    ReminderPreferences update(Change change);
};

// Per calendar event, whether a reminder to record is armed; one live row per event.
class EventReminderOverrideRepository : public SyncedRepository<EventReminderOverride> {
  public:
    using SyncedRepository::SyncedRepository;

    // Creates the event's override enabled, or enables the live one (same id, next version), in
    // one statement, so two writers arming one event keep one override.
    EventReminderOverride arm(const std::string& calendarEventId);
    // The same inside the caller's open write transaction.
    EventReminderOverride arm(const std::string& calendarEventId, SQLite::Connection& db);

    // The live, enabled overrides of the given events, in no particular order.
    std::vector<EventReminderOverride> enabledOverrides(
        const std::vector<std::string>& calendarEventIds);
};

// The lead times of overrides, in minutes before the event's start.
class EventReminderLeadTimeRepository : public SyncedRepository<EventReminderLeadTime> {
  public:
    using SyncedRepository::SyncedRepository;

    // The override's live lead time of 0 minutes, created when missing; the lookup and the save
    // are one write, so repeated or concurrent calls keep one row.
    EventReminderLeadTime ensureZeroLeadTime(const std::string& overrideId);
    // The same inside the caller's open write transaction.
    EventReminderLeadTime ensureZeroLeadTime(const std::string& overrideId,
                                             SQLite::Connection& db);

    // The live lead times of the given overrides, in no particular order.
    std::vector<EventReminderLeadTime> leadTimes(const std::vector<std::string>& overrideIds);
};

}  // namespace TembraCore
