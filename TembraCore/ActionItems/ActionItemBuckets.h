#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore {

// How pressing an item's due time is; the order of `allUrgencyBuckets` is the sort order, most
// pressing first.
enum class UrgencyBucket { overdue, dueToday, thisWeek, later, none };

inline constexpr std::array<UrgencyBucket, 5> allUrgencyBuckets = {
    UrgencyBucket::overdue, UrgencyBucket::dueToday, UrgencyBucket::thisWeek, UrgencyBucket::later,
    UrgencyBucket::none};

std::string_view rawValue(UrgencyBucket bucket);
std::optional<UrgencyBucket> urgencyBucketFromRawValue(std::string_view text);

// Days start in the calendar's zone; "this week" is the six days after today, not the calendar
// week. A completed item is only ever due today (due before tomorrow), later or none.
UrgencyBucket urgencyBucket(std::optional<std::int64_t> dueDateMs,
                            std::optional<std::int64_t> completedAtMs, std::int64_t nowMs,
                            const GregorianCalendar& calendar);

// How long ago a completed item was completed.
enum class CompletedRecencyBucket { today, thisWeek, thisMonth, earlier };

inline constexpr std::array<CompletedRecencyBucket, 4> allCompletedRecencyBuckets = {
    CompletedRecencyBucket::today, CompletedRecencyBucket::thisWeek,
    CompletedRecencyBucket::thisMonth, CompletedRecencyBucket::earlier};

std::string_view rawValue(CompletedRecencyBucket bucket);
std::optional<CompletedRecencyBucket> completedRecencyBucketFromRawValue(std::string_view text);

namespace CompletedRecency {

// Today from the start of today on (a completion after now too); this week for the seven whole
// days before today; this month for the rest of the current calendar month; earlier otherwise.
CompletedRecencyBucket bucket(std::int64_t completedAtMs, std::int64_t nowMs,
                              const GregorianCalendar& calendar);

}  // namespace CompletedRecency

}  // namespace TembraCore
