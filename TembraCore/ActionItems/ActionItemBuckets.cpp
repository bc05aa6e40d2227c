#include "TembraCore/ActionItems/ActionItemBuckets.h"

#include "TembraCore/ActionItems/UrgencyClassifier.h"

namespace TembraCore {

namespace action_item_buckets_detail {

constexpr std::array<std::string_view, 5> urgencyNames = {"overdue", "dueToday", "thisWeek",
                                                          "later", "none"};
constexpr std::array<std::string_view, 4> recencyNames = {"today", "thisWeek", "thisMonth",
                                                          "earlier"};

}  // namespace action_item_buckets_detail

std::string_view rawValue(UrgencyBucket bucket) {
    return action_item_buckets_detail::urgencyNames[static_cast<std::size_t>(bucket)];
}

std::optional<UrgencyBucket> urgencyBucketFromRawValue(std::string_view text) {
    for (const auto bucket : allUrgencyBuckets)
        if (rawValue(bucket) == text)
            return bucket;
    return std::nullopt;
}

std::string_view rawValue(CompletedRecencyBucket bucket) {
    return action_item_buckets_detail::recencyNames[static_cast<std::size_t>(bucket)];
}

std::optional<CompletedRecencyBucket> completedRecencyBucketFromRawValue(std::string_view text) {
    for (const auto bucket : allCompletedRecencyBuckets)
        if (rawValue(bucket) == text)
            return bucket;
    return std::nullopt;
}

UrgencyBucket urgencyBucket(std::optional<std::int64_t> dueDateMs,
                            std::optional<std::int64_t> completedAtMs, std::int64_t nowMs,
                            const GregorianCalendar& calendar) {
    return UrgencyClassifier(nowMs, calendar).bucket(dueDateMs, completedAtMs);
}

CompletedRecencyBucket CompletedRecency::bucket(std::int64_t completedAtMs, std::int64_t nowMs,
                                                const GregorianCalendar& calendar) {
    const auto startOfToday = calendar.startOfDay(nowMs);
    if (startOfToday && completedAtMs >= *startOfToday)
        return CompletedRecencyBucket::today;
    const auto weekAgo = startOfToday ? calendar.addingDays(*startOfToday, -7) : std::nullopt;
    if (weekAgo && completedAtMs >= *weekAgo)
        return CompletedRecencyBucket::thisWeek;
    const auto completedMonth = calendar.yearMonth(completedAtMs);
    if (completedMonth && completedMonth == calendar.yearMonth(nowMs))
        return CompletedRecencyBucket::thisMonth;
    return CompletedRecencyBucket::earlier;
}

}  // namespace TembraCore
