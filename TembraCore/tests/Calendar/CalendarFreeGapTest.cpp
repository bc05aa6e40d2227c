#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarFreeGap.h"

namespace CalendarFreeGap = TembraCore::CalendarFreeGap;

TEST(CalendarFreeGap, PicksTheNextMeetingThatIsNotCancelled) {
    using Candidates = std::vector<CalendarFreeGap::Candidate>;
    using Expected = std::optional<std::string>;
    const std::int64_t now = 1'000;
    struct Case {
        std::string name;
        Candidates candidates;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, std::nullopt},
        {"only cancelled", {{"a", 2'000, true}, {"b", 3'000, true}}, std::nullopt},
        {"starting now is not next", {{"now", now, false}}, std::nullopt},
        {"one ms later is", {{"now", now, false}, {"later", now + 1, false}}, "later"},
        {"earliest wins, not the first",
         {{"late", 9'000, false}, {"early", 2'000, false}, {"past", 500, false}},
         "early"},
        {"the first of equal starts", {{"b", 2'000, false}, {"a", 2'000, false}}, "b"},
        {"cancelled earliest is passed over",
         {{"cancelled", 1'500, true}, {"next", 2'500, false}, {"after", 3'000, false}},
         "next"},
    };
    for (const Case& c : cases) {
        const auto next = CalendarFreeGap::nextCandidate(c.candidates, now);
        EXPECT_EQ(next ? std::optional(next->id) : std::nullopt, c.expected) << c.name;
    }
    const Candidates withTwin = {{"x", 2'000, false}, {"x", 2'000, true}};
    EXPECT_EQ(CalendarFreeGap::nextCandidate(withTwin, now),
              (CalendarFreeGap::Candidate{"x", 2'000, false}));
}
