#pragma once

// Recognises a decoder stuck repeating a short run of tokens at the end of its output.

#include <cstdint>
#include <optional>
#include <span>

namespace TembraCore::TokenCycleDetector {

inline constexpr std::int64_t maxPeriod = 24;

struct Cycle {
    std::int64_t period = 0;   // tokens in the repeating run
    std::int64_t repeats = 0;  // occurrences at the end, counting the last one

    std::int64_t tokenCount() const { return period * repeats; }
    bool operator==(const Cycle&) const = default;
};

// Smaller periods are tried first; allocates nothing.
std::optional<Cycle> detect(std::span<const std::int64_t> tokens);
// How many trailing segments (by their token counts) the loop's tokens cover.
std::int64_t trailingSegmentCount(std::span<const std::int64_t> tokenCounts,
                                  std::int64_t loopTokens);

}  // namespace TembraCore::TokenCycleDetector
