#pragma once

// One day of merged events, ready for the day view: the all-day row in order, and the timed
// events laid out in side-by-side columns.

#include <vector>

#include "TembraCore/Calendar/FederatedEvent.h"

namespace TembraCore {

struct LaidOutEvent {
    FederatedEvent event;
    int columnIndex = 0;  // within its group of overlapping events
    int columnCount = 1;  // columns of that group
    bool operator==(const LaidOutEvent&) const = default;
};

namespace CalendarDayViewModel {

struct Partition {
    std::vector<FederatedEvent> allDay;
    std::vector<LaidOutEvent> timed;
    bool operator==(const Partition&) const = default;
};

// All-day events by start (a missing start counts as 0, ties keep their order); timed events
// in the layout's order. A timed event without a start is shown in neither list; one without an
// end is an instant at its start.
Partition partition(const std::vector<FederatedEvent>& events);

}  // namespace CalendarDayViewModel

}  // namespace TembraCore
