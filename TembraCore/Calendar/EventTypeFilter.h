#pragma once

// Which kinds of calendar event the user wants to see. The merged read applies it to every
// source; the calendar screens count its constraints and keep its switches between launches.

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {

// A filter text that is not a well-formed encoded filter.
class EventTypeFilterDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct EventTypeFilter {
    enum class OrganizerScope { all, organizedByMe };

    OrganizerScope organizerScope = OrganizerScope::all;
    bool hideAllDay = false;
    bool hideCancelled = false;
    // The user's own addresses; read only by `organizedByMe`.
    std::set<std::string> selfEmails;

    // Lets every event through.
    static const EventTypeFilter& defaultFilter();

    bool matches(const CalendarEvent& event) const;
    // 0 to 3: the scope, hiding all-day and hiding cancelled events; addresses never count.
    int activeCount() const;
    bool isActive() const { return activeCount() > 0; }

    // {"organizerScope":…,"hideAllDay":…,"hideCancelled":…,"selfEmails":[…]}.
    std::string encoded() const;
    // All four keys are required; extra keys are ignored. Throws EventTypeFilterDecodingError.
    static EventTypeFilter decoded(std::string_view json);

    bool operator==(const EventTypeFilter&) const = default;
};

std::string_view rawValue(EventTypeFilter::OrganizerScope scope);
std::optional<EventTypeFilter::OrganizerScope> organizerScopeFromRawValue(std::string_view raw);

// Per-device preference keys of the filter panel's three switches; the addresses are never stored.
inline constexpr std::string_view eventFilterOrganizedByMeKey =
    "tembra.calendar.filter.organizedByMe";
inline constexpr std::string_view eventFilterHideAllDayKey = "tembra.calendar.filter.hideAllDay";
inline constexpr std::string_view eventFilterHideCancelledKey =
    "tembra.calendar.filter.hideCancelled";

}  // namespace TembraCore
