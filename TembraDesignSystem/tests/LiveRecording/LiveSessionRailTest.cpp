#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Clock.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveDesk/LiveSessionFacts.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/LiveRecording/LiveSessionElapsedClock.h"
#include "TembraDesignSystem/LiveRecording/LiveSessionRail.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace live_session_rail_test {

using namespace TembraDesignSystem;
using TembraCore::CaptureDegradation;
using TembraCore::CaptureMode;
using TembraCore::EventHue;

std::string text(const char* key) {
    return Strings::localized({key, {}});
}

std::unique_ptr<UI::ViewHost> hosted(UI::View view, const Theme& theme = Theme::light(),
                                     UI::Size size = {320, 400}) {
    return Testing::host(applyTheme(view.frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                             .maxHeight = UI::infinity,
                                                             .alignment = UI::Alignment::top()}),
                                    theme),
                         size);
}

// --- Session block ------------------------------------------------------------------------------

struct RailRig {
    std::shared_ptr<AudioSpineModel> spine = std::make_shared<AudioSpineModel>();
    int stops = 0, pauses = 0, popOuts = 0, closes = 0;

    LiveSessionRailSession session(bool paused, bool withPause = true, bool withPopOut = true,
                                   bool withClose = true) {
        LiveSessionRailSession s;
        s.title = "live.status.recording";  // key-like titles stay verbatim
        s.clock = spine;
        s.isPaused = paused;
        s.onStop = [this] { ++stops; };
        if (withPause)
            s.onPauseResume = [this] { ++pauses; };
        if (withPopOut)
            s.onPopOut = [this] { ++popOuts; };
        if (withClose)
            s.onClose = [this] { ++closes; };
        return s;
    }
};

void click(UI::ViewHost& host, const std::string& tag) {
    const auto tree = Testing::settled(host);
    const auto* node = tree.findTag(tag);
    ASSERT_NE(node, nullptr) << tag;
    host.click({node->frame.midX(), node->frame.midY()});
}

std::string upperCased(const std::string& word) {
    std::string upper;
    for (const char c : word)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

TEST(LiveSessionRailHeader, PauseSwapsTitleIconAndStatusWord) {
    EXPECT_EQ(LiveSessionRailHeader::pauseControl(false),
              (LiveSessionRailHeader::PauseControl{"live.action.pause", IconName::pause}));
    EXPECT_EQ(LiveSessionRailHeader::pauseControl(true),
              (LiveSessionRailHeader::PauseControl{"live.action.resume", IconName::play}));
    RailRig rig;
    for (const bool paused : {false, true}) {
        auto host = hosted(UI::View(LiveSessionRailHeader(rig.session(paused))));
        const auto tree = Testing::settled(*host);
        const auto* pause = tree.findTag("railPauseResume");
        ASSERT_NE(pause, nullptr);
        EXPECT_NE(pause->findText(text(paused ? "live.action.resume" : "live.action.pause")),
                  nullptr);
        const std::string word = text(paused ? "live.paused" : "live.status.recording");
        EXPECT_EQ(tree.findTag("railStatus")->text, upperCased(word));
        EXPECT_EQ(tree.findTag("railTitle")
                      ->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })
                      ->text,
                  "live.status.recording");
    }
}

TEST(LiveSessionRailHeader, EachControlCallsItsOwnActionAndAbsentOnesAreNotDrawn) {
    RailRig rig;
    auto host = hosted(UI::View(LiveSessionRailHeader(rig.session(false))));
    for (const char* tag : {"railPauseResume", "railStop", "railPopOut", "railClose"})
        click(*host, tag);
    EXPECT_EQ(rig.pauses, 1);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.popOuts, 1);
    EXPECT_EQ(rig.closes, 1);

    auto bare = hosted(UI::View(LiveSessionRailHeader(rig.session(false, false, false, false))));
    const auto tree = Testing::settled(*bare);
    EXPECT_EQ(tree.findTag("railPauseResume"), nullptr) << "no pause action, no pause control";
    EXPECT_EQ(tree.findTag("railPopOut"), nullptr);
    EXPECT_EQ(tree.findTag("railClose"), nullptr);
    ASSERT_NE(tree.findTag("railStop"), nullptr);
    const auto* status = tree.findTag("railStatus");
    const auto* row = tree.find([&](const UI::LaidOutNode& n) {
        return n.kind == "HStack" &&
               n.find([](const UI::LaidOutNode& c) { return c.tag == "railStatus"; }) != nullptr &&
               n.findTag("railTitle") == nullptr;
    });
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(status->frame.maxX(), row->frame.maxX(), 0.5) << "the status word ends the row";
}

TEST(LiveSessionRailHeader, LectureAndFactsLinesWithTheirPadding) {
    RailRig rig;
    const LiveSessionFacts zoomFacts{
        std::nullopt, std::nullopt, std::nullopt, true, "https://acme.zoom.us/j/1", std::nullopt};
    struct Case {
        const char* name;
        std::optional<LectureRailIdentity> lecture;
        std::optional<LiveSessionFacts> facts;
        bool eyebrow;
        std::optional<std::string> meta;
        bool dot;
    };
    const Case cases[] = {
        {"code and when", LectureRailIdentity{"stat 101", "Mon 9:00", EventHue::amber},
         std::nullopt, true, "Mon 9:00", true},
        {"empty code", LectureRailIdentity{"", "Mon 9:00", std::nullopt}, std::nullopt, false,
         "Mon 9:00", false},
        {"empty when falls to facts", LectureRailIdentity{"stat 101", "", EventHue::amber},
         zoomFacts, true, "Zoom", false},
        {"nothing", LectureRailIdentity{std::nullopt, "", std::nullopt}, std::nullopt, false,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto session = rig.session(false);
        session.lectureIdentity = c.lecture;
        session.facts = c.facts;
        auto host = hosted(UI::View(LiveSessionRailHeader(session)));
        const auto tree = Testing::settled(*host);
        const auto* eyebrow = tree.findTag("codeEyebrow");
        const auto* title = tree.findTag("railTitle");
        const auto* titleText =
            title->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
        EXPECT_EQ(eyebrow != nullptr, c.eyebrow) << c.name;
        if (eyebrow != nullptr) {
            EXPECT_EQ(eyebrow->text, "STAT 101");
            EXPECT_EQ(eyebrow->foreground,
                      Testing::color(Theme::light().palette.eventColors(EventHue::amber).ink));
            EXPECT_NEAR(titleText->frame.y - eyebrow->frame.maxY(), 2, 0.5) << c.name;
        } else {
            const auto* status = tree.findTag("railStatus");
            const auto* row = tree.find([&](const UI::LaidOutNode& n) {
                return n.kind == "HStack" && n.findTag("railStatus") != nullptr &&
                       n.findTag("railTitle") == nullptr;
            });
            EXPECT_NEAR(titleText->frame.y - row->frame.maxY(), 8, 0.5) << c.name;
            (void)status;
        }
        const auto* meta = tree.findTag("railMetaText");
        EXPECT_EQ(meta != nullptr ? std::optional<std::string>(meta->text) : std::nullopt, c.meta)
            << c.name;
        EXPECT_EQ(tree.findTag("railMetaDot") != nullptr, c.dot) << c.name;
        if (meta != nullptr && !c.dot) {
            EXPECT_NEAR(meta->frame.x, titleText->frame.x, 0.5) << "no dot: the text leads";
        }
    }
}

// --- The rail ---------------------------------------------------------------------------------

TEST(LiveSessionRail, TheSessionBlockHeadsTheLiveCards) {
    RailRig rig;
    Async::ManualClock time;
    bool speakersCollapsed = false;
    LiveSessionRail rail;
    rail.session = rig.session(false);
    rail.feedModel = std::make_shared<LiveFeedModel>(std::optional<std::int64_t>(2), std::nullopt);
    rail.interimModel = std::make_shared<LiveInterimModel>([] { return std::int64_t{0}; }, time);
    rail.showsActionsCard = true;
    rail.speakersCollapsed = {[&] { return speakersCollapsed; },
                              [&](bool value) { speakersCollapsed = value; }};
    auto host = hosted(UI::View(rail), Theme::light(), {320, 760});
    const auto tree = Testing::settled(*host);
    const auto* header = tree.findTag("railHeader");
    const std::string title = text("live.speakers.title");
    const auto* speakers = tree.find([&](const UI::LaidOutNode& n) {
        return n.kind == "Text" && (n.text == title || n.text == upperCased(title));
    });
    ASSERT_NE(header, nullptr);
    ASSERT_NE(speakers, nullptr);
    EXPECT_LT(header->frame.maxY(), speakers->frame.y) << "the header comes first";
    EXPECT_NE(tree.findTag("elapsedClock"), nullptr);
}

}  // namespace live_session_rail_test
