#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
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
    // A source key when both the subject and the event id are present (empty texts count), else a
    // local key for a non-empty local id, else nothing.
    static std::optional<CalendarSourceKey> make(const std::optional<std::string>& id,
                                                 const std::optional<std::string>& sourceSub,
                                                 const std::optional<std::string>& eventId);

    auto operator<=>(const CalendarSourceKey&) const = default;
};

}  // namespace TembraCore

// The case number and then the payload texts, so a source key and a local key with the same
// texts hash apart.
template <>
struct std::hash<TembraCore::CalendarSourceKey> {
    std::size_t operator()(const TembraCore::CalendarSourceKey& key) const noexcept;
};
