#include <gtest/gtest.h>

#include "TembraDesignSystem/Rows/RowSlots.h"
#include "TembraDesignSystem/Theme/TextDensity.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;

const UI::LaidOutNode* firstShape(const UI::LaidOutNode& tree) {
    return tree.find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
}

TEST(RowSlotsTest, HairlineHidesNextToHoverAndWhenLifted) {
    auto own = std::make_shared<RowHoverState>();
    auto previous = std::make_shared<RowHoverState>();
    const struct {
        bool shows, lifted, ownHover, previousHover, withPrevious, drawn;
    } cases[] = {
        {true, false, false, false, true, true},   {true, false, true, false, true, false},
        {true, false, false, true, true, false},   {true, false, false, true, false, true},
        {false, false, false, false, true, false}, {true, true, false, false, true, false}};
    for (const auto& c : cases) {
        own->setHovering(c.ownHover);
        previous->setHovering(c.previousHover);
        auto host = Testing::host(UI::VStack(
            UI::HorizontalAlignment::center, 0,
            {RowNeighbourHairline(c.shows, c.lifted, own, c.withPrevious ? previous : nullptr),
             UI::Fill({}).frame(100, 10).tag("below")}));
        const auto tree = host->inspect();
        EXPECT_EQ(firstShape(tree)->frame.height == 1, c.drawn);
        EXPECT_EQ(tree.findTag("below")->frame.y, c.drawn ? 145.5 : 145);
    }
}

TEST(RowSlotsTest, MainColumnTooltipAndTruncation) {
    auto both =
        Testing::host(UI::View(RowMain(std::string("Title"), std::string("Meta"))).frame(200, 60));
    EXPECT_EQ(
        both->inspect().find([](const UI::LaidOutNode& n) { return n.help.has_value(); })->help,
        "Title\nMeta");
    auto alone =
        Testing::host(UI::View(RowMain(std::string("Title"), std::nullopt)).frame(200, 60));
    EXPECT_EQ(
        alone->inspect().find([](const UI::LaidOutNode& n) { return n.help.has_value(); })->help,
        "Title");
    auto keyed = Testing::host(
        UI::View(RowMain(LocalizedKey{"search.clear", {}}, std::nullopt)).frame(200, 60));
    EXPECT_EQ(keyed->inspect().find([](const UI::LaidOutNode& n) { return n.help.has_value(); }),
              nullptr);

    const std::string longTitle(200, 'W');
    auto longRow = Testing::host(UI::View(RowMain(longTitle, std::string("m"))).frame(120, 60));
    const auto tree = longRow->inspect();
    EXPECT_LE(tree.findTag("rowTitle")->frame.width, 120);
    EXPECT_LT(tree.findTag("rowTitle")->frame.height, 20);
}

TEST(RowSlotsTest, TimeColumnStaysSixtyTwoWide) {
    auto host =
        Testing::host(UI::HStack(UI::VerticalAlignment::center, 0,
                                 {UI::View(RowTime("10:00 – 11:30 and a long tail")).tag("time")}));
    EXPECT_EQ(host->inspect().findTag("time")->frame.width, 62);
}

TEST(TextDensityTest, RigidColumnGivesWayAboveLarge) {
    auto column = [](DynamicTypeSize size) {
        return tembraRigidColumn(UI::Text("Text").tag("text"), 120, UI::Alignment::leading())
            .environment<DynamicTypeSizeKey>(size)
            .tag("column");
    };
    auto large = Testing::host(column(DynamicTypeSize::large));
    EXPECT_EQ(large->inspect().findTag("column")->frame.width, 120);
    auto xLarge = Testing::host(column(DynamicTypeSize::xLarge));
    EXPECT_LT(xLarge->inspect().findTag("column")->frame.width, 120);
}

}  // namespace
