#include <gtest/gtest.h>

#include <vector>

#include "TembraDesignSystem/Controls/TembraStepper.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace tembra_stepper_test {

using namespace TembraDesignSystem;
using Direction = TembraStepper::Direction;

struct Log {
    std::vector<Direction> clicks;
    std::vector<std::pair<Direction, bool>> keys;
};

UI::View stepper(Log& log, bool keyboard) {
    std::function<void(Direction, bool)> onKey;
    if (keyboard) {
        onKey = [&log](Direction d, bool shift) { log.keys.emplace_back(d, shift); };
    }
    return TembraStepper({"stepper.increment"}, {"stepper.decrement"}, onKey,
                         [&log](Direction d) { log.clicks.push_back(d); });
}

std::vector<const UI::LaidOutNode*> halves(const UI::LaidOutNode& tree) {
    return tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "stepperButton"; });
}

UI::Color border(UI::ViewHost& host) {
    const auto tree = Testing::settled(host);
    const auto* node = tree.findTag("stepperBorder");
    EXPECT_NE(node, nullptr);
    const auto* shape = node->kind == "Shape" ? node : node->find([](const UI::LaidOutNode& n) {
        return n.kind == "Shape";
    });
    return shape != nullptr && shape->stroke ? *shape->stroke : UI::Color{};
}

TEST(TembraStepperTest, ClicksStepOncePerHalfAnywhereInItAndNeverReportShift) {
    Log log;
    auto host = Testing::host(stepper(log, true));
    const auto tree = Testing::settled(*host);
    const auto parts = halves(tree);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_DOUBLE_EQ(parts[0]->frame.height, 15.5);
    EXPECT_DOUBLE_EQ(parts[1]->frame.height, 15.5);
    // Corners of each half, away from the chevron, still count.
    host->click({parts[0]->frame.x + 1, parts[0]->frame.y + 1});
    host->click({parts[1]->frame.maxX() - 1, parts[1]->frame.maxY() - 1});
    EXPECT_EQ(log.clicks, (std::vector<Direction>{Direction::up, Direction::down}));
    EXPECT_TRUE(log.keys.empty());
}

TEST(TembraStepperTest, FocusedStepperStepsOnEveryArrowPressAndRepeatWithShiftFlag) {
    Log log;
    auto host = Testing::host(stepper(log, true));
    const auto tree = Testing::settled(*host);
    const auto lineStrong = Testing::color(Theme::light().palette.lineStrong);
    EXPECT_EQ(border(*host), lineStrong);
    const auto parts = halves(tree);
    ASSERT_EQ(parts.size(), 2u);
    host->click({parts[1]->frame.midX(), parts[1]->frame.midY()});
    EXPECT_EQ(border(*host), Testing::color(Theme::light().palette.accent));

    struct Case {
        UI::KeyPress press;
        bool handled;
        std::optional<std::pair<Direction, bool>> step;
    };
    using M = UI::KeyModifier;
    const std::vector<Case> cases{
        {{UI::Key::down, "", 0}, true, std::pair{Direction::down, false}},
        // A held key arrives as repeated presses: each one is a step.
        {{UI::Key::down, "", 0}, true, std::pair{Direction::down, false}},
        {{UI::Key::up, "", M::shift}, true, std::pair{Direction::up, true}},
        {{UI::Key::up, "", M::shift | M::meta | M::alt}, true, std::pair{Direction::up, true}},
        {{UI::Key::down, "", M::control}, true, std::pair{Direction::down, false}},
        {{UI::Key::left, "", 0}, false, std::nullopt},
        {{UI::Key::right, "", 0}, false, std::nullopt},
        {{UI::Key::enter, "", 0}, false, std::nullopt},
        {{UI::Key::character, "j", 0}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto before = log.keys.size();
        EXPECT_EQ(host->keyPressed(c.press), c.handled);
        if (c.step) {
            ASSERT_EQ(log.keys.size(), before + 1);
            EXPECT_EQ(log.keys.back(), *c.step);
        } else {
            EXPECT_EQ(log.keys.size(), before);
        }
    }
    EXPECT_EQ(log.clicks, std::vector<Direction>{Direction::down});
}

TEST(TembraStepperTest, WithoutKeyStepItNeverTakesFocusButClicksStillStep) {
    Log log;
    auto host = Testing::host(stepper(log, false));
    const auto parts = halves(Testing::settled(*host));
    ASSERT_EQ(parts.size(), 2u);
    host->click({parts[0]->frame.midX(), parts[0]->frame.midY()});
    EXPECT_FALSE(host->keyPressed({UI::Key::up, "", 0}));
    EXPECT_FALSE(host->keyPressed({UI::Key::down, "", UI::KeyModifier::shift}));
    EXPECT_EQ(border(*host), Testing::color(Theme::light().palette.lineStrong));
    EXPECT_EQ(log.clicks, std::vector<Direction>{Direction::up});
    EXPECT_TRUE(log.keys.empty());
}

TEST(TembraStepperTest, DisabledStepperDimsBothChevronsAndCallsNothing) {
    Log log;
    auto host = Testing::host(stepper(log, true).disabled(true));
    auto tree = Testing::settled(*host);
    const auto parts = halves(tree);
    ASSERT_EQ(parts.size(), 2u);
    host->pointerMoved({parts[0]->frame.midX(), parts[0]->frame.midY()});
    host->click({parts[0]->frame.midX(), parts[0]->frame.midY()});
    host->click({parts[1]->frame.midX(), parts[1]->frame.midY()});
    host->keyPressed({UI::Key::up, "", 0});
    tree = Testing::settled(*host);
    const auto& p = Theme::light().palette;
    for (const auto* chevron :
         tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "stepperChevron"; })) {
        EXPECT_EQ(chevron->foreground, Testing::color(p.inkTertiary));
    }
    EXPECT_TRUE(log.clicks.empty());
    EXPECT_TRUE(log.keys.empty());
}

TEST(TembraStepperTest, ButtonColoursFollowEnabledAndHover) {
    const auto& p = Theme::light().palette;
    struct Case {
        bool enabled, hovering;
        StepperButtonColors expected;
    };
    for (const auto& c : std::vector<Case>{{false, true, {p.inkTertiary, TokenColor::clear()}},
                                           {false, false, {p.inkTertiary, TokenColor::clear()}},
                                           {true, true, {p.ink, p.surfaceHover}},
                                           {true, false, {p.inkSecondary, TokenColor::clear()}}}) {
        EXPECT_EQ(stepperButtonColors(p, c.enabled, c.hovering), c.expected)
            << c.enabled << c.hovering;
    }
}

}  // namespace tembra_stepper_test
