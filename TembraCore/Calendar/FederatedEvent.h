#pragma once

#include <optional>
#include <string>

#include "TembraCore/Calendar/EventHue.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {

// One event of the merged calendar: the stored row of one source, with that source's colour.
// Not stored anywhere.
struct FederatedEvent {
    CalendarEvent event;
    std::string sourceSub;
    EventHue hue = EventHue::graphite;
    // Two or more sources are active and visible, so views mark each event with its source.
    bool showsSourceBadge = false;
    // The source calendar's default reminders as calendar sync stored them.
    std::optional<std::string> sourceDefaultRemindersJson;

    bool operator==(const FederatedEvent&) const = default;
};

}  // namespace TembraCore
