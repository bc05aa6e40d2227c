#pragma once

// The device's reminder switches and tap behaviour, kept in `app_prefs`. Reads never fail: a
// damaged table can only make reminders more present (on, on, open the event), never silence
// them. Writes throw the database error and leave the stored value as it was.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

struct ReminderDeliveryPreferences {
    bool notificationsEnabled = true;  // reminders are planned and delivered at all
    bool alsoRemindAtStart = true;     // a second reminder at the meeting's start (lead 0)

    bool operator==(const ReminderDeliveryPreferences&) const = default;
};

class ReminderDeliveryPreferenceStore {
  public:
    static constexpr std::string_view notificationsEnabledKey = "reminder_notifications_enabled";
    static constexpr std::string_view alsoRemindAtStartKey = "reminder_also_remind_at_start";

    explicit ReminderDeliveryPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs);

    ReminderDeliveryPreferences load() const;
    Async::Task<ReminderDeliveryPreferences> loadAsync() const;
    void setNotificationsEnabled(bool enabled) const;
    void setAlsoRemindAtStart(bool enabled) const;

  private:
    bool flag(std::string_view key, bool failed, const std::optional<std::string>& value) const;

    std::shared_ptr<AppPrefsRepository> prefs_;
    TembraLogger log_{"reminders"};
};

enum class ReminderTapBehavior { openEvent, startRecording };

std::string_view rawValue(ReminderTapBehavior behavior);
std::optional<ReminderTapBehavior> reminderTapBehaviorFromRawValue(std::string_view raw);
const std::vector<ReminderTapBehavior>& allReminderTapBehaviors();

class ReminderTapPreferenceStore {
  public:
    static constexpr std::string_view key = "reminder_tap_behavior";

    explicit ReminderTapPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs);

    ReminderTapBehavior load() const;
    Async::Task<ReminderTapBehavior> loadAsync() const;
    void save(ReminderTapBehavior behavior) const;

  private:
    ReminderTapBehavior decode(bool failed, const std::optional<std::string>& value) const;

    std::shared_ptr<AppPrefsRepository> prefs_;
    TembraLogger log_{"reminders"};
};

}  // namespace TembraCore
