#include "TembraCore/Calendar/GoogleRetryBackoff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace TembraCore {

namespace google_retry_backoff_detail {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace google_retry_backoff_detail

std::optional<double> retryAfterSeconds(const std::map<std::string, std::string>& headers) {
    using namespace google_retry_backoff_detail;
    for (const auto& [name, value] : headers) {
        if (!equalsIgnoringASCIICase(name, "Retry-After"))
            continue;
        double seconds = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, seconds);
        if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds < 0)
            return std::nullopt;
        return std::min(seconds, maxRetryWaitSeconds);
    }
    return std::nullopt;
}

double googleBackoffDelaySeconds(int attempt, std::optional<double> retryAfter) {
    const std::int64_t n = std::max(attempt, 1);
    const double base = n > 7 ? 64.0 : double(std::int64_t{1} << (n - 1));
    const double jitter = double((n * std::int64_t{2654435761}) % 1000) / 1000.0;
    double delay = jitter * base;
    if (retryAfter && std::isfinite(*retryAfter) && delay < *retryAfter)
        delay = *retryAfter;
    return std::clamp(delay, 0.0, maxRetryWaitSeconds);
}

}  // namespace TembraCore
