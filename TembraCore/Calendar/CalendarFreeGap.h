#pragma once

// The next meeting the agenda's free-time line counts down to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore::CalendarFreeGap {

struct Candidate {
    std::string id;
    std::int64_t startMs = 0;  // ms since 1970 UTC
    bool isCancelled = false;

    bool operator==(const Candidate&) const = default;
};

// The earliest candidate that is not cancelled and starts strictly after `afterMs`; the first in
// list order among equal starts.
std::optional<Candidate> nextCandidate(const std::vector<Candidate>& candidates,
                                       std::int64_t afterMs);

}  // namespace TembraCore::CalendarFreeGap
