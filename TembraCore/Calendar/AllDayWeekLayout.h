#pragma once

// The week view's all-day strip: each all-day event touching the week becomes one bar, cut at
// the week's edges, in the first strip row where it fits.

#include <cstdint>
#include <vector>

#include "TembraCore/Calendar/FederatedEvent.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore::AllDayWeekLayout {

struct Placement {
    FederatedEvent event;
    int startColumn = 0;  // 0 to 6
    int columnSpan = 1;   // 1 to 7
    int row = 0;
    bool operator==(const Placement&) const = default;
};

// `daysMs` are the week's seven days (instants; the first is column 0); any other count gives no
// placements. Timed events are ignored.
std::vector<Placement> layout(const std::vector<FederatedEvent>& events,
                              const std::vector<std::int64_t>& daysMs,
                              const GregorianCalendar& calendar);

}  // namespace TembraCore::AllDayWeekLayout
