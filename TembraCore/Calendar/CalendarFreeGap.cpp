#include "TembraCore/Calendar/CalendarFreeGap.h"

namespace TembraCore::CalendarFreeGap {

std::optional<Candidate> nextCandidate(const std::vector<Candidate>& candidates,
                                       std::int64_t afterMs) {
    const Candidate* next = nullptr;
    for (const Candidate& candidate : candidates) {
        if (candidate.isCancelled || candidate.startMs <= afterMs)
            continue;
        if (!next || candidate.startMs < next->startMs)
            next = &candidate;
    }
    if (!next)
        return std::nullopt;
    return *next;
}

}  // namespace TembraCore::CalendarFreeGap
