#include "TembraApp/LiveMeeting/EchoRiskHintSession.h"

#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"

namespace TembraApp {

namespace echo_risk_hint_detail {

Async::Task<void> kickoff(std::weak_ptr<EchoRiskHintSession> weak,
                          std::shared_ptr<TembraCore::AudioOutputRouteObserving> route,
                          std::function<void(EchoRiskHintSession&, std::optional<bool>)> apply,
                          std::function<void()> onChange) {
    const std::optional<bool> reading = co_await route->speakersActive();
    co_await Async::enterMainActor();
    const auto self = weak.lock();
    if (!self || !self->isActive())
        co_return;
    apply(*self, reading);
    co_await route->startObserving(std::move(onChange));
}

Async::Task<void> reread(std::weak_ptr<EchoRiskHintSession> weak,
                         std::shared_ptr<TembraCore::AudioOutputRouteObserving> route,
                         std::function<void(EchoRiskHintSession&, std::optional<bool>)> apply) {
    {
        const auto self = weak.lock();
        if (!self || !self->isActive())
            co_return;
    }
    const std::optional<bool> reading = co_await route->speakersActive();
    co_await Async::enterMainActor();
    const auto self = weak.lock();
    if (self && self->isActive())
        apply(*self, reading);
}

}  // namespace echo_risk_hint_detail

EchoRiskHintSession::EchoRiskHintSession(
    std::shared_ptr<TembraCore::AudioOutputRouteObserving> outputRoute)
    : outputRoute_(std::move(outputRoute)) {}

void EchoRiskHintSession::begin(TembraCore::CaptureMode mode,
                                std::weak_ptr<TembraDesignSystem::AudioSpineModel> spineModel) {
    if (!outputRoute_)
        return;
    shownThisSession_ = false;
    active_ = true;
    mode_ = mode;
    spineModel_ = std::move(spineModel);
    std::weak_ptr<EchoRiskHintSession> weak = weak_from_this();
    auto apply = [](EchoRiskHintSession& session, std::optional<bool> reading) {
        if (const auto spine = session.spineModel_.lock())
            session.apply(reading, *spine);
    };
    auto onChange = [weak] {
        if (const auto self = weak.lock())
            self->onRouteChanged();
    };
    kickoffTask_ =
        Async::spawn(Async::MainActor::executor(), [weak, route = outputRoute_, apply, onChange] {
            return echo_risk_hint_detail::kickoff(weak, route, apply, onChange);
        });
}

void EchoRiskHintSession::onRouteChanged() {
    std::weak_ptr<EchoRiskHintSession> weak = weak_from_this();
    auto apply = [](EchoRiskHintSession& session, std::optional<bool> reading) {
        if (const auto spine = session.spineModel_.lock())
            session.apply(reading, *spine);
    };
    Async::spawn(Async::MainActor::executor(), [weak, route = outputRoute_, apply] {
        return echo_risk_hint_detail::reread(weak, route, apply);
    });
}

void EchoRiskHintSession::apply(std::optional<bool> speakersActive,
                                TembraDesignSystem::AudioSpineModel& spine) {
    const bool atRisk = mode_ == TembraCore::CaptureMode::dualStream && speakersActive == true;
    if (!atRisk) {
        spine.echoRiskHint.set(false);
        return;
    }
    if (shownThisSession_ || dismissed_)
        return;
    shownThisSession_ = true;
    spine.echoRiskHint.set(true);
}

Async::Task<void> EchoRiskHintSession::end(
    std::shared_ptr<TembraDesignSystem::AudioSpineModel> spineModel) {
    active_ = false;
    if (kickoffTask_)
        kickoffTask_->cancel();
    kickoffTask_.reset();
    if (spineModel)
        spineModel->echoRiskHint.set(false);
    if (outputRoute_)
        co_await outputRoute_->stopObserving();
    co_await Async::enterMainActor();
}

void EchoRiskHintSession::dismiss(TembraDesignSystem::AudioSpineModel& spineModel) {
    dismissed_ = true;
    spineModel.echoRiskHint.set(false);
}

}  // namespace TembraApp
