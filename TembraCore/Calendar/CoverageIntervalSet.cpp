#include "TembraCore/Calendar/CoverageIntervalSet.h"

#include <algorithm>

namespace TembraCore {

std::optional<CoverageIntervalSet::Interval> CoverageIntervalSet::Interval::make(
    std::int64_t fromMs, std::int64_t toMs) {
    if (fromMs >= toMs)
        return std::nullopt;
    return Interval{fromMs, toMs};
}

CoverageIntervalSet::CoverageIntervalSet(const std::vector<Interval>& given) {
    for (const auto& interval : given)
        *this = inserting(interval.fromMs, interval.toMs);
}

CoverageIntervalSet CoverageIntervalSet::inserting(std::int64_t fromMs, std::int64_t toMs) const {
    if (fromMs >= toMs)
        return *this;
    Interval added{fromMs, toMs};
    CoverageIntervalSet result;
    result.intervals.reserve(intervals.size() + 1);
    bool placed = false;
    for (const auto& interval : intervals) {
        if (interval.toMs < added.fromMs) {
            result.intervals.push_back(interval);
        } else if (added.toMs < interval.fromMs) {
            if (!placed) {
                result.intervals.push_back(added);
                placed = true;
            }
            result.intervals.push_back(interval);
        } else {
            // Overlapping or touching: the two become one.
            added.fromMs = std::min(added.fromMs, interval.fromMs);
            added.toMs = std::max(added.toMs, interval.toMs);
        }
    }
    if (!placed)
        result.intervals.push_back(added);
    return result;
}

std::vector<CoverageIntervalSet::Interval> CoverageIntervalSet::gaps(std::int64_t fromMs,
                                                                     std::int64_t toMs) const {
    std::vector<Interval> result;
    if (fromMs >= toMs)
        return result;
    std::int64_t cursor = fromMs;
    for (const auto& interval : intervals) {
        if (cursor >= interval.toMs)
            continue;
        if (interval.fromMs >= toMs)
            break;
        if (cursor < interval.fromMs)
            result.push_back({cursor, interval.fromMs});
        cursor = interval.toMs;
        if (cursor >= toMs)
            break;
    }
    if (cursor < toMs)
        result.push_back({cursor, toMs});
    return result;
}

bool CoverageIntervalSet::covers(std::int64_t fromMs, std::int64_t toMs) const {
    if (fromMs >= toMs)
        return true;
    return std::any_of(intervals.begin(), intervals.end(), [&](const Interval& interval) {
        return interval.fromMs <= fromMs && interval.toMs >= toMs;
    });
}

}  // namespace TembraCore
