#include "TembraCore/ActionItems/UrgencyClassifier.h"

namespace TembraCore {

UrgencyClassifier::UrgencyClassifier(std::int64_t nowMs, const GregorianCalendar& calendar)
    : startOfToday_(calendar.startOfDay(nowMs)) {
    if (!startOfToday_)
        return;
    startOfTomorrow_ = calendar.addingDays(*startOfToday_, 1);
    weekEnd_ = calendar.addingDays(*startOfToday_, 7);
}

UrgencyBucket UrgencyClassifier::bucket(std::optional<std::int64_t> dueDateMs,
                                        std::optional<std::int64_t> completedAtMs) const {
    if (!dueDateMs || !startOfTomorrow_)
        return UrgencyBucket::none;
    if (completedAtMs)
        return *dueDateMs < *startOfTomorrow_ ? UrgencyBucket::dueToday : UrgencyBucket::later;
    if (*dueDateMs < *startOfToday_)
        return UrgencyBucket::overdue;
    if (*dueDateMs < *startOfTomorrow_)
        return UrgencyBucket::dueToday;
    if (!weekEnd_)
        return UrgencyBucket::later;
    return *dueDateMs < *weekEnd_ ? UrgencyBucket::thisWeek : UrgencyBucket::later;
}

}  // namespace TembraCore
