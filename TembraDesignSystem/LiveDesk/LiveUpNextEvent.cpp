#include "TembraDesignSystem/LiveDesk/LiveUpNextEvent.h"

#include <limits>

#include "TembraDesignSystem/Wording/DurationWords.h"

namespace TembraDesignSystem {

const LiveUpNextEvent* LiveUpNextFold::next(const std::vector<LiveUpNextEvent>& events,
                                            std::int64_t nowMs) {
    for (const LiveUpNextEvent& event : events) {
        if (event.endsAtMs.value_or(std::numeric_limits<std::int64_t>::max()) > nowMs) {
            return &event;
        }
    }
    return nullptr;
}

std::string LiveUpNextFold::relativeStart(const LiveUpNextEvent& event, std::int64_t nowMs) {
    return RelativeInterval::futureWords(RelativeInterval::minutesUntil(event.startsAtMs, nowMs));
}

}  // namespace TembraDesignSystem
