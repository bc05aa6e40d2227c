#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveDesk/LiveSessionFacts.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/LiveRecording/LiveSessionElapsedClock.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace live_session_clock_test {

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

// --- Clock and caution -------------------------------------------------------------------------

TEST(LiveSessionElapsedClock, DigitsFollowTheSpineAndGreyWhilePaused) {
    auto spine = std::make_shared<AudioSpineModel>();
    for (const auto& [seconds, shown] :
         {std::pair<std::int64_t, const char*>{-5, "00:00"}, {3599, "59:59"}, {3600, "60:00"}}) {
        spine->elapsedSeconds.set(seconds);
        for (const bool paused : {false, true}) {
            auto host = hosted(UI::View(LiveSessionElapsedClock(spine, paused)));
            const auto tree = Testing::settled(*host);
            const auto* digits = tree.findTag("elapsedDigits");
            ASSERT_NE(digits, nullptr);
            EXPECT_EQ(digits->text, shown);
            EXPECT_EQ(digits->accessibilityValue, shown);
            EXPECT_EQ(digits->accessibilityLabel, text("a11y.live.elapsed"));
            EXPECT_EQ(digits->foreground,
                      Testing::color(paused ? Theme::light().palette.inkSecondary
                                            : Theme::light().palette.ink));
            EXPECT_TRUE(digits->font->tabularDigits);
            EXPECT_EQ(tree.findTag("elapsedCaption")->foreground,
                      Testing::color(Theme::light().palette.inkTertiary))
                << "the caption keeps its colour while paused";
        }
    }
}

TEST(LiveSessionElapsedClock, PauseSwapAnimatesUnlessMotionIsReduced) {
    Theme theme = Theme::light();
    const auto animation = LiveSessionElapsedClock::pauseAnimation(theme);
    ASSERT_TRUE(animation);
    EXPECT_DOUBLE_EQ(animation->duration, 0.18);
    EXPECT_EQ(animation->curve, (UI::TimingCurve{0.45, 0, 0.25, 1}));
    theme.reduceMotion = true;
    EXPECT_EQ(LiveSessionElapsedClock::pauseAnimation(theme), std::nullopt);
}

TEST(LiveSessionElapsedClock, RedrawsOnANewSecondOnly) {
    auto spine = std::make_shared<AudioSpineModel>();
    auto host = hosted(UI::View(LiveSessionElapsedClock(spine, false)));
    host->update();
    const auto evaluations = host->evaluationCount();
    spine->micLevel.set(0.5f);
    host->update();
    EXPECT_EQ(host->evaluationCount(), evaluations);
    spine->elapsedSeconds.set(75 * 60);
    EXPECT_EQ(Testing::settled(*host).findTag("elapsedDigits")->text, "75:00");
}

CaptureModeDisplay silentMic(bool routed) {
    auto display = CaptureModeDisplay::resolve(
        CaptureMode::micOnly, CaptureDegradation::of(CaptureDegradation::Kind::micProducingSilence),
        CapturePlatform::macOS);
    if (!routed)
        display.settingsRoute.reset();
    return display;
}

TEST(LiveSessionCautionBlock, CautionBeatsTheEchoHintWhichShowsOnlyInTheNormalRegister) {
    struct Case {
        const char* name;
        CaptureModeDisplay display;
        bool echo;
        bool withRouter;
        bool caution, link, hint;
    };
    const Case cases[] = {
        {"normal, quiet", AudioSpineModel::defaultCaptureDisplay(), false, true, false, false,
         false},
        {"normal, echo", AudioSpineModel::defaultCaptureDisplay(), true, true, false, false, true},
        {"caution, echo", silentMic(true), true, true, true, true, false},
        {"caution without route", silentMic(false), false, true, true, false, false},
        {"caution without router", silentMic(true), false, false, true, false, false},
    };
    for (const Case& c : cases) {
        auto spine = std::make_shared<AudioSpineModel>(0, std::nullopt, 0, c.display, c.echo);
        std::optional<SettingsSection> opened;
        auto host = hosted(UI::View(LiveSessionCautionBlock(
            spine,
            c.withRouter
                ? std::function<void(SettingsSection)>([&opened](SettingsSection s) { opened = s; })
                : std::function<void(SettingsSection)>(),
            [] {})));
        const auto tree = Testing::settled(*host);
        EXPECT_EQ(tree.findTag("captureCaution") != nullptr, c.caution) << c.name;
        EXPECT_EQ(tree.findTag("cautionLink") != nullptr, c.link) << c.name;
        EXPECT_EQ(tree.findTag("echoRiskHint") != nullptr, c.hint) << c.name;
        const auto* block = tree.findTag("cautionBlock");
        EXPECT_EQ(block != nullptr, c.caution || c.hint) << c.name << ": no block, no padding";
        if (c.caution) {
            const auto* caution = tree.findTag("captureCaution");
            const auto* line = tree.findTag("cautionText")->find([](const UI::LaidOutNode& n) {
                return n.kind == "Text";
            });
            EXPECT_EQ(line->text, text(c.display.captureLineKey.c_str()));
            EXPECT_EQ(line->foreground, Testing::color(Theme::light().palette.caution));
            EXPECT_DOUBLE_EQ(caution->frame.x - block->frame.x, 8)
                << "8 points on the leading side";
            EXPECT_DOUBLE_EQ(caution->frame.y - block->frame.y, 8) << "8 points above";
        }
        if (c.link) {
            const auto* link = tree.findTag("cautionLink");
            host->click({link->frame.midX(), link->frame.midY()});
            EXPECT_EQ(opened, SettingsSection::transcription) << c.name;
        }
    }
}

// --- Facts line ---------------------------------------------------------------------------------

TEST(LiveSessionFacts, MetaLineJoinsAccountRangeAndConference) {
    const std::int64_t start = 1'750'000'000'000;
    const std::int64_t end = start + 45 * 60'000;
    const std::string dot = " \u00B7 ";
    LiveSessionFacts teams{
        "Work", start, end, false, "https://teams.microsoft.com/l/meetup-join/abc", EventHue::teal};
    EXPECT_EQ(teams.metaLine(),
              "Work" + dot + *eventTimeRangeText(start, end, false) + dot + "Microsoft Teams");

    LiveSessionFacts allDay{std::nullopt, start, end, true, std::nullopt, std::nullopt};
    EXPECT_EQ(allDay.metaLine(), std::nullopt);
    allDay.conferenceJoinUrl = "https://acme.zoom.us/j/1";
    EXPECT_EQ(allDay.metaLine(), "Zoom");
    allDay.conferenceJoinUrl = "";
    allDay.accountLabel = "";
    EXPECT_EQ(allDay.metaLine(), std::nullopt) << "empty texts add nothing";

    LiveSessionFacts openEnded{"Home",      start, std::nullopt, false, "meet me in the lobby",
                               std::nullopt};
    EXPECT_EQ(openEnded.metaLine(), "Home" + dot + *eventTimeRangeText(start, std::nullopt, false) +
                                        dot + text("conference.label.generic"));
    EXPECT_EQ(eventTimeRangeText(std::nullopt, end, false), std::nullopt);
}

}  // namespace live_session_clock_test
