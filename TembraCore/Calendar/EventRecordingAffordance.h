#pragma once

// Whether the event detail may still offer to record an event.

#include <cstdint>
#include <optional>

#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore::EventRecordingAffordance {

// True without an end. A timed event counts when its end is at or after the start of today in
// `calendar`; an all-day event when its last date, carried over to `calendar` as every all-day
// value is, is today or later. (Comparing the stored UTC midnight with the local start of the day
// would keep yesterday's all-day events east of UTC.)
bool endsTodayOrLater(std::optional<std::int64_t> endsAtMs, bool isAllDay, std::int64_t nowMs,
                      const GregorianCalendar& calendar);

// A timed event whose start is still ahead; all-day events never are.
bool isUpcoming(std::optional<std::int64_t> startsAtMs, bool isAllDay, std::int64_t nowMs);

}  // namespace TembraCore::EventRecordingAffordance
