#include <gtest/gtest.h>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace shell_menu_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;

TEST(PopoverCardTest, ExactWidthWithContentAtTheLeadingEdge) {
    for (const double ideal : {100.0, 600.0}) {
        auto content = UI::Fill({})
                           .frame(UI::FlexFrame{.minWidth = 0,
                                                .idealWidth = ideal,
                                                .maxWidth = ideal,
                                                .minHeight = 20,
                                                .maxHeight = 20})
                           .tag("content");
        auto h = host(UI::VStack(UI::HorizontalAlignment::leading, 0,
                                 {tembraPopoverCard(content, 300, 16).tag("card")}),
                      {800, 300});
        const auto tree = settled(*h);
        const auto card = tree.findTag("card")->frame;
        const auto inner = tree.findTag("content")->frame;
        EXPECT_EQ(card.width, 300);
        EXPECT_EQ(inner.width, std::min(ideal, 268.0));
        EXPECT_EQ(inner.x, card.x + 16);
    }
}

TEST(ShellMenuTest, LabelsSeparatorsAndPanelWidth) {
    auto menu = shellMenuPanel(
        UI::VStack(UI::HorizontalAlignment::leading, 0,
                   {ShellMenuLabel("an account label far too long for it"), ShellMenuSeparator()}),
        200);
    auto h = host(UI::VStack(UI::HorizontalAlignment::leading, 0, {menu}), {400, 300});
    const auto tree = settled(*h);
    EXPECT_EQ(tree.findTag("shellMenuPanel")->frame.width, 200);
    const auto* label = tree.findTag("shellMenuLabel");
    EXPECT_EQ(label->text, "AN ACCOUNT LABEL FAR TOO LONG FOR IT");
    EXPECT_EQ(label->font->tracking, 0.66);
    EXPECT_EQ(label->foreground, color(Theme::light().palette.inkTertiary));
    // One line inside the menu's padding (4) and its own (8 each side).
    EXPECT_LE(label->frame.width, 200 - 8 - 16);
    EXPECT_LT(label->frame.height, 20);
    const auto* separator = tree.findTag("shellMenuSeparator");
    EXPECT_TRUE(separator->accessibilityHidden);
    EXPECT_EQ(separator->frame.height, 1 + 8);
}

}  // namespace shell_menu_test
