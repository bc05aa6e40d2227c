#include "TembraCore/Install/DuplicateInstancePolicy.h"

#include <gtest/gtest.h>

namespace TembraCore {
namespace {

using Clock = std::chrono::system_clock;

Clock::time_point hour(int h) {
    return Clock::time_point{} + std::chrono::hours(24 * 365 * 50) + std::chrono::hours(h);
}

RunningInstance instance(std::int32_t pid, std::optional<Clock::time_point> launchedAt = {},
                         std::optional<std::filesystem::path> bundleURL = {}) {
    return {pid, launchedAt, bundleURL};
}

TEST(DuplicateInstancePolicy, ProceedsWhenNoOtherCopyCounts) {
    EXPECT_EQ(DuplicateInstancePolicy::verdict(500, {}, std::nullopt),
              DuplicateInstanceVerdict::proceed());
    EXPECT_EQ(DuplicateInstancePolicy::verdict(500, {instance(500, hour(9))}, std::nullopt),
              DuplicateInstanceVerdict::proceed());
    EXPECT_EQ(DuplicateInstancePolicy::verdict(500, {instance(500), instance(400)}, 400),
              DuplicateInstanceVerdict::proceed());
}

TEST(DuplicateInstancePolicy, YieldsToAnyOtherCopyWhateverItsLaunchTime) {
    const auto other = instance(400, hour(11), std::filesystem::path("/opt/other/tembra"));
    EXPECT_EQ(DuplicateInstancePolicy::verdict(500, {instance(500, hour(10)), other}, std::nullopt),
              DuplicateInstanceVerdict::yield(other));
    // An exclusion that names some other pid excuses nobody here.
    EXPECT_EQ(DuplicateInstancePolicy::verdict(500, {other}, 401),
              DuplicateInstanceVerdict::yield(other));
}

TEST(DuplicateInstancePolicy, YieldsToTheOldestOfTheOthers) {
    struct Case {
        const char* name;
        std::vector<RunningInstance> running;
        RunningInstance expected;
    };
    const Case cases[] = {
        {"earlier launch wins",
         {instance(900, hour(10)), instance(950, hour(9))},
         instance(950, hour(9))},
        {"equal launch: lower pid",
         {instance(950, hour(9)), instance(900, hour(9))},
         instance(900, hour(9))},
        {"known launch beats unknown",
         {instance(100), instance(900, hour(9))},
         instance(900, hour(9))},
        {"known launch stays before unknown",
         {instance(900, hour(9)), instance(100)},
         instance(900, hour(9))},
        {"no launch times: lower pid",
         {instance(300), instance(200), instance(250)},
         instance(200)},
        {"signed pid comparison", {instance(5), instance(-3)}, instance(-3)},
        {"equal pid and date: first listed",
         {instance(700, hour(9), std::filesystem::path("/first")),
          instance(700, hour(9), std::filesystem::path("/second"))},
         instance(700, hour(9), std::filesystem::path("/first"))},
        {"own and excluded left out",
         {instance(1), instance(500), instance(800), instance(2)},
         instance(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DuplicateInstancePolicy::verdict(500, c.running, 1),
                  DuplicateInstanceVerdict::yield(c.expected));
    }
}

}  // namespace
}  // namespace TembraCore
