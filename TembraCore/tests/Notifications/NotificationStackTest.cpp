#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/Notifications/NotificationSlotPolicy.h"
#include "TembraCore/Notifications/NotificationStack.h"

namespace TembraCore {
namespace notification_stack_test {

using Policy = NotificationSlotPolicy;
using Ids = std::vector<std::string>;
using Priority = NotificationStack::Priority;

NotificationStack::Surface surface(const std::string& id, double height = 80,
                                   Priority priority = Priority::standard,
                                   bool hasLiveDeadline = false) {
    return {id, {360, height}, priority, hasLiveDeadline};
}

TEST(NotificationSlotPolicyTest, StacksDownFromTheTopRightCornerAndGapsOnlyTakeRoom) {
    const Policy::Rect screen{0, 25, 1440, 875};  // top edge at 900
    EXPECT_TRUE(Policy::placements({}, screen).empty());
    EXPECT_TRUE(Policy::placements({{std::nullopt, {360, 80}}}, screen).empty());

    const auto placed = Policy::placements(
        {{"a", {360, 80}}, {std::nullopt, {300, 50}}, {"b", {2000, 40}}, {"c", {100, 30}}}, screen);
    EXPECT_EQ(placed, (std::vector<Policy::Placement>{
                          {"a", {1440 - 16 - 360, 900 - 16 - 80}},  // 1064, 804
                          // the gap takes 50 + 12 below a's 12 of spacing
                          {"b", {0, 804 - 12 - 50 - 12 - 40}},  // wider than the area: at minX
                          {"c", {1440 - 16 - 100, 690 - 12 - 30}},
                      }));
    // Margin and spacing are the caller's; an offset area keeps the minX clamp.
    EXPECT_EQ(Policy::placements({{"x", {500, 10}}}, {100, 0, 300, 100}, 0, 0),
              (std::vector<Policy::Placement>{{"x", {100, 90}}}));
}

TEST(NotificationStackTest, AFourthStandardSurfaceWaitsAndIsPromotedToTheBottom) {
    NotificationStack stack;
    for (const char* id : {"a", "b", "c", "d"})
        stack.present(surface(id));
    EXPECT_EQ(stack.visibleIds(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(stack.waitingIds(), Ids{"d"});
    EXPECT_TRUE(stack.contains("d"));

    stack.present(surface("d", 120));  // waiting, standard: keeps its place with the new size
    stack.dismiss("b");
    EXPECT_EQ(stack.visibleIds(), (Ids{"a", "c", "d"}));
    EXPECT_EQ(stack.slots().back(), (Policy::Slot{"d", {360, 120}}));
    EXPECT_TRUE(stack.waitingIds().empty());

    stack.dismiss("nobody");
    EXPECT_EQ(stack.visibleIds(), (Ids{"a", "c", "d"}));
    EXPECT_FALSE(stack.contains("b"));
}

TEST(NotificationStackTest, ATopSurfacePushesTheThirdOutAndItReturnsByItsPriority) {
    NotificationStack stack;
    for (const char* id : {"a", "b", "c"})
        stack.present(surface(id));
    stack.present(surface("t", 80, Priority::top));
    EXPECT_EQ(stack.visibleIds(), (Ids{"t", "a", "b"}));
    EXPECT_EQ(stack.waitingIds(), Ids{"c"});
    stack.dismiss("a");
    EXPECT_EQ(stack.visibleIds(), (Ids{"t", "b", "c"}));  // standard: back at the end

    // A pushed-out top surface comes back at the front.
    stack.present(surface("u", 80, Priority::top));
    stack.present(surface("v", 80, Priority::top));
    stack.present(surface("w", 80, Priority::top));
    EXPECT_EQ(stack.visibleIds(), (Ids{"w", "v", "u"}));
    EXPECT_EQ(stack.waitingIds(), (Ids{"t", "b", "c"}));
    stack.dismiss("v");
    EXPECT_EQ(stack.visibleIds(), (Ids{"t", "w", "u"}));
    EXPECT_EQ(stack.waitingIds(), (Ids{"b", "c"}));
}

TEST(NotificationStackTest, PresentingAVisibleIdUpdatesInPlaceOrMovesItToTheFront) {
    NotificationStack stack;
    for (const char* id : {"a", "b", "c"})
        stack.present(surface(id));
    stack.present(surface("b", 200, Priority::standard, true));
    EXPECT_EQ(stack.visibleIds(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(stack.slots()[1].size.height, 200);
    EXPECT_TRUE(stack.anyLiveDeadline());

    stack.present(surface("c", 90, Priority::top));
    EXPECT_EQ(stack.visibleIds(), (Ids{"c", "a", "b"}));
    EXPECT_TRUE(stack.waitingIds().empty());
    stack.present(surface("c", 90, Priority::standard));  // a top surface stays where it is
    EXPECT_EQ(stack.visibleIds(), (Ids{"c", "a", "b"}));
}

TEST(NotificationStackTest, ALiveDeadlineKeepsAGapUntilItIsCleared) {
    NotificationStack stack;
    stack.present(surface("a", 60));
    stack.present(surface("b", 80, Priority::standard, true));
    stack.dismiss("a");
    EXPECT_EQ(stack.slots(),
              (std::vector<Policy::Slot>{{std::nullopt, {360, 60}}, {"b", {360, 80}}}));
    const Policy::Rect screen{0, 0, 1000, 1000};
    const auto before = Policy::placements(stack.slots(), screen);
    EXPECT_EQ(before, (std::vector<Policy::Placement>{{"b", {624, 1000 - 16 - 60 - 12 - 80}}}));

    // The gap counts toward the three entries.
    stack.present(surface("c"));
    stack.present(surface("d"));
    EXPECT_EQ(stack.visibleIds(), (Ids{"b", "c"}));
    EXPECT_EQ(stack.waitingIds(), Ids{"d"});

    stack.setLiveDeadline("d", true);  // waiting: no effect, no settle
    EXPECT_EQ(stack.waitingIds(), Ids{"d"});
    stack.resize("d", {360, 10});
    stack.setLiveDeadline("b", false);
    EXPECT_EQ(stack.visibleIds(), (Ids{"b", "c", "d"}));
    EXPECT_EQ(stack.slots()[0], (Policy::Slot{"b", {360, 80}}));
    EXPECT_EQ(stack.slots()[2], (Policy::Slot{"d", {360, 10}}));
    EXPECT_FALSE(stack.anyLiveDeadline());
}

}  // namespace notification_stack_test
}  // namespace TembraCore
