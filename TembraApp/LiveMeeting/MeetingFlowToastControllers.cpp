#include "TembraApp/LiveMeeting/MeetingFlowToastControllers.h"

namespace TembraApp {

void AutoStopToastController::show(AutoStopToastPresentation presentation) {
    SizeIdentity identity;
    identity.captureRegister = presentation.captureRegister;
    if (const auto* advisory = std::get_if<AutoStopToastKind::Advisory>(&presentation.kind.value))
        identity.kind = *advisory;
    else if (const auto* terminal =
                 std::get_if<AutoStopToastKind::Terminal>(&presentation.kind.value))
        identity.kind = terminal->reason;
    else
        identity.kind = std::get<AutoStopToastKind::Stopped>(presentation.kind.value);

    const bool terminal = presentation.kind.isTerminal();
    const bool stopped = presentation.kind.isStopped();
    presentation_ = std::move(presentation);
    MeetingNoticeStack::Surface surface;
    surface.priority =
        terminal ? MeetingNoticeStack::Priority::top : MeetingNoticeStack::Priority::standard;
    surface.hasLiveDeadline = terminal;
    surface.contentVersion = contentVersion_.advance(std::move(identity));
    if (stopped) {
        std::weak_ptr<AutoStopToastController> weak = weak_from_this();
        surface.onEscape = [weak] {
            const auto controller = weak.lock();
            if (!controller || !controller->presentation_)
                return;
            // The action may hide the card, and with it this presentation.
            const auto dismiss = controller->presentation_->onKeepRecording;
            if (dismiss)
                dismiss();
        };
    }
    stack_->show(noticeId, std::move(surface));
}

void AutoStopToastController::hide() {
    if (!presentation_)
        return;
    presentation_.reset();
    stack_->dismiss(noticeId);
}

void DetectionToastController::show(DetectionToastPresentation presentation) {
    SizeIdentity identity{presentation.kind, presentation.title, presentation.startMs,
                          presentation.endMs, presentation.isAllDay};
    const bool countdown =
        std::holds_alternative<DetectionToastKind::Countdown>(presentation.kind.value);
    if (countdown)
        identity.kind = DetectionToastKind{DetectionToastKind::Countdown{}};
    const bool handover =
        std::holds_alternative<DetectionToastKind::Handover>(presentation.kind.value);
    presentation_ = std::move(presentation);
    MeetingNoticeStack::Surface surface;
    surface.hasLiveDeadline = countdown;
    surface.contentVersion = contentVersion_.advance(std::move(identity));
    if (handover) {
        std::weak_ptr<DetectionToastController> weak = weak_from_this();
        surface.onEscape = [weak] {
            const auto controller = weak.lock();
            if (!controller || !controller->presentation_)
                return;
            const auto decline = controller->presentation_->onDecline;
            if (decline)
                decline();
        };
    }
    stack_->show(noticeId, std::move(surface));
}

void DetectionToastController::hide() {
    if (!presentation_)
        return;
    presentation_.reset();
    stack_->dismiss(noticeId);
}

}  // namespace TembraApp
