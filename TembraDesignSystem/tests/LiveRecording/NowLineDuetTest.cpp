#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/LiveRecording/NowLineDuet.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::now_line_duet_test {

using namespace TembraDesignSystem::Testing;
using std::chrono::milliseconds;
using TembraCore::FeedRow;
using TembraCore::Speaker;

std::string text(const std::string& key) {
    return Strings::localized({key, {}});
}

// The duet over live models on its own virtual clock.
struct Rig {
    Async::ManualClock time;
    std::shared_ptr<LiveFeedModel> feed;
    std::shared_ptr<LiveInterimModel> interim =
        std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, time);
    std::shared_ptr<PreviewSpeakerAssignmentReader> reader =
        std::make_shared<PreviewSpeakerAssignmentReader>();
    std::shared_ptr<SpeakerAssignmentModel> assignment = std::make_shared<SpeakerAssignmentModel>(
        reader, [] { return std::optional<std::string>("rec-1"); }, std::nullopt, time);
    std::unique_ptr<UI::ViewHost> view;
    bool paused = false;

    explicit Rig(std::optional<std::int64_t> otherAttendees = std::nullopt,
                 std::optional<std::string> attendeeName = std::nullopt,
                 const Theme& theme = Theme::light())
        : feed(std::make_shared<LiveFeedModel>(otherAttendees, std::move(attendeeName))) {
        view = host(applyTheme(scene(), theme), {480, 260}, &time);
        view->update();
        Async::MainActor::executor().runPending();
    }
    UI::View scene() const {
        return UI::View(
                   NowLineDuet(interim, feed, assignment, paused, NowLineDuet::defaultSilenceDelay))
            .frame(480, 260, UI::Alignment::top());
    }
    void setPaused(bool value, const Theme& theme = Theme::light()) {
        paused = value;
        view->setRoot(applyTheme(scene(), theme));
    }
    // Lets virtual time pass, running what wakes on the main actor.
    void pass(milliseconds by) {
        view->update();
        Async::MainActor::executor().runPending();
        time.advance(by);
        Async::MainActor::executor().runPending();
        view->update();
    }
    UI::LaidOutNode tree() {
        view->update();
        Async::MainActor::executor().runPending();
        view->update();
        return view->inspect();
    }
    // The body text of the far ("duetFar") or the user's ("duetYou") card.
    std::string bodyOf(const std::string& card) {
        const auto t = tree();
        const auto* node = t.findTag(card);
        if (node == nullptr)
            return "<no card>";
        const auto* body = node->findTag("duetBody");
        const auto* label = body->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
        return label != nullptr ? label->text : "";
    }
    bool showsNow(const std::string& card) {
        const auto t = tree();
        return t.findTag(card)->findTag("duetNow") != nullptr;
    }
};

TEST(NowLineDuetTest, StartsWithBothPlaceholders) {
    Rig rig;
    EXPECT_EQ(rig.bodyOf("duetFar"), text("live.duet.placeholder.far"));
    EXPECT_EQ(rig.bodyOf("duetYou"), text("live.duet.placeholder.you"));
    EXPECT_FALSE(rig.showsNow("duetFar"));
    EXPECT_FALSE(rig.showsNow("duetYou"));
}

TEST(NowLineDuetTest, QuietOppositeASpeakerAndPlaceholdersAgainAfterThreeSecondsOfSilence) {
    Rig rig;
    rig.interim->show(
        InterimLine(Speaker::system, std::nullopt, false, "we should ship", "it", 1200));
    EXPECT_EQ(rig.bodyOf("duetFar"), "we should ship it");
    EXPECT_TRUE(rig.showsNow("duetFar"));
    EXPECT_EQ(rig.bodyOf("duetYou"), "") << "quiet, not the placeholder";
    EXPECT_FALSE(rig.showsNow("duetYou"));

    rig.interim->clear(Speaker::system);
    rig.pass(milliseconds(2999));
    EXPECT_EQ(rig.bodyOf("duetFar"), "");
    EXPECT_EQ(rig.bodyOf("duetYou"), "");

    // Speech before the delay ends cancels the wait: its end does nothing.
    rig.interim->show(InterimLine(Speaker::mic, std::nullopt, false, "", "yes", 3400));
    rig.pass(milliseconds(1));
    EXPECT_EQ(rig.bodyOf("duetYou"), "yes");
    EXPECT_FALSE(rig.showsNow("duetFar"));
    rig.interim->clear(Speaker::mic);
    rig.pass(milliseconds(2999));
    EXPECT_EQ(rig.bodyOf("duetYou"), "") << "a new wait of its own";
    rig.pass(milliseconds(1));
    EXPECT_EQ(rig.bodyOf("duetFar"), text("live.duet.placeholder.far"));
    EXPECT_EQ(rig.bodyOf("duetYou"), text("live.duet.placeholder.you"));
}

TEST(NowLineDuetTest, AnEmptyInterimLineIsNeverAnEmptyHypothesis) {
    Rig rig;
    NowLineDuet duet(rig.interim, rig.feed, rig.assignment, false, milliseconds(3000));
    InterimLine blank(Speaker::system, "s1", false, "", "", 0);
    rig.interim->interim.set({{Speaker::system, blank}});
    EXPECT_EQ(duet.card(Speaker::system, true).body, NowLineDuet::CardBody::listening());
    EXPECT_EQ(duet.card(Speaker::system, false).body, NowLineDuet::CardBody::quiet());
    EXPECT_EQ(duet.card(Speaker::system, true).subSpeakerId, std::optional<std::string>("s1"));
    EXPECT_EQ(NowLineDuet::hypothesisText("a", ""), "a");
    EXPECT_EQ(NowLineDuet::hypothesisText("", "b"), "b");
    EXPECT_EQ(NowLineDuet::hypothesisText("a", "b"), "a b");
    EXPECT_EQ(NowLineDuet::hypothesisText("", ""), "");
}

TEST(NowLineDuetTest, PausedWinsOnBothCards) {
    Rig rig;
    rig.interim->show(InterimLine(Speaker::system, std::nullopt, false, "still talking", "", 800));
    rig.setPaused(true);
    EXPECT_EQ(rig.bodyOf("duetFar"), text("live.duet.paused"));
    EXPECT_EQ(rig.bodyOf("duetYou"), text("live.duet.paused"));
    EXPECT_FALSE(rig.showsNow("duetFar"));
    rig.setPaused(false);
    EXPECT_EQ(rig.bodyOf("duetFar"), "still talking");
}

TEST(NowLineDuetTest, FarCardCarriesTheOnlyAttendeeUntilTheVoiceIsNamed) {
    Rig rig(1, std::string("Dana Reyes"));
    const auto name = [&rig](const std::string& card) {
        const auto t = rig.tree();
        const auto* node = t.findTag(card)->findTag("duetName");
        return node->kind == "Text"
                   ? node->text
                   : node->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })->text;
    };
    EXPECT_EQ(name("duetFar"), "DANA REYES");
    rig.feed->replaceRows({FeedRow(0, "hi", Speaker::system, "s7", false, 0, 900)}, false);
    rig.reader->fixtureLabels["s7"] = "Ana Lima";
    rig.reader->fixturePersonIds["s7"] = "p-ana";
    auto reload =
        Async::spawn(Async::MainActor::executor(), [m = rig.assignment] { return m->reload(); });
    Async::MainActor::executor().runUntil([&] { return reload.isFinished(); });
    EXPECT_EQ(name("duetFar"), "ANA LIMA");
    EXPECT_EQ(name("duetYou"),
              QString::fromStdString(text("transcript.speaker.you")).toUpper().toStdString());
}

TEST(NowLineDuetTest, CardsGrowWithTheTextSize) {
    Rig regular;
    const Theme large = Theme::forColorScheme(UI::ColorScheme::light, false,
                                              FontScale::pinned(DynamicTypeSize::accessibility1));
    Rig bigger(std::nullopt, std::nullopt, large);
    const double small = regular.tree().findTag("duetYou")->frame.height;
    const double tall = bigger.tree().findTag("duetYou")->frame.height;
    EXPECT_NEAR(small, 77 * Theme::light().scaledSize(14) / 14, 0.5);
    EXPECT_NEAR(tall, 77 * large.scaledSize(14) / 14, 0.5);
    EXPECT_GT(tall, small);
}

}  // namespace TembraDesignSystem::now_line_duet_test
