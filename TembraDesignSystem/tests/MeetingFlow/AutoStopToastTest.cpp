#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/MeetingFlow/AutoStopToast.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace auto_stop_toast_test {

using namespace TembraDesignSystem;
using Kind = AutoStopToastKind;
using Reason = AutoStopToastReason;

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

struct Calls {
    int keep = 0;
    int stop = 0;
    int turnOff = 0;
};

AutoStopToast toast(Kind kind, Calls& calls, CaptureRegister reg = CaptureRegister::meeting) {
    return AutoStopToast(
        std::move(kind), reg, [&calls] { ++calls.keep; }, [&calls] { ++calls.stop; },
        [&calls] { ++calls.turnOff; });
}

Kind terminal(Reason reason, std::int64_t secondsLeft) {
    const double progress = (30.0 - static_cast<double>(secondsLeft)) / 30.0;
    return {Kind::Terminal{std::move(reason), {secondsLeft, progress, 30}}};
}

const Reason silence{Reason::Silence{120}};

TEST(AutoStopToastTest, TheTerminalCountdownUsesTheSingularAtOneAndThePluralAtZero) {
    struct Case {
        std::int64_t secondsLeft;
        std::string stopping;
        std::string body;
    };
    const std::vector<Case> cases = {
        {1, text("detection.autoStop.meta.stoppingOne"), text("detection.autoStop.bodyOne")},
        {0, text("detection.autoStop.meta.stopping %lld", {"0"}),
         text("detection.autoStop.body %lld", {"0"})},
        {12, text("detection.autoStop.meta.stopping %lld", {"12"}),
         text("detection.autoStop.body %lld", {"12"})},
    };
    for (const Case& c : cases) {
        Calls calls;
        const TembraNoticeCard card = toast(terminal(silence, c.secondsLeft), calls).card();
        const std::string reason =
            text("detection.autoStop.meta.silence %@", {DurationWords::seconds(120)});
        ASSERT_TRUE(card.meta.has_value());
        EXPECT_EQ(card.meta->leading, reason + " · ");
        EXPECT_EQ(card.meta->phrase, c.stopping);
        EXPECT_EQ(
            card.accessibilityLabel,
            text("detection.autoStop.silence %@", {DurationWords::seconds(120)}) + " " + c.body);
        EXPECT_EQ(card.title, text("detection.autoStop.title"));
        ASSERT_TRUE(card.deadline.has_value());
        EXPECT_EQ(card.deadline->secondsRemaining, c.secondsLeft);
        EXPECT_EQ(card.deadline->windowSeconds, 30);
        EXPECT_EQ(std::get<TembraNoticeCard::Countdown>(card.lead).secondsRemaining, c.secondsLeft);
        ASSERT_TRUE(card.primary && card.quiet);
        EXPECT_EQ(card.primary->icon, IconName::mic);
        card.primary->action();
        card.quiet->action();
        EXPECT_EQ(calls.keep, 1);
        EXPECT_EQ(calls.stop, 1);
        EXPECT_FALSE(card.overflow.has_value());
        EXPECT_FALSE(card.close.has_value());
    }
}

TEST(AutoStopToastTest, AnApplicationQuitWithoutANameUsesTheUnknownTexts) {
    Calls calls;
    const auto named =
        toast(terminal(Reason{Reason::ApplicationQuit{"Talkroom"}}, 5), calls).card();
    EXPECT_EQ(named.meta->leading,
              text("detection.autoStop.meta.appQuit %@", {"Talkroom"}) + " · ");
    const auto unknown = toast(terminal(Reason{Reason::ApplicationQuit{}}, 5), calls).card();
    EXPECT_EQ(unknown.meta->leading, text("detection.autoStop.meta.appQuitUnknown") + " · ");
    EXPECT_EQ(unknown.accessibilityLabel, text("detection.autoStop.appQuitUnknown") + " " +
                                              text("detection.autoStop.body %lld", {"5"}));
}

TEST(AutoStopToastTest, TheRegisterPicksTheTerminalFootnoteAndTheStoppedBody) {
    Calls calls;
    const auto meeting = toast(terminal(silence, 9), calls, CaptureRegister::meeting).card();
    const auto lecture = toast(terminal(silence, 9), calls, CaptureRegister::lecture).card();
    EXPECT_EQ(meeting.footnote, text("detection.autoStop.footnote"));
    EXPECT_EQ(lecture.footnote, text("detection.autoStop.lecture.footnote"));

    const Kind stopped{Kind::Stopped{"Standup"}};
    EXPECT_EQ(toast(stopped, calls, CaptureRegister::meeting).card().bodyLine->key,
              "detection.autoStop.stopped.body");
    EXPECT_EQ(toast(stopped, calls, CaptureRegister::lecture).card().bodyLine->key,
              "detection.autoStop.stopped.lecture.body");

    const Kind advisory{Kind::Advisory{90}};
    EXPECT_EQ(toast(advisory, calls, CaptureRegister::meeting).card().footnote,
              toast(advisory, calls, CaptureRegister::lecture).card().footnote);
}

TEST(AutoStopToastTest, TheUntitledStoppedToastOpensOnPrimaryAndKeepsOnClose) {
    Calls calls;
    const auto card = toast(Kind{Kind::Stopped{}}, calls).card();
    const std::string untitled = text("detection.autoStop.stopped.title.untitled");
    EXPECT_EQ(card.title, untitled);
    ASSERT_TRUE(card.accessibilityLabel.has_value());
    EXPECT_EQ(card.accessibilityLabel->rfind(untitled + ", ", 0), 0u);
    EXPECT_EQ(*card.accessibilityLabel, untitled + ", " + text("detection.autoStop.stopped.meta") +
                                            ". " + text("detection.autoStop.stopped.body"));
    EXPECT_FALSE(card.meta->leading.has_value());
    EXPECT_FALSE(card.quiet.has_value());
    EXPECT_FALSE(card.footnote.has_value());
    ASSERT_TRUE(card.primary && card.close);
    EXPECT_FALSE(card.primary->icon.has_value());
    card.primary->action();
    card.close->action();
    EXPECT_EQ(calls.stop, 1);
    EXPECT_EQ(calls.keep, 1);
    EXPECT_EQ(calls.turnOff, 0);
}

TEST(AutoStopToastTest, TurningOffIsReachableOnlyFromTheAdvisoryMenu) {
    Calls calls;
    const auto card = toast(Kind{Kind::Advisory{75}}, calls).card();
    EXPECT_EQ(card.title, text("detection.autoStop.advisory.title"));
    EXPECT_EQ(card.meta->leading, text("detection.autoStop.advisory.meta.leading") + " ");
    EXPECT_EQ(card.meta->phrase, DurationWords::seconds(75));
    EXPECT_FALSE(card.primary.has_value());
    ASSERT_TRUE(card.overflow.has_value());
    ASSERT_EQ(card.overflow->items.size(), 2u);
    card.overflow->items[0].action();
    card.overflow->items[1].action();
    EXPECT_EQ(calls.keep, 1);
    EXPECT_EQ(calls.turnOff, 1);
    EXPECT_EQ(card.accessibilityLabel,
              text("detection.autoStop.advisory.silence %@", {DurationWords::seconds(75)}) + " " +
                  text("detection.autoStop.advisory.body"));
}

TEST(AutoStopToastTest, SizeIdentityIgnoresTheCountdownButNotTheReason) {
    EXPECT_EQ(terminal(silence, 12).sizeIdentity(), terminal(silence, 11).sizeIdentity());
    EXPECT_NE(terminal(silence, 12), terminal(silence, 11));
    EXPECT_NE(terminal(silence, 12).sizeIdentity(),
              terminal(Reason{Reason::ApplicationQuit{"Talkroom"}}, 12).sizeIdentity());
    EXPECT_NE(Kind{Kind::Stopped{"A"}}.sizeIdentity(), Kind{Kind::Stopped{"B"}}.sizeIdentity());
    EXPECT_NE(Kind{Kind::Advisory{60}}.sizeIdentity(), Kind{Kind::Advisory{90}}.sizeIdentity());
}

TEST(AutoStopToastTest, TheToastDrawsItsCard) {
    Calls calls;
    auto h = Testing::host(UI::View(toast(terminal(silence, 7), calls)), {420, 300});
    const auto tree = Testing::settled(*h);
    ASSERT_NE(tree.findTag("autoStopToast"), nullptr);
    EXPECT_NE(tree.findText(text("detection.autoStop.title")), nullptr);
}

}  // namespace auto_stop_toast_test
