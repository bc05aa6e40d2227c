#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/MeetingFlow/DetectionToast.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace detection_toast_test {

using namespace TembraDesignSystem;
using Kind = DetectionToastKind;
using Tier = TembraCore::MeetingAppTier;

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

// 11 March 2026, 15:00 UTC, for half an hour.
constexpr std::int64_t startMs = 1'773'241'200'000;
constexpr std::int64_t endMs = startMs + 30 * 60'000;

struct Calls {
    int record = 0;
    int decline = 0;
};

DetectionToast toast(Kind kind, Calls& calls, std::optional<std::int64_t> start = startMs,
                     bool allDay = false, std::string title = "Design review") {
    return DetectionToast(
        std::move(kind), std::move(title), start, endMs, allDay, [&calls] { ++calls.record; },
        [&calls] { ++calls.decline; });
}

TEST(DetectionToastTest, TheCountdownCancelsAndAlwaysShowsAFiveSecondWindow) {
    for (const std::int64_t left : {1, 0, 4}) {
        Calls calls;
        const auto card = toast(Kind{Kind::Countdown{left, 0.9}}, calls).card();
        const std::string line =
            left == 1 ? text("detection.toast.countdown.bodyOne")
                      : text("detection.toast.countdown.body %lld", {std::to_string(left)});
        EXPECT_EQ(card.meta->phrase, line);
        EXPECT_EQ(card.accessibilityLabel, "Design review, " + line);
        ASSERT_TRUE(card.deadline.has_value());
        EXPECT_EQ(*card.deadline, (TembraNoticeCard::Deadline{left, 0.9, 5}));
        EXPECT_EQ(card.primary->title.key, "detection.toast.cancel");
        card.primary->action();
        EXPECT_EQ(calls.decline, 1);
        EXPECT_FALSE(card.quiet.has_value());
    }
}

TEST(DetectionToastTest, APromptLeadsWithTheTimeRangeUnlessAllDayOrWithoutStart) {
    const std::string startingNow = text("reminder.banner.phrase.startingNow");
    const std::string body = text("detection.toast.prompt.body");
    Calls calls;
    const auto timed = toast(Kind{Kind::Prompt{}}, calls).card();
    const auto range = eventTimeRangeText(startMs, endMs, false);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(timed.meta->leading, *range + " · ");
    EXPECT_EQ(timed.accessibilityLabel,
              "Design review, " + *range + " · " + startingNow + ", " + body);

    for (const auto& untimed : {toast(Kind{Kind::Prompt{}}, calls, startMs, true),
                                toast(Kind{Kind::Prompt{}}, calls, std::nullopt)}) {
        const auto card = untimed.card();
        EXPECT_FALSE(card.meta->leading.has_value());
        EXPECT_EQ(card.meta->phrase, startingNow);
        EXPECT_EQ(card.accessibilityLabel, "Design review, " + startingNow + ", " + body);
    }
    timed.primary->action();
    timed.quiet->action();
    EXPECT_EQ(calls.record, 1);
    EXPECT_EQ(calls.decline, 1);
}

TEST(DetectionToastTest, OnlyTheBrowserTierUsesTheBrowserTitle) {
    Calls calls;
    struct Case {
        Tier tier;
        std::string key;
    };
    for (const Case& c :
         std::vector<Case>{{Tier::browser, "detection.toast.appPrompt.title.browser %@"},
                           {Tier::chat, "detection.toast.appPrompt.title %@"},
                           {Tier::dedicated, "detection.toast.appPrompt.title %@"}}) {
        const auto card =
            toast(Kind{Kind::AppPrompt{c.tier}}, calls, std::nullopt, false, "Talkroom").card();
        EXPECT_EQ(card.title, text(c.key, {"Talkroom"}));
        EXPECT_EQ(card.footnote, text("detection.toast.appPrompt.snoozeFootnote %@", {"Talkroom"}));
    }
}

TEST(DetectionToastTest, HandoverOffersSwitchAndKeepWhileSwitchingOffersNothing) {
    Calls calls;
    const auto handover = toast(Kind{Kind::Handover{}}, calls).card();
    EXPECT_EQ(handover.meta->leading, text("detection.toast.handover.meta.untitled"));
    handover.primary->action();
    handover.close->action();
    EXPECT_EQ(calls.record, 1);
    EXPECT_EQ(calls.decline, 1);

    const auto switching = toast(Kind{Kind::Switching{"Standup"}}, calls).card();
    EXPECT_EQ(switching.meta->leading, text("detection.toast.switching.meta %@", {"Standup"}));
    EXPECT_FALSE(switching.primary || switching.quiet || switching.close || switching.overflow);
    EXPECT_EQ(switching.accessibilityLabel,
              "Design review, " + text("detection.toast.switching.meta %@", {"Standup"}) + ", " +
                  text("detection.toast.switching.body"));
}

TEST(DetectionToastTest, SizeIdentityDropsTheCountdownNumbersOnly) {
    const Kind earlier{Kind::Countdown{4, 0.2}};
    const Kind later{Kind::Countdown{3, 0.4}};
    EXPECT_EQ(earlier.sizeIdentity(), later.sizeIdentity());
    EXPECT_NE(earlier, later);
    EXPECT_NE(Kind{Kind::AppPrompt{Tier::chat}}.sizeIdentity(),
              Kind{Kind::AppPrompt{Tier::browser}}.sizeIdentity());
    EXPECT_NE(Kind{Kind::Handover{"A"}}.sizeIdentity(), Kind{Kind::Switching{"A"}}.sizeIdentity());
}

}  // namespace detection_toast_test
