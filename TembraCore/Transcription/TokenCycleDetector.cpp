#include "TembraCore/Transcription/TokenCycleDetector.h"

#include <algorithm>

namespace TembraCore::TokenCycleDetector {

std::optional<Cycle> detect(std::span<const std::int64_t> tokens) {
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (n < 2)
        return std::nullopt;
    const std::int64_t largest = std::min(n / 2, maxPeriod);
    for (std::int64_t period = 1; period <= largest; ++period) {
        std::int64_t matches = 0;
        while (matches < n - period &&
               tokens[static_cast<std::size_t>(n - 1 - matches)] ==
                   tokens[static_cast<std::size_t>(n - 1 - period - matches)])
            ++matches;
        const std::int64_t repeats = matches / period + 1;
        const std::int64_t needed = period <= 2 ? 6 : 4;
        if (repeats >= needed)
            return Cycle{period, repeats};
    }
    return std::nullopt;
}

std::int64_t trailingSegmentCount(std::span<const std::int64_t> tokenCounts,
                                  std::int64_t loopTokens) {
    if (loopTokens < 1 || tokenCounts.empty())
        return 0;
    std::int64_t remaining = loopTokens;
    std::int64_t taken = 0;
    for (auto count = tokenCounts.rbegin(); count != tokenCounts.rend(); ++count) {
        remaining -= *count;
        ++taken;
        if (remaining <= 0)
            break;
    }
    return taken;
}

}  // namespace TembraCore::TokenCycleDetector
