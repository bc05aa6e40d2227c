#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace TembraCore {

// Which time ranges of one calendar source the backfill has already fetched: sorted, non-empty,
// half-open intervals that neither overlap nor touch. A plain value; every operation returns a new
// set.
struct CoverageIntervalSet {
    struct Interval {
        std::int64_t fromMs = 0;
        std::int64_t toMs = 0;

        // Nothing unless fromMs < toMs.
        static std::optional<Interval> make(std::int64_t fromMs, std::int64_t toMs);
        auto operator<=>(const Interval&) const = default;
    };

    std::vector<Interval> intervals;

    CoverageIntervalSet() = default;
    // Merges the given non-empty intervals in one by one.
    explicit CoverageIntervalSet(const std::vector<Interval>& intervals);

    CoverageIntervalSet inserting(std::int64_t fromMs, std::int64_t toMs) const;
    std::vector<Interval> gaps(std::int64_t fromMs, std::int64_t toMs) const;
    bool covers(std::int64_t fromMs, std::int64_t toMs) const;

    bool operator==(const CoverageIntervalSet&) const = default;
};

}  // namespace TembraCore
