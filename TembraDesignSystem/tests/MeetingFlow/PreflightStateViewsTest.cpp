#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"
#include "TembraDesignSystem/MeetingFlow/PreflightStateViews.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace preflight_state_views_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using TembraCore::BlockingFailure;
using TembraCore::PreflightWarning;
using Pane = BlockingFailure::SettingsPane;
using Reason = BlockingFailure::Reason;
using CTA = BlockingFailure::CTA;

std::string text(const std::string& key) {
    return Strings::localized(LocalizedKey{key, {}});
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.midX(), node.frame.midY()};
}

// Presses: "settings microphone", "settings storage" and "download", in order.
struct Presses {
    std::vector<std::string> calls;
    std::function<void(Pane)> settings() {
        return [this](Pane pane) {
            calls.push_back(pane == Pane::storage ? "settings storage" : "settings microphone");
        };
    }
    std::function<void()> download() {
        return [this] { calls.push_back("download"); };
    }
};

const UI::LaidOutNode* button(const UI::LaidOutNode& card) {
    return card.find([](const UI::LaidOutNode& n) { return n.isButton; });
}

TEST(PreflightBlockingViewTest, TheFourChecksShowFourCardsInOrderEachWithItsAction) {
    const std::vector<BlockingFailure> failures = {
        {Reason::micPermissionDenied, CTA::openSystemSettings(Pane::microphone)},
        {Reason::noModel, CTA::downloadModel()},
        {Reason::noCaptureSource, CTA::openSystemSettings(Pane::microphone)},
        {Reason::diskFull, CTA::openSystemSettings(Pane::storage)},
    };
    struct Expected {
        const char* id;
        const char* title;
        const char* cta;
        const char* call;
    };
    const std::vector<Expected> expected = {
        {"micPermissionDenied", "preflight.mic.title", "preflight.mic.cta", "settings microphone"},
        {"noModel", "preflight.model.title", "preflight.model.cta", "download"},
        {"noCaptureSource", "preflight.noSource.title", "preflight.mic.cta", "settings microphone"},
        {"diskFull", "preflight.disk.title", "preflight.disk.cta", "settings storage"},
    };
    Presses presses;
    auto h = host(UI::View(PreflightBlockingView(failures, presses.settings(), presses.download())),
                  {700, 1400});
    const auto tree = settled(*h);
    double lastY = -1;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* card = tree.findTag(std::string("preflightFailure.") + e.id);
        ASSERT_NE(card, nullptr);
        EXPECT_GT(card->frame.y, lastY);
        lastY = card->frame.y;
        EXPECT_NE(card->findText(text(e.title)), nullptr);
        const auto* action = button(*card);
        ASSERT_NE(action, nullptr);
        EXPECT_NE(action->findText(text(e.cta)), nullptr);
        presses.calls.clear();
        h->click(centre(*action));
        EXPECT_EQ(presses.calls, std::vector<std::string>{e.call});
    }
}

TEST(PreflightBlockingViewTest, TheActionFollowsTheCallToActionWhateverTheReason) {
    Presses presses;
    auto h =
        host(UI::View(PreflightBlockingView({{Reason::micPermissionDenied, CTA::downloadModel()}},
                                            presses.settings(), presses.download())),
             {700, 500});
    const auto tree = settled(*h);
    const auto* card = tree.findTag("preflightFailure.micPermissionDenied");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->findText(text("preflight.mic.title")), nullptr);
    EXPECT_NE(card->findText(text("preflight.mic.body")), nullptr);
    const auto* action = button(*card);
    ASSERT_NE(action, nullptr);
    EXPECT_NE(action->findText(text("preflight.model.cta")), nullptr);
    h->click(centre(*action));
    EXPECT_EQ(presses.calls, std::vector<std::string>{"download"});
}

TEST(PreflightWarningViewTest, TheNoteShowsOnlyWhenNoSummaryWillBeWritten) {
    using Degrade = PreflightWarning::Degrade;
    using WReason = PreflightWarning::Reason;
    struct Case {
        std::vector<PreflightWarning> warnings;
        bool note;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{{WReason::systemAudioUnavailable, Degrade::micOnly},
          {WReason::noUsableInputDevice, Degrade::systemOnly},
          {WReason::lowDiskSpace, Degrade::persistenceAtRisk}},
         false},
        {{{WReason::systemAudioUnavailable, Degrade::micOnly},
          {WReason::summaryGenerationUnavailable, Degrade::summaryUnavailable}},
         true},
    };
    for (const Case& c : cases) {
        int recorded = 0;
        int cancelled = 0;
        auto h = host(UI::View(PreflightWarningView(
                          c.warnings, [&] { ++recorded; }, [&] { ++cancelled; })),
                      {700, 600});
        const auto tree = settled(*h);
        EXPECT_NE(tree.findText(text("preflight.micOnly.title")), nullptr);
        EXPECT_EQ(tree.findTag("preflightSummaryNote") != nullptr, c.note);
        const auto* cancel = tree.findTag("preflightCancel");
        const auto* record = tree.findTag("preflightRecordAnyway");
        ASSERT_NE(cancel, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_LT(cancel->frame.maxX(), record->frame.x);
        h->click(centre(*cancel));
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(recorded, 0);
        h->click(centre(*record));
        EXPECT_EQ(recorded, 1);
        EXPECT_EQ(cancelled, 1);
    }
}

}  // namespace preflight_state_views_test
