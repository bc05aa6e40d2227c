#include "TembraCore/Calendar/EventTypeFilter.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

namespace TembraCore {

namespace event_type_filter_detail {

// ICU's full case folding, with no trimming or normalisation: "A@X.com" equals "a@x.com", but
// " a@x.com" does not.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b),
                                                       U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace event_type_filter_detail

const EventTypeFilter& EventTypeFilter::defaultFilter() {
    static const EventTypeFilter filter{};
    return filter;
}

bool EventTypeFilter::matches(const CalendarEvent& event) const {
    if (hideAllDay && event.isAllDay)
        return false;
    if (hideCancelled && event.cancellationState == std::optional<std::string>("cancelled"))
        return false;
    if (organizerScope == OrganizerScope::all)
        return true;
    if (!event.organizerEmail)
        return false;
    for (const auto& email : selfEmails) {
        if (event_type_filter_detail::equalIgnoringCase(email, *event.organizerEmail))
            return true;
    }
    return false;
}

int EventTypeFilter::activeCount() const {
    return (organizerScope != OrganizerScope::all ? 1 : 0) + (hideAllDay ? 1 : 0) +
           (hideCancelled ? 1 : 0);
}

std::string EventTypeFilter::encoded() const {
    // ordered_json keeps the documented key order.
    nlohmann::ordered_json json;
    json["organizerScope"] = std::string(rawValue(organizerScope));
    json["hideAllDay"] = hideAllDay;
    json["hideCancelled"] = hideCancelled;
    json["selfEmails"] = nlohmann::ordered_json::array();
    for (const auto& email : selfEmails)
        json["selfEmails"].push_back(email);
    return json.dump();
}

EventTypeFilter EventTypeFilter::decoded(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw EventTypeFilterDecodingError("event filter: not a JSON object");
    auto member = [&](const char* key) -> const nlohmann::json& {
        const auto it = json.find(key);
        if (it == json.end())
            throw EventTypeFilterDecodingError(std::string("event filter: missing key ") + key);
        return *it;
    };
    const auto& scopeValue = member("organizerScope");
    const auto& hideAllDayValue = member("hideAllDay");
    const auto& hideCancelledValue = member("hideCancelled");
    const auto& emailsValue = member("selfEmails");
    if (!scopeValue.is_string() || !hideAllDayValue.is_boolean() ||
        !hideCancelledValue.is_boolean() || !emailsValue.is_array())
        throw EventTypeFilterDecodingError("event filter: a value has the wrong type");
    const auto scope = organizerScopeFromRawValue(scopeValue.get<std::string>());
    if (!scope)
        throw EventTypeFilterDecodingError("event filter: unknown organiser scope");
    EventTypeFilter filter;
    filter.organizerScope = *scope;
    filter.hideAllDay = hideAllDayValue.get<bool>();
    filter.hideCancelled = hideCancelledValue.get<bool>();
    for (const auto& email : emailsValue) {
        if (!email.is_string())
            throw EventTypeFilterDecodingError("event filter: an address is not text");
        filter.selfEmails.insert(email.get<std::string>());
    }
    return filter;
}

std::string_view rawValue(EventTypeFilter::OrganizerScope scope) {
    return scope == EventTypeFilter::OrganizerScope::all ? "all" : "organizedByMe";
}

std::optional<EventTypeFilter::OrganizerScope> organizerScopeFromRawValue(std::string_view raw) {
    if (raw == "all")
        return EventTypeFilter::OrganizerScope::all;
    if (raw == "organizedByMe")
        return EventTypeFilter::OrganizerScope::organizedByMe;
    return std::nullopt;
}

}  // namespace TembraCore
