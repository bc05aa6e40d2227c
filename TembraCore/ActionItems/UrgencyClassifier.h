#pragma once

#include <cstdint>
#include <optional>

#include "TembraCore/ActionItems/ActionItemBuckets.h"

namespace TembraCore {

// The urgency buckets of many items against one now: the day boundaries are taken from the
// calendar once, instead of building a calendar for every item. Gives exactly what
// urgencyBucket() gives for the same now and calendar.
class UrgencyClassifier {
  public:
    UrgencyClassifier(std::int64_t nowMs, const GregorianCalendar& calendar);

    // Instants in ms since 1970 UTC.
    UrgencyBucket bucket(std::optional<std::int64_t> dueDateMs,
                         std::optional<std::int64_t> completedAtMs) const;

  private:
    std::optional<std::int64_t> startOfToday_;
    std::optional<std::int64_t> startOfTomorrow_;
    std::optional<std::int64_t> weekEnd_;  // start of today plus seven calendar days
};

}  // namespace TembraCore
