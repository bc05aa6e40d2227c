#include "TembraCore/Calendar/RemoteCalendarEvent.h"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace remote_reminder_json_detail {

// The largest stored reminders text read back; anything longer is not a reminders text.
constexpr std::size_t maxReminderJSONBytes = 1024 * 1024;

nlohmann::json reminderObject(const RemoteReminder& reminder) {
    nlohmann::json object = nlohmann::json::object();
    if (reminder.method)
        object["method"] = *reminder.method;
    if (reminder.minutes)
        object["minutes"] = *reminder.minutes;
    return object;
}

nlohmann::json reminderArray(const std::vector<RemoteReminder>& reminders) {
    auto array = nlohmann::json::array();
    for (const auto& reminder : reminders)
        array.push_back(reminderObject(reminder));
    return array;
}

std::optional<std::string> dumped(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

// Strict: a key may be missing, but a present key of another type fails the whole text.
std::optional<RemoteReminder> decodeReminder(const nlohmann::json& object) {
    if (!object.is_object())
        return std::nullopt;
    RemoteReminder reminder;
    if (const auto method = object.find("method"); method != object.end() && !method->is_null()) {
        if (!method->is_string())
            return std::nullopt;
        reminder.method = method->get<std::string>();
    }
    if (const auto minutes = object.find("minutes");
        minutes != object.end() && !minutes->is_null()) {
        if (!minutes->is_number_integer() ||
            (minutes->is_number_unsigned() &&
             minutes->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
            return std::nullopt;
        reminder.minutes = minutes->get<std::int64_t>();
    }
    return reminder;
}

std::optional<std::vector<RemoteReminder>> decodeReminderArray(const nlohmann::json& array) {
    if (!array.is_array())
        return std::nullopt;
    std::vector<RemoteReminder> reminders;
    for (const auto& object : array) {
        auto reminder = decodeReminder(object);
        if (!reminder)
            return std::nullopt;
        reminders.push_back(std::move(*reminder));
    }
    return reminders;
}

std::optional<nlohmann::json> parsed(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > maxReminderJSONBytes)
        return std::nullopt;
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}  // namespace remote_reminder_json_detail

std::optional<std::string> RemoteReminder::jsonText(const std::vector<RemoteReminder>& reminders) {
    using namespace remote_reminder_json_detail;
    if (reminders.empty())
        return std::nullopt;
    return dumped(reminderArray(reminders));
}

std::optional<std::vector<RemoteReminder>> RemoteReminder::decodeList(
    const std::optional<std::string>& jsonText) {
    using namespace remote_reminder_json_detail;
    const auto value = parsed(jsonText);
    if (!value)
        return std::nullopt;
    return decodeReminderArray(*value);
}

std::optional<std::string> EventReminderEnvelope::jsonText(
    bool useDefault, const std::vector<RemoteReminder>& overrides) {
    using namespace remote_reminder_json_detail;
    if (!useDefault && overrides.empty())
        return std::nullopt;
    nlohmann::json envelope = nlohmann::json::object();
    envelope["useDefault"] = useDefault;
    envelope["overrides"] = reminderArray(overrides);
    return dumped(envelope);
}

std::optional<EventReminderEnvelope> EventReminderEnvelope::decode(
    const std::optional<std::string>& jsonText) {
    using namespace remote_reminder_json_detail;
    const auto value = parsed(jsonText);
    if (!value)
        return std::nullopt;
    if (value->is_object()) {
        EventReminderEnvelope envelope;
        if (const auto useDefault = value->find("useDefault");
            useDefault != value->end() && !useDefault->is_null()) {
            if (!useDefault->is_boolean())
                return std::nullopt;
            envelope.useDefault = useDefault->get<bool>();
        }
        if (const auto overrides = value->find("overrides");
            overrides != value->end() && !overrides->is_null()) {
            auto reminders = decodeReminderArray(*overrides);
            if (!reminders)
                return std::nullopt;
            envelope.overrides = std::move(*reminders);
        }
        return envelope;
    }
    auto reminders = decodeReminderArray(*value);
    if (!reminders)
        return std::nullopt;
    return EventReminderEnvelope{false, std::move(*reminders)};
}

}  // namespace TembraCore
