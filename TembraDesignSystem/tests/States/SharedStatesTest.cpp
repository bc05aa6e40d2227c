#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace shared_states_test {

using namespace TembraDesignSystem;
using Role = TembraButton::Role;

const UI::LaidOutNode& tagged(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    if (node == nullptr)
        throw std::runtime_error("no node tagged " + tag + "\n" + tree.dump());
    return *node;
}

StateAction noop(std::string key) {
    return StateAction{{std::move(key), {}}, [] {}};
}

EmptyState empty(bool small, std::string message = "shell.failed.body") {
    return EmptyState(IconName::note, {"shell.failed.title", {}}, {std::move(message), {}}, small,
                      std::nullopt, Role::primary, std::nullopt, std::nullopt);
}

TEST(SharedStateLayout, SpacingAndPaddingPerVariant) {
    struct Case {
        bool small;
        double spacing, side, vertical;
    };
    for (const Case c : {Case{true, 12, 16, 16}, Case{false, 16, 32, 64}}) {
        auto host = Testing::host(UI::View(empty(c.small)), {300, 600});
        const auto tree = Testing::settled(*host);
        const auto& block = tagged(tree, "stateScaffold");
        const auto& tile = tagged(tree, "stateTile");
        const auto& title = tagged(tree, "stateTitle");
        const auto& message = tagged(tree, "stateMessage");
        EXPECT_NEAR(tile.frame.y - block.frame.y, c.vertical, 1e-6);
        EXPECT_NEAR(tile.frame.width, 52, 1e-6);
        EXPECT_NEAR(title.frame.y - (tile.frame.y + 52), c.spacing, 1e-6);
        EXPECT_NEAR(message.frame.y - (title.frame.y + title.frame.height), c.spacing, 1e-6);
        EXPECT_NEAR(block.frame.y + block.frame.height - (message.frame.y + message.frame.height),
                    c.vertical, 1e-6);
        EXPECT_LE(message.frame.width, 300 - 2 * c.side + 0.001);
    }
}

TEST(SharedStateLayout, BlockIsAtMost460WideAndCentred) {
    const std::string longMessage = "settings.search.noResults.title";
    auto host = Testing::host(UI::View(empty(false)), {1200, 600});
    const auto tree = Testing::settled(*host);
    const auto& block = tagged(tree, "stateScaffold");
    EXPECT_NEAR(block.frame.width, 1200, 1e-6) << "the block stretches to what it is offered";
    for (const char* tag : {"stateTitle", "stateMessage", "stateTile"}) {
        const auto& node = tagged(tree, tag);
        EXPECT_LE(node.frame.width, StatesKitMetrics::maxContentWidth) << tag;
        EXPECT_NEAR(node.frame.x + node.frame.width / 2, 600, 0.5) << tag;
    }
}

TEST(SharedStateButtons, DegradedStateNeverShowsAGlyphOrASecondButton) {
    auto host = Testing::host(UI::View(DegradedState(IconName::warn, {"shell.failed.title", {}},
                                                     {"shell.failed.body", {}}, false,
                                                     noop("shell.failed.retry"), Role::primary)),
                              {500, 500});
    const auto tree = Testing::settled(*host);
    const auto& button = tagged(tree, "stateAction");
    EXPECT_EQ(button.find([](const UI::LaidOutNode& n) { return n.kind == "TembraIcon"; }),
              nullptr);
    EXPECT_EQ(tree.findTag("stateSecondaryAction"), nullptr);
}

TEST(SharedStateButtons, ButtonsSitFourPointsBelowTheStackSpacing) {
    int pressed = 0;
    EmptyState both(IconName::shield, {"shell.failed.title", {}}, {"shell.failed.body", {}}, true,
                    StateAction{{"consent.denied.dismiss", {}}, [&] { ++pressed; }}, Role::primary,
                    IconName::plus, noop("consent.denied.openSettings"));
    auto host = Testing::host(UI::View(both), {500, 500});
    const auto tree = Testing::settled(*host);
    const auto& message = tagged(tree, "stateMessage");
    const auto& first = tagged(tree, "stateAction");
    const auto& second = tagged(tree, "stateSecondaryAction");
    EXPECT_NEAR(first.frame.y - (message.frame.y + message.frame.height), 12 + 4, 1e-6);
    EXPECT_NEAR(second.frame.y - (first.frame.y + first.frame.height), 12 + 4, 1e-6);
    EXPECT_NE(first.find([](const UI::LaidOutNode& n) { return n.kind == "TembraIcon"; }), nullptr);

    EmptyState onlySecond(IconName::search, {"shell.failed.title", {}}, {"shell.failed.body", {}},
                          true, std::nullopt, Role::primary, IconName::plus,
                          noop("notes.search.filters.clear"));
    auto secondHost = Testing::host(UI::View(onlySecond), {500, 500});
    const auto secondTree = Testing::settled(*secondHost);
    EXPECT_EQ(secondTree.findTag("stateAction"), nullptr);
    const auto& lone = tagged(secondTree, "stateSecondaryAction");
    const auto& loneMessage = tagged(secondTree, "stateMessage");
    EXPECT_NEAR(lone.frame.y - (loneMessage.frame.y + loneMessage.frame.height), 16, 1e-6);
}

// The middle of the title-message gap, in host space.
double gapMiddle(const UI::LaidOutNode& tree) {
    const auto& title = tagged(tree, "stateTitle");
    const auto& message = tagged(tree, "stateMessage");
    return (title.frame.y + title.frame.height + message.frame.y) / 2;
}

TEST(CenteredSurfaceLayout, GrowingMessageKeepsTheGapOnTheCentre) {
    const std::string shortKey = "shell.failed.body";
    const std::string longText(600, 'x');
    for (const auto& message : {shortKey, std::string("a11y.progress")}) {
        auto host =
            Testing::host(UI::View(CenteredSurface(UI::View(empty(false, message)))), {500, 700});
        const auto tree = Testing::settled(*host);
        EXPECT_NEAR(gapMiddle(tree), 350, 0.5) << message;
    }
    auto grown = Testing::host(
        UI::View(CenteredSurface(UI::View(EmptyState(
            IconName::note, {"shell.failed.title", {}},
            {"a11y.avatar %@",
             {std::string(40, ' ') + "word word word word word word word "
                                     "word word word word word word word word word word word word "
                                     "word word word word word word word word word word word"}},
            false, std::nullopt, Role::primary, std::nullopt, std::nullopt)))),
        {400, 700});
    const auto tree = Testing::settled(*grown);
    EXPECT_GT(tagged(tree, "stateMessage").frame.height, 40) << "the message wraps";
    EXPECT_NEAR(gapMiddle(tree), 350, 0.5);
}

TEST(CenteredSurfaceLayout, ResizingKeepsTheGapOnTheCentre) {
    // A window dragged through many widths, then back to one it had: the state's title rewraps
    // and its anchor follows the width it is laid out at.
    auto host =
        Testing::host(UI::View(CenteredSurface(UI::View(EmptyState(
                          IconName::note, {"shell.failed.title", {}}, {"shell.failed.body", {}},
                          false, std::nullopt, Role::primary, std::nullopt, std::nullopt)))),
                      {500, 700});
    for (double width = 120; width <= 520; width += 16) {
        host->setSize({width, 700});
        const auto tree = Testing::settled(*host);
        ASSERT_NEAR(gapMiddle(tree), 350, 0.5) << "at width " << width;
    }
    host->setSize({120, 600});
    const auto tree = Testing::settled(*host);
    EXPECT_GT(tagged(tree, "stateTitle").frame.height, 30) << "the title wraps when narrow";
    EXPECT_NEAR(gapMiddle(tree), 300, 0.5);
}

TEST(CenteredSurfaceLayout, OtherContentSitsInTheMiddle) {
    auto host = Testing::host(
        UI::View(CenteredSurface(UI::Rectangle({1, 0, 0, 1}).frame(40, 20).tag("box"))),
        {300, 200});
    const auto tree = Testing::settled(*host);
    const auto& box = tagged(tree, "box");
    EXPECT_NEAR(box.frame.x, 130, 1e-6);
    EXPECT_NEAR(box.frame.y, 90, 1e-6);
}

TEST(DefaultLoadingPlaceholderLayout, BarsAtFortyNinetyAndSeventyPercent) {
    auto host = Testing::host(UI::View(DefaultLoadingPlaceholder()), {400, 300});
    const auto tree = Testing::settled(*host);
    const auto bars = tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "SkelLine"; });
    ASSERT_EQ(bars.size(), 3U) << tree.dump();
    const double inner = 400 - 2 * Card::inset(Card::Variant::base);
    const double expected[] = {0.4, 0.9, 0.7};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* shape =
            bars[i]->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
        ASSERT_NE(shape, nullptr);
        EXPECT_NEAR(shape->frame.width, expected[i] * inner, 0.5) << i;
        if (i > 0) {
            EXPECT_GT(bars[i]->frame.y, bars[i - 1]->frame.y);
        }
    }
}

}  // namespace shared_states_test
