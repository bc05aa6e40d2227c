#include "TembraCore/Notifications/ReminderPreferenceStores.h"

#include <string>
#include <utility>

#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace reminder_preference_stores_detail {

struct Read {
    bool failed = false;
    std::optional<std::string> value;
};

Read read(AppPrefsRepository& prefs, std::string_view key) {
    try {
        return {false, prefs.value(std::string(key))};
    } catch (...) {
        return {true, std::nullopt};
    }
}

Async::Task<Read> readAsync(std::shared_ptr<AppPrefsRepository> prefs, std::string key) {
    Read result;
    try {
        result.value = co_await prefs->valueAsync(std::move(key));
    } catch (...) {
        result.failed = true;
    }
    co_return result;
}

}  // namespace reminder_preference_stores_detail

ReminderDeliveryPreferenceStore::ReminderDeliveryPreferenceStore(
    std::shared_ptr<AppPrefsRepository> prefs)
    : prefs_(std::move(prefs)) {}

bool ReminderDeliveryPreferenceStore::flag(std::string_view key, bool failed,
                                           const std::optional<std::string>& value) const {
    if (failed) {
        log_.warn("reminder delivery-preference read failed for " + std::string(key) +
                  "; using default ON");
        return true;
    }
    // Only an explicit "0" switches a reminder off; anything else stored reads as on.
    return !(value && *value == "0");
}

ReminderDeliveryPreferences ReminderDeliveryPreferenceStore::load() const {
    using reminder_preference_stores_detail::read;
    const auto enabled = read(*prefs_, notificationsEnabledKey);
    const auto atStart = read(*prefs_, alsoRemindAtStartKey);
    return {flag(notificationsEnabledKey, enabled.failed, enabled.value),
            flag(alsoRemindAtStartKey, atStart.failed, atStart.value)};
}

Async::Task<ReminderDeliveryPreferences> ReminderDeliveryPreferenceStore::loadAsync() const {
    using reminder_preference_stores_detail::Read;
    using reminder_preference_stores_detail::readAsync;
    const Read enabled = co_await readAsync(prefs_, std::string(notificationsEnabledKey));
    const Read atStart = co_await readAsync(prefs_, std::string(alsoRemindAtStartKey));
    ReminderDeliveryPreferences preferences;
    preferences.notificationsEnabled = flag(notificationsEnabledKey, enabled.failed, enabled.value);
    preferences.alsoRemindAtStart = flag(alsoRemindAtStartKey, atStart.failed, atStart.value);
    co_return preferences;
}

void ReminderDeliveryPreferenceStore::setNotificationsEnabled(bool enabled) const {
    // The repository stamps the update time and replaces the key's earlier value.
    prefs_->insert(AppPref{std::string(notificationsEnabledKey), enabled ? "1" : "0", 0});
}

void ReminderDeliveryPreferenceStore::setAlsoRemindAtStart(bool enabled) const {
    prefs_->insert(AppPref{std::string(alsoRemindAtStartKey), enabled ? "1" : "0", 0});
}

std::string_view rawValue(ReminderTapBehavior behavior) {
    switch (behavior) {
        case ReminderTapBehavior::openEvent:
            return "openEvent";
        case ReminderTapBehavior::startRecording:
            return "startRecording";
    }
    return "openEvent";
}

const std::vector<ReminderTapBehavior>& allReminderTapBehaviors() {
    static const std::vector<ReminderTapBehavior> behaviors = {ReminderTapBehavior::openEvent,
                                                               ReminderTapBehavior::startRecording};
    return behaviors;
}

std::optional<ReminderTapBehavior> reminderTapBehaviorFromRawValue(std::string_view raw) {
    for (const auto behavior : allReminderTapBehaviors())
        if (rawValue(behavior) == raw)
            return behavior;
    return std::nullopt;
}

ReminderTapPreferenceStore::ReminderTapPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs)
    : prefs_(std::move(prefs)) {}

ReminderTapBehavior ReminderTapPreferenceStore::decode(
    bool failed, const std::optional<std::string>& value) const {
    if (failed) {
        log_.warn("reminder tap-behavior read failed; using safe default openEvent");
        return ReminderTapBehavior::openEvent;
    }
    if (value && *value == rawValue(ReminderTapBehavior::startRecording))
        return ReminderTapBehavior::startRecording;
    return ReminderTapBehavior::openEvent;
}

ReminderTapBehavior ReminderTapPreferenceStore::load() const {
    const auto stored = reminder_preference_stores_detail::read(*prefs_, key);
    return decode(stored.failed, stored.value);
}

Async::Task<ReminderTapBehavior> ReminderTapPreferenceStore::loadAsync() const {
    using reminder_preference_stores_detail::Read;
    const Read stored =
        co_await reminder_preference_stores_detail::readAsync(prefs_, std::string(key));
    co_return decode(stored.failed, stored.value);
}

void ReminderTapPreferenceStore::save(ReminderTapBehavior behavior) const {
    prefs_->insert(AppPref{std::string(key), std::string(rawValue(behavior)), 0});
}

}  // namespace TembraCore
