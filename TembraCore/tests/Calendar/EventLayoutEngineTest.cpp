#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TembraCore/Calendar/EventLayoutEngine.h"

namespace event_layout_engine_test {

using namespace TembraCore::EventLayoutEngine;

constexpr std::int64_t minute = 60'000;
constexpr std::int64_t at(int hour, int minutes = 0) {
    return (hour * 60 + minutes) * minute;
}

}  // namespace event_layout_engine_test

TEST(EventLayoutEngine, PlacesOverlapGroupsInColumns) {
    using namespace event_layout_engine_test;
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<Placement> expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {{"a", at(9), at(10)}}, {{"a", 0, 1}}},
        {"touching events form two groups",
         {{"b", at(10), at(11)}, {"a", at(9), at(10)}},
         {{"a", 0, 1}, {"b", 0, 1}}},
        {"a freed column is reused",
         {{"c", at(10), at(10, 30)}, {"a", at(9), at(11)}, {"b", at(9, 30), at(10)}},
         {{"a", 0, 2}, {"b", 1, 2}, {"c", 1, 2}}},
        {"equal starts go by id",
         {{"y", at(9), at(10)}, {"x", at(9), at(10)}},
         {{"x", 0, 2}, {"y", 1, 2}}},
        {"a long event holds the group open",
         {{"a", at(9), at(17)}, {"b", at(10), at(11)}, {"c", at(12), at(13)}},
         {{"a", 0, 2}, {"b", 1, 2}, {"c", 1, 2}}},
        {"an instant frees its column at once",
         {{"a", at(9), at(11)}, {"b", at(10), at(10)}, {"c", at(10), at(10, 30)}},
         {{"a", 0, 2}, {"b", 1, 2}, {"c", 1, 2}}},
        {"an end before the start is kept",
         {{"a", at(9), at(8)}, {"b", at(9), at(10)}},
         {{"a", 0, 1}, {"b", 0, 1}}},
        {"a duplicate id carries what was recorded last",
         {{"d", at(9), at(10)}, {"d", at(9, 30), at(10, 30)}, {"e", at(12), at(13)}},
         {{"d", 1, 2}, {"d", 1, 2}, {"e", 0, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout(c.inputs), c.expected) << c.name;
}
