#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/UI/Observable.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraCore/tests/MeetingFlow/MeetingFlowReplayHarness.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/MeetingFlow/RecoveryPromptPresentation.h"
#include "TembraDesignSystem/MeetingFlow/RecoveryPromptView.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace recovery_prompt_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using TembraCore::MeetingFlowError;
using TembraCore::MeetingFlowState;
using TembraCore::MeetingSession;
using TembraCore::RecoveryAction;
using Phase = RecoveryPromptView::Phase;

const UI::KeyPress escapeKey{UI::Key::escape, "", 0};

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.midX(), node.frame.midY()};
}

RecoveryAction interrupted(const std::string& id, const std::string& title = "Design review") {
    return RecoveryAction{TembraCore::TranscriptionId{id}, title};
}

MeetingFlowState summarizing(const std::string& id) {
    MeetingSession session;
    session.transcriptionId = TembraCore::TranscriptionId{id};
    return MeetingFlowState::summarizing(session);
}

// A flow scripted by the test: it records the calls and moves only when the test moves it.
class ScriptedFlow final : public RecoveryPromptFlow {
  public:
    UI::Published<MeetingFlowState> state;
    std::vector<std::string> calls;  // "retry <id>" and "dismiss <id>", in call order

    MeetingFlowState flowState() const override { return state.get(); }
    Async::Task<void> retryRecovery(RecoveryAction action) override {
        calls.push_back("retry " + action.transcriptionId.rawValue);
        co_return;
    }
    Async::Task<void> dismissRecovery(RecoveryAction action) override {
        calls.push_back("dismiss " + action.transcriptionId.rawValue);
        co_return;
    }
};

struct Scene {
    std::shared_ptr<ScriptedFlow> flow = std::make_shared<ScriptedFlow>();
    std::unique_ptr<UI::ViewHost> h;

    // Presents over `shown`, the scripted flow unless another is given (none: no flow at all).
    explicit Scene(std::shared_ptr<RecoveryPromptFlow> shown) { build(std::move(shown)); }
    Scene() { build(flow); }

    void build(std::shared_ptr<RecoveryPromptFlow> shown) {
        h = host(tembraModalHost(
                     recoveryPrompt(UI::Text("idle").frame(UI::FlexFrame{
                                        .maxWidth = UI::infinity, .maxHeight = UI::infinity}),
                                    std::move(shown))),
                 {640, 480});
    }
    void move(MeetingFlowState next) {
        flow->state.set(std::move(next));
        run();
    }
    // Lets the started flow calls and the after-layout actions run.
    void run() {
        settled(*h);
        Async::MainActor::executor().runPending();
        settled(*h);
    }
    UI::LaidOutNode tree() { return settled(*h); }
    bool shown() { return tree().findTag("recoveryCard") != nullptr; }
    std::string title() {
        const auto t = tree();
        const auto* node = t.findTag("recoveryTitle");
        if (node == nullptr) {
            return "";
        }
        const auto* label = node->find([](const UI::LaidOutNode& n) { return !n.text.empty(); });
        return label == nullptr ? "" : label->text;
    }
    void press(const std::string& tag) {
        const auto t = tree();
        const auto* button = t.findTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        h->click(centre(*button));
        run();
    }
    void close() {
        EXPECT_TRUE(h->keyPressed(escapeKey));
        run();
    }
};

TEST(RecoveryPromptViewTest, EachPhaseHasItsTitleExplanationAndButtons) {
    struct Case {
        Phase phase;
        RecoveryAction action;
        std::string title;
        std::string body;
        std::vector<std::string> buttons;  // labels, left to right
        bool progress;
        bool note;
    };
    const std::vector<Case> cases = {
        {Phase::asking,
         interrupted("t-1"),
         text("recovery.title"),
         text("recovery.body.named %@", {"Design review"}),
         {text("recovery.dismiss"), text("recovery.retry")},
         false,
         true},
        {Phase::asking,
         interrupted("t-1", ""),
         text("recovery.title"),
         text("recovery.body.generic"),
         {text("recovery.dismiss"), text("recovery.retry")},
         false,
         true},
        {Phase::working,
         interrupted("t-1"),
         text("recovery.working.title"),
         text("recovery.working.body"),
         {text("recovery.dismiss")},
         true,
         false},
        {Phase::failed,
         interrupted("t-1"),
         text("error.summaryFailed.title"),
         text("error.summaryFailed.body"),
         {text("error.dismiss"), text("error.retry")},
         false,
         false},
    };
    EXPECT_NE(text("recovery.body.named %@", {"Design review"}).find("Design review"),
              std::string::npos);
    for (const Case& c : cases) {
        int retried = 0;
        int dismissed = 0;
        auto h = host(UI::View(RecoveryPromptView(
                          c.action, c.phase, [&] { ++retried; }, [&] { ++dismissed; })),
                      {600, 400});
        const auto tree = settled(*h);
        const auto* title = tree.findTag("recoveryTitle");
        const auto* body = tree.findTag("recoveryBody");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_NE(title->findText(c.title), nullptr) << c.title;
        EXPECT_NE(body->findText(c.body), nullptr) << c.body;
        EXPECT_EQ(tree.findTag("recoveryProgress") != nullptr, c.progress);
        EXPECT_EQ(tree.findTag("recoveryNote") != nullptr, c.note);
        const auto* dismiss = tree.findTag("recoveryDismiss");
        const auto* retry = tree.findTag("recoveryRetry");
        ASSERT_NE(dismiss, nullptr);
        EXPECT_NE(dismiss->findText(c.buttons[0]), nullptr);
        EXPECT_EQ(retry != nullptr, c.buttons.size() == 2);
        if (retry != nullptr) {
            EXPECT_NE(retry->findText(c.buttons[1]), nullptr);
            EXPECT_LT(dismiss->frame.maxX(), retry->frame.x);
            h->click(centre(*retry));
        }
        h->click(centre(*dismiss));
        EXPECT_EQ(retried, retry != nullptr ? 1 : 0);
        EXPECT_EQ(dismissed, 1);
    }
}

TEST(RecoveryPromptViewTest, PhasesAndCardActionsListInOrder) {
    EXPECT_EQ(std::vector<Phase>(std::begin(RecoveryPromptView::allPhases),
                                 std::end(RecoveryPromptView::allPhases)),
              (std::vector<Phase>{Phase::asking, Phase::working, Phase::failed}));
    EXPECT_LT(static_cast<int>(RecoveryCardAction::dismiss),
              static_cast<int>(RecoveryCardAction::retry));
}

TEST(RecoverableErrorViewTest, RetryIsOfferedOnlyForAFailedSummaryAndAnInconsistentState) {
    struct Case {
        MeetingFlowError error;
        const char* title;
        const char* body;
        bool retry;
    };
    const std::vector<Case> cases = {
        {MeetingFlowError::summaryFailed, "error.summaryFailed.title", "error.summaryFailed.body",
         true},
        {MeetingFlowError::summaryTooLong, "error.summaryTooLong.title",
         "error.summaryTooLong.body", false},
        {MeetingFlowError::captureFailed, "error.captureFailed.title", "error.captureFailed.body",
         false},
        {MeetingFlowError::sessionCreateFailed, "error.sessionCreateFailed.title",
         "error.sessionCreateFailed.body", false},
        {MeetingFlowError::inconsistentState, "error.inconsistentState.title",
         "error.inconsistentState.body", true},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Strings::contains(c.title)) << c.title;
        EXPECT_TRUE(Strings::contains(c.body)) << c.body;
        int retried = 0;
        int dismissed = 0;
        auto h = host(UI::View(RecoverableErrorView(
                          c.error, [&] { ++retried; }, [&] { ++dismissed; })),
                      {800, 600});
        const auto tree = settled(*h);
        EXPECT_NE(tree.findText(text(c.title)), nullptr) << c.title;
        EXPECT_NE(tree.findText(text(c.body)), nullptr) << c.body;
        const auto* dismiss = tree.findTag("errorDismiss");
        const auto* retry = tree.findTag("errorRetry");
        ASSERT_NE(dismiss, nullptr);
        EXPECT_EQ(retry != nullptr, c.retry) << c.title;
        const auto* view = tree.findTag("recoverableErrorView");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->frame.width, 800);
        h->click(centre(*dismiss));
        if (retry != nullptr) {
            h->click(centre(*retry));
        }
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(retried, c.retry ? 1 : 0);
    }
}

// ---- The presentation following the flow --------------------------------------------------------

TEST(RecoveryPromptPresentationTest, RetryWorksThenCompletesAndTheCardGoesWithoutAPress) {
    Scene s;
    EXPECT_FALSE(s.shown());
    s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
    EXPECT_EQ(s.title(), text("recovery.title"));

    s.press("recoveryRetry");
    EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1"}));
    EXPECT_EQ(s.title(), text("recovery.title"));  // asking until the flow summarises it

    s.move(summarizing("t-1"));
    EXPECT_EQ(s.title(), text("recovery.working.title"));
    EXPECT_NE(s.tree().findTag("recoveryProgress"), nullptr);
    EXPECT_EQ(s.tree().findTag("recoveryRetry"), nullptr);

    s.move(MeetingFlowState::completed(TembraCore::TranscriptionId{"t-1"}));
    EXPECT_FALSE(s.shown());
    // The following ended: a later error of another run brings no card back.
    s.move(MeetingFlowState::error(MeetingFlowError::captureFailed));
    EXPECT_FALSE(s.shown());
    EXPECT_EQ(s.flow->calls.size(), 1u);
}

TEST(RecoveryPromptPresentationTest, AFailedRetryOffersTheSameChoicesAgain) {
    Scene s;
    s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
    s.press("recoveryRetry");
    s.move(summarizing("t-1"));
    // Whatever the error, the card words it as a failed summary.
    s.move(MeetingFlowState::error(MeetingFlowError::summaryTooLong));
    EXPECT_EQ(s.title(), text("error.summaryFailed.title"));

    s.press("recoveryRetry");
    EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1", "retry t-1"}));
    s.move(summarizing("t-1"));
    EXPECT_EQ(s.title(), text("recovery.working.title"));

    s.move(MeetingFlowState::error(MeetingFlowError::summaryFailed));
    s.press("recoveryDismiss");
    EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1", "retry t-1", "dismiss t-1"}));
    EXPECT_FALSE(s.shown());
}

TEST(RecoveryPromptPresentationTest, SummarisingAnotherRecordingWithdrawsTheCard) {
    Scene s;
    s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
    s.press("recoveryRetry");
    s.move(summarizing("t-2"));
    EXPECT_FALSE(s.shown());
}

TEST(RecoveryPromptPresentationTest, DismissWhileWorkingWithdrawsAndTheRunsFailureStaysAway) {
    Scene s;
    s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
    s.press("recoveryRetry");
    s.move(summarizing("t-1"));
    s.press("recoveryDismiss");
    EXPECT_FALSE(s.shown());
    EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1"}));  // the run goes on
    s.move(MeetingFlowState::error(MeetingFlowError::summaryFailed));
    EXPECT_FALSE(s.shown());
}

TEST(RecoveryPromptPresentationTest, AFailureClearedElsewhereEndsTheFollowing) {
    Scene s;
    s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
    s.press("recoveryRetry");
    s.move(summarizing("t-1"));
    s.move(MeetingFlowState::error(MeetingFlowError::summaryFailed));
    ASSERT_TRUE(s.shown());
    s.move(MeetingFlowState::idle());  // the host's error view dismissed it
    EXPECT_FALSE(s.shown());
    s.move(MeetingFlowState::error(MeetingFlowError::summaryFailed));
    EXPECT_FALSE(s.shown());
}

// A close by the modal host does exactly what the dismiss button does in the same phase.
TEST(RecoveryPromptPresentationTest, AHostCloseActsAsDismissInEveryPhase) {
    for (const bool byHost : {false, true}) {
        SCOPED_TRACE(byHost ? "Escape" : "dismiss button");
        const auto dismiss = [byHost](Scene& s) {
            if (byHost) {
                s.close();
            } else {
                s.press("recoveryDismiss");
            }
        };
        {  // asking: the dismissal starts; the card stays until the flow leaves the question
            Scene s;
            s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1", "")));
            EXPECT_NE(s.tree().findText(text("recovery.body.generic")), nullptr);
            dismiss(s);
            EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"dismiss t-1"}));
            EXPECT_TRUE(s.shown());
            s.move(MeetingFlowState::completed(TembraCore::TranscriptionId{"t-1"}));
            EXPECT_FALSE(s.shown());
        }
        {  // working: withdrawn, nothing asked of the flow
            Scene s;
            s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
            s.press("recoveryRetry");
            s.move(summarizing("t-1"));
            dismiss(s);
            EXPECT_FALSE(s.shown());
            EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1"}));
        }
        {  // failed: the recording is finished without a summary
            Scene s;
            s.move(MeetingFlowState::recoveryPrompt(interrupted("t-1")));
            s.press("recoveryRetry");
            s.move(summarizing("t-1"));
            s.move(MeetingFlowState::error(MeetingFlowError::summaryFailed));
            dismiss(s);
            EXPECT_FALSE(s.shown());
            EXPECT_EQ(s.flow->calls, (std::vector<std::string>{"retry t-1", "dismiss t-1"}));
        }
    }
}

TEST(RecoveryPromptPresentationTest, WithoutAFlowNothingIsPresented) {
    Scene s(std::shared_ptr<RecoveryPromptFlow>{});
    EXPECT_FALSE(s.shown());
    EXPECT_EQ(recoveryPromptPhase(std::nullopt, interrupted("t-1")), std::nullopt);
    EXPECT_EQ(
        recoveryPromptPhase(MeetingFlowState::error(MeetingFlowError::summaryFailed), std::nullopt),
        std::nullopt);
}

// The real coordinator behind its adapter: a marker found at launch asks, a retry summarises the
// recording and a completed summary withdraws the card; a dismissal finishes it without one.
TEST(RecoveryPromptPresentationTest, FollowsTheRealCoordinatorThroughItsAdapter) {
    namespace R = TembraCore::MeetingFlowReplay;
    using Marker = TembraCore::MidFlowMarker;
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "dismiss");
        R::Replay r;
        r.recovery->marker = Marker{"t-crashed", std::nullopt, Marker::Phase::stopping, "device-1"};
        r.summary->gate.close();
        const auto adapter = CoordinatorRecoveryPromptFlow::make(r.coordinator);
        Scene s(adapter);
        EXPECT_FALSE(s.shown());
        r.run([](TembraCore::MeetingFlowCoordinator& c) { return c.checkRecovery(); });
        EXPECT_EQ(s.title(), text("recovery.title"));
        EXPECT_NE(s.tree().findText(text("recovery.body.generic")), nullptr);

        if (retry) {
            s.press("recoveryRetry");
            r.runUntil([&] { return r.summary->gate.isWaiting(); });
            EXPECT_EQ(s.title(), text("recovery.working.title"));
            r.summary->gate.open();
            r.runUntil(
                [&] { return r.coordinator->flowState().is(MeetingFlowState::Kind::completed); });
            s.run();
            EXPECT_EQ(r.summary->calls, 1);
        } else {
            s.close();
            r.runUntil(
                [&] { return r.coordinator->flowState().is(MeetingFlowState::Kind::completed); });
            s.run();
            EXPECT_EQ(r.summary->calls, 0);
            EXPECT_FALSE(r.recovery->marker.has_value());
        }
        EXPECT_FALSE(s.shown());
    }
}

}  // namespace recovery_prompt_test
