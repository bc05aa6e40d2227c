#pragma once

#include <map>
#include <optional>
#include <string>

namespace TembraCore {

// The longest pause one answer may ask for, in seconds. A Google source's passes run one after
// another with every other source's, so an unbounded Retry-After would stall them all.
inline constexpr double maxRetryWaitSeconds = 300;

// The Retry-After header (name in any letter case) read as decimal seconds: the whole value, C
// locale, no leading whitespace. Nothing for a missing header, an HTTP date, or a negative or
// non-finite number; a larger number is cut to `maxRetryWaitSeconds`.
std::optional<double> retryAfterSeconds(const std::map<std::string, std::string>& headers);

// The pause before the next try after the `attempt`-th (from 1) rate-limit or unavailable
// answer, in seconds: a deterministic jitter of a doubling base capped at 64 s, or the server's
// Retry-After when that is longer.
double googleBackoffDelaySeconds(int attempt, std::optional<double> retryAfter);

}  // namespace TembraCore
