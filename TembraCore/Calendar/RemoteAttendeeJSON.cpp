#include "TembraCore/Calendar/RemoteAttendeeJSON.h"

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace remote_attendee_json_detail {

template <class Value>
void putIfKnown(nlohmann::json& object, const char* key, const std::optional<Value>& value) {
    if (value)
        object[key] = *value;
}

template <class Value>
std::optional<Value> optionalMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return found->get<Value>();
}

}  // namespace remote_attendee_json_detail

std::string attendeesJSONText(const std::vector<RemoteAttendee>& attendees) {
    using namespace remote_attendee_json_detail;
    auto array = nlohmann::json::array();
    for (const auto& attendee : attendees) {
        nlohmann::json object = nlohmann::json::object();
        putIfKnown(object, "email", attendee.email);
        putIfKnown(object, "displayName", attendee.displayName);
        putIfKnown(object, "responseStatus", attendee.responseStatus);
        putIfKnown(object, "comment", attendee.comment);
        putIfKnown(object, "additionalGuests", attendee.additionalGuests);
        object["isOrganizer"] = attendee.isOrganizer;
        object["isSelf"] = attendee.isSelf;
        object["isOptional"] = attendee.isOptional;
        object["isResource"] = attendee.isResource;
        array.push_back(std::move(object));
    }
    return array.dump();
}

std::vector<RemoteAttendee> decodeAttendeesJSON(const std::optional<std::string>& text) {
    using namespace remote_attendee_json_detail;
    if (!text || text->size() > maxAttendeesJSONBytes)
        return {};
    try {
        const auto array = nlohmann::json::parse(*text);
        if (!array.is_array())
            return {};
        std::vector<RemoteAttendee> attendees;
        for (const auto& object : array) {
            RemoteAttendee attendee;
            attendee.email = optionalMember<std::string>(object, "email");
            attendee.displayName = optionalMember<std::string>(object, "displayName");
            attendee.responseStatus = optionalMember<std::string>(object, "responseStatus");
            attendee.comment = optionalMember<std::string>(object, "comment");
            attendee.additionalGuests = optionalMember<std::int64_t>(object, "additionalGuests");
            attendee.isOrganizer = object.at("isOrganizer").get<bool>();
            attendee.isSelf = object.at("isSelf").get<bool>();
            attendee.isOptional = object.at("isOptional").get<bool>();
            attendee.isResource = optionalMember<bool>(object, "isResource").value_or(false);
            attendees.push_back(std::move(attendee));
        }
        return attendees;
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

}  // namespace TembraCore
