#include "TembraApp/LiveMeeting/MeetingFlowToastControllers.h"

#include <gtest/gtest.h>

#include <map>

namespace TembraApp::meeting_flow_toast_controllers_test {

// Keeps what is on screen per notice id.
class RecordingStack final : public MeetingNoticeStack {
  public:
    void show(const std::string& noticeId, Surface surface) override {
        surfaces[noticeId] = std::move(surface);
        ++shows;
    }
    void dismiss(const std::string& noticeId) override {
        surfaces.erase(noticeId);
        ++dismissals;
    }
    std::map<std::string, Surface> surfaces;
    int shows = 0;
    int dismissals = 0;
};

AutoStopToastPresentation terminalCard(std::int64_t secondsRemaining,
                                       CaptureRegister captureRegister = CaptureRegister::meeting) {
    AutoStopToastPresentation presentation;
    presentation.kind = {AutoStopToastKind::Terminal{
        AutoStopToastReason{AutoStopToastReason::Silence{300}},
        AutoStopToastCountdown{secondsRemaining, (30.0 - secondsRemaining) / 30, 30}}};
    presentation.captureRegister = captureRegister;
    return presentation;
}

TEST(AutoStopToastController, CountdownRefreshesKeepTheVersionAndKindChangesMoveIt) {
    const auto stack = std::make_shared<RecordingStack>();
    const auto controller = std::make_shared<AutoStopToastController>(stack);
    controller->hide();
    EXPECT_EQ(stack->dismissals, 0);

    AutoStopToastPresentation advisory;
    advisory.kind = {AutoStopToastKind::Advisory{150}};
    controller->show(advisory);
    const auto first = stack->surfaces.at("auto-stop");
    EXPECT_EQ(first.priority, MeetingNoticeStack::Priority::standard);
    EXPECT_FALSE(first.hasLiveDeadline);

    controller->show(terminalCard(30));
    const auto terminal = stack->surfaces.at("auto-stop");
    EXPECT_EQ(terminal.contentVersion, first.contentVersion + 1);
    EXPECT_EQ(terminal.priority, MeetingNoticeStack::Priority::top);
    EXPECT_TRUE(terminal.hasLiveDeadline);
    EXPECT_FALSE(terminal.onEscape);
    for (std::int64_t left = 29; left > 0; --left)
        controller->show(terminalCard(left));
    EXPECT_EQ(stack->surfaces.at("auto-stop").contentVersion, terminal.contentVersion);
    controller->show(terminalCard(5, CaptureRegister::lecture));
    EXPECT_EQ(stack->surfaces.at("auto-stop").contentVersion, terminal.contentVersion + 1);

    // The stopped card after a hide: Escape withdraws it through its own action.
    controller->hide();
    EXPECT_FALSE(stack->surfaces.contains("auto-stop"));
    int dismissedByEscape = 0;
    AutoStopToastPresentation stopped;
    stopped.kind = {AutoStopToastKind::Stopped{"Standup"}};
    stopped.onKeepRecording = [&] {
        ++dismissedByEscape;
        controller->hide();
    };
    controller->show(stopped);
    const auto card = stack->surfaces.at("auto-stop");
    EXPECT_EQ(card.priority, MeetingNoticeStack::Priority::standard);
    ASSERT_TRUE(card.onEscape);
    card.onEscape();
    EXPECT_EQ(dismissedByEscape, 1);
    EXPECT_FALSE(controller->presentation());
}

TEST(DetectionToastController, HandoverEscapesToDeclineAndACountdownHasALiveDeadline) {
    const auto stack = std::make_shared<RecordingStack>();
    const auto controller = std::make_shared<DetectionToastController>(stack);
    DetectionToastPresentation countdown;
    countdown.kind = {DetectionToastKind::Countdown{10, 0.5}};
    countdown.title = "Standup";
    controller->show(countdown);
    const auto version = stack->surfaces.at("detection").contentVersion;
    EXPECT_TRUE(stack->surfaces.at("detection").hasLiveDeadline);
    EXPECT_FALSE(stack->surfaces.at("detection").onEscape);
    countdown.kind = {DetectionToastKind::Countdown{9, 0.55}};
    controller->show(countdown);
    EXPECT_EQ(stack->surfaces.at("detection").contentVersion, version);

    int declined = 0;
    DetectionToastPresentation handover;
    handover.kind = {DetectionToastKind::Handover{"Planning"}};
    handover.title = "Standup";
    handover.onDecline = [&] { ++declined; };
    controller->show(handover);
    EXPECT_EQ(stack->surfaces.at("detection").contentVersion, version + 1);
    EXPECT_FALSE(stack->surfaces.at("detection").hasLiveDeadline);
    stack->surfaces.at("detection").onEscape();
    EXPECT_EQ(declined, 1);
}

}  // namespace TembraApp::meeting_flow_toast_controllers_test
