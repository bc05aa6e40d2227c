#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/GoogleRetryBackoff.h"

using TembraCore::googleBackoffDelaySeconds;
using TembraCore::retryAfterSeconds;

TEST(GoogleRetryBackoff, RetryAfterReadsWholeDecimalSecondsWithinBounds) {
    struct Case {
        std::map<std::string, std::string> headers;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {{{"Retry-After", "30"}}, 30.0},
        {{{"retry-after", "0.2"}}, 0.2},
        {{{"RETRY-AFTER", "1e1"}}, 10.0},
        {{{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, std::nullopt},
        {{{"Retry-After", " 5"}}, std::nullopt},
        {{{"Retry-After", "5s"}}, std::nullopt},
        {{{"Retry-After", ""}}, std::nullopt},
        {{{"Retry-After", "-3"}}, std::nullopt},
        {{{"Retry-After", "nan"}}, std::nullopt},
        {{{"Retry-After", "inf"}}, std::nullopt},
        {{{"Retry-After", "604800"}}, 300.0},  // a week would stall every source's passes
        {{{"Content-Type", "text/plain"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryAfterSeconds(c.headers), c.seconds)
            << (c.headers.empty() ? "" : c.headers.begin()->second);
}

TEST(GoogleRetryBackoff, DelaysJitterADoublingBaseAndYieldToALongerRetryAfter) {
    const std::vector<double> expected = {0.761, 1.044, 1.132, 0.352, 12.88};
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_NEAR(googleBackoffDelaySeconds(attempt, std::nullopt), expected[attempt - 1], 1e-9)
            << attempt;
    for (int attempt = 1; attempt <= 40; ++attempt) {
        EXPECT_LT(googleBackoffDelaySeconds(attempt, std::nullopt), 64.0) << attempt;
        EXPECT_GE(googleBackoffDelaySeconds(attempt, std::nullopt), 0.0) << attempt;
    }
    EXPECT_DOUBLE_EQ(googleBackoffDelaySeconds(1, 30.0), 30.0);
    EXPECT_NEAR(googleBackoffDelaySeconds(1, 0.2), 0.761, 1e-9);
    EXPECT_DOUBLE_EQ(googleBackoffDelaySeconds(1, 10'000.0), 300.0);
}
