#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveRecording/LiveBentoCard.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Theme/Tokens.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::live_bento_card_test {

using Testing::clock;

// A collapsed flag owned by the test, as a caller owns it: a write re-renders the host.
struct Flag {
    bool value = false;
    UI::ViewHost* host = nullptr;
    UI::Binding<bool> binding() {
        return {[this] { return value; },
                [this](bool next) {
                    value = next;
                    if (host != nullptr)
                        host->invalidate();
                }};
    }
};

// One card at the top of a frame that offers it free height below.
struct Rig {
    Flag flag;
    int builds = 0;  // how often the body callback ran
    std::unique_ptr<UI::ViewHost> host;

    Rig(bool collapsed, bool grows, const Theme& theme = Theme::light(),
        LocalizedKey title = {"live.speakers.title", {}}, double width = 320) {
        flag.value = collapsed;
        auto card = LiveBentoCard(std::move(title), flag.binding(), grows, [this] {
            ++builds;
            return UI::Rectangle(UI::Color{0, 0, 1, 1}).frame(std::nullopt, 60).tag("probeBody");
        });
        host = Testing::host(applyTheme(UI::View(card).frame(UI::FlexFrame{
                                            .maxWidth = UI::infinity,
                                            .maxHeight = UI::infinity,
                                            .alignment = UI::Alignment::topLeading()}),
                                        theme),
                             {width, 500});
        flag.host = host.get();
        host->update();
    }
    UI::LaidOutNode tree() { return Testing::settled(*host); }
    void clickTitle() {
        const auto* row = host->inspect().findTag("liveCardTitleRow");
        ASSERT_NE(row, nullptr);
        host->click({row->frame.midX(), row->frame.midY()});
        host->update();
    }
};

double heightOf(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    return node != nullptr ? node->frame.height : -1;
}

TEST(LiveBentoCardTest, ACollapsedCardShowsOnlyItsTitleRowAndNeverBuildsItsBody) {
    for (const bool grows : {false, true}) {
        Rig rig(true, grows);
        const auto tree = rig.tree();
        EXPECT_EQ(rig.builds, 0) << grows;
        EXPECT_EQ(tree.findTag("probeBody"), nullptr);
        EXPECT_DOUBLE_EQ(heightOf(tree, "liveCard"), heightOf(tree, "liveCardTitleRow")) << grows;

        rig.clickTitle();
        EXPECT_FALSE(rig.flag.value) << "the row flips the caller's flag";
        const auto expanded = rig.tree();
        EXPECT_GT(rig.builds, 0);
        ASSERT_NE(expanded.findTag("probeBody"), nullptr);
        const double row = heightOf(expanded, "liveCardTitleRow");
        if (grows) {
            EXPECT_DOUBLE_EQ(heightOf(expanded, "liveCard"), 500) << "takes the free height";
        } else {
            EXPECT_DOUBLE_EQ(heightOf(expanded, "liveCard"), row + 60) << "row plus body";
        }
    }
}

TEST(LiveBentoCardTest, TheTitleRowReadsItsStateAndIsPaddedAroundTheWholeHitArea) {
    Rig rig(false, false);
    auto tree = rig.tree();
    const auto* row = tree.findTag("liveCardTitleRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isButton);
    EXPECT_EQ(row->accessibilityLabel, "Speakers");
    EXPECT_EQ(row->accessibilityValue, Strings::localized({"a11y.disclosure.expanded", {}}));
    const auto* title = tree.findTag("liveCardTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "SPEAKERS");
    EXPECT_DOUBLE_EQ(title->frame.x - row->frame.x, 12);
    const auto* chevron = tree.findTag("disclosureChevron");
    ASSERT_NE(chevron, nullptr);
    EXPECT_DOUBLE_EQ(chevron->frame.y - row->frame.y, 12);
    EXPECT_DOUBLE_EQ(row->frame.maxY() - chevron->frame.maxY(), 8);
    EXPECT_DOUBLE_EQ(row->frame.maxX() - chevron->frame.maxX(), 12);
    EXPECT_DOUBLE_EQ(title->frame.midY(), chevron->frame.midY());
    ASSERT_TRUE(title->font);
    EXPECT_DOUBLE_EQ(title->font->tracking, LiveBentoCard::titleTracking);
    EXPECT_EQ(title->font->weight, Theme::light().font(11, TembraWeight::semibold).weight);

    // A click near the row's trailing padding still toggles.
    rig.host->click({row->frame.maxX() - 2, row->frame.maxY() - 2});
    rig.host->update();
    EXPECT_TRUE(rig.flag.value);
    tree = rig.tree();
    EXPECT_EQ(tree.findTag("liveCardTitleRow")->accessibilityValue,
              Strings::localized({"a11y.disclosure.collapsed", {}}));
    EXPECT_NE(Strings::localized({"a11y.disclosure.collapsed", {}}),
              Strings::localized({"a11y.disclosure.expanded", {}}));
}

TEST(LiveBentoCardTest, TheTitleInkFollowsThePointer) {
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Rig rig(false, false, *theme);
        const auto ink = [&] { return rig.tree().findTag("liveCardTitle")->foreground; };
        EXPECT_EQ(ink(), Testing::color(theme->palette.inkTertiary));
        const auto* row = rig.host->inspect().findTag("liveCardTitleRow");
        rig.host->pointerMoved({row->frame.midX(), row->frame.midY()});
        EXPECT_EQ(ink(), Testing::color(theme->palette.inkSecondary));
        rig.host->pointerMoved({row->frame.midX(), row->frame.maxY() + 40});
        EXPECT_EQ(ink(), Testing::color(theme->palette.inkTertiary));
    }
}

TEST(LiveBentoCardTest, TogglingTakesTheStandardCurveOrHappensAtOnceUnderReducedMotion) {
    const auto bodyOpacity = [](UI::ViewHost& host) {
        host.update();
        const auto tree = host.inspect();
        const auto* probe = tree.findTag("probeBody");
        return probe != nullptr ? probe->opacity : -1.0;
    };
    const auto& curve = Motion::easeStandard;
    const UI::TimingCurve standard{curve.p1x, curve.p1y, curve.p2x, curve.p2y};

    Rig moving(true, false);
    moving.clickTitle();
    EXPECT_NEAR(bodyOpacity(*moving.host), 0, 1e-9) << "the body fades in from nothing";
    clock().advance(std::chrono::milliseconds(90));
    EXPECT_NEAR(bodyOpacity(*moving.host), standard.value(0.5), 1e-3);
    clock().advance(std::chrono::milliseconds(90));
    EXPECT_NEAR(bodyOpacity(*moving.host), 1, 1e-9);
    // Collapsing fades the last body out, then drops it.
    const int builds = moving.builds;
    moving.clickTitle();
    clock().advance(std::chrono::milliseconds(90));
    EXPECT_NEAR(bodyOpacity(*moving.host), 1 - standard.value(0.5), 1e-3);
    clock().advance(std::chrono::milliseconds(100));
    EXPECT_EQ(bodyOpacity(*moving.host), -1);
    EXPECT_EQ(moving.builds, builds) << "a collapsing card does not rebuild its body";

    Theme still = Theme::light();
    still.reduceMotion = true;
    Rig reduced(true, false, still);
    reduced.clickTitle();
    EXPECT_NEAR(bodyOpacity(*reduced.host), 1, 1e-9);
    reduced.clickTitle();
    EXPECT_EQ(bodyOpacity(*reduced.host), -1);
}

TEST(LiveBentoCardTest, ALongTitleStaysOnOneLineAndALongEmptyMessageWrapsWhole) {
    UI::Testing::ensureOffscreenApplication();
    Rig rig(false, false, Theme::light(), {"live.actions.empty.body", {}}, 120);
    const auto tree = rig.tree();
    const auto* title = tree.findTag("liveCardTitle");
    ASSERT_NE(title, nullptr);
    const double oneLine = UI::measureText("X", *title->font, std::nullopt, std::nullopt).height;
    EXPECT_DOUBLE_EQ(title->frame.height, oneLine);
    EXPECT_LE(title->frame.maxX(), tree.findTag("liveCard")->frame.maxX());

    LiveCardInlineEmpty empty({"live.actions.empty.title", {}}, {"live.actions.empty.body", {}});
    EXPECT_EQ(empty.text(), Strings::localized({"live.actions.empty.title", {}}) + ". " +
                                Strings::localized({"live.actions.empty.body", {}}));
    auto host = Testing::host(applyTheme(UI::View(empty), Theme::light()), {160, 400});
    const auto emptyTree = Testing::settled(*host);
    const auto* paragraph = emptyTree.findTag("liveCardInlineEmpty");
    const auto* text = emptyTree.find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, empty.text());
    EXPECT_GT(text->frame.height, 2 * oneLine) << "wrapped over several lines";
    EXPECT_DOUBLE_EQ(paragraph->frame.width, 160);
    EXPECT_DOUBLE_EQ(text->frame.x - paragraph->frame.x, 12);
    EXPECT_DOUBLE_EQ(text->frame.y - paragraph->frame.y, 12);
    EXPECT_EQ(text->foreground, Testing::color(Theme::light().palette.inkTertiary));
    EXPECT_DOUBLE_EQ(heightOf(emptyTree, "liveCardInlineEmpty"), text->frame.height + 24);
}

}  // namespace TembraDesignSystem::live_bento_card_test
