#pragma once

#include <compare>
#include <string>
#include <variant>

namespace TembraCore {

// Names one calendar event: by the calendar source's subject and the event's id in that source,
// or by a local calendar event id. Ordered by case, then payload, so keys can live in a set.
struct CalendarSourceKey {
    struct Source {
        std::string sourceSub;
        std::string eventId;

        auto operator<=>(const Source&) const = default;
    };
    struct Local {
        std::string calendarEventId;

        auto operator<=>(const Local&) const = default;
    };

    std::variant<Source, Local> value;

    static CalendarSourceKey source(std::string sourceSub, std::string eventId) {
        return {Source{std::move(sourceSub), std::move(eventId)}};
    }
    static CalendarSourceKey local(std::string calendarEventId) {
        return {Local{std::move(calendarEventId)}};
    }

    auto operator<=>(const CalendarSourceKey&) const = default;
};

}  // namespace TembraCore
