#include "TembraApp/LiveMeeting/AutoStopMonitor.h"

#include <algorithm>

#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

namespace TembraApp {

namespace auto_stop_monitor_detail {

using Duration = Async::Clock::Duration;

Async::Task<void> evaluationLoop(std::shared_ptr<AutoStopMonitor> monitor, Async::Clock* clock) {
    while (true) {
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        const std::int64_t delayMs = co_await monitor->evaluate();
        try {
            co_await Async::sleep(*clock, std::chrono::milliseconds(delayMs));
        } catch (const Async::CancellationError&) {
            co_return;
        }
        co_await Async::enterMainActor();
    }
}

Async::Task<void> delayed(std::weak_ptr<AutoStopMonitor> weak, Async::Clock* clock, Duration delay,
                          std::function<void(AutoStopMonitor&)> action) {
    try {
        co_await Async::sleep(*clock, delay);
    } catch (const Async::CancellationError&) {
        co_return;
    }
    co_await Async::enterMainActor();
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled)
        co_return;
    if (const auto monitor = weak.lock())
        action(*monitor);
}

const char* triggerLabel(const TembraCore::AutoStopTrigger& trigger) {
    return trigger.kind == TembraCore::AutoStopTrigger::Kind::dualSilence ? "dual-silence"
                                                                          : "app-quit";
}

}  // namespace auto_stop_monitor_detail

using namespace TembraCore;
using auto_stop_monitor_detail::triggerLabel;

AutoStopMonitor::AutoStopMonitor(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.clock)
        deps_.clock = &Async::ContinuousClock::shared();
}

AutoStopMonitor::~AutoStopMonitor() {
    for (auto* task : {&evaluateTask_, &countdownTask_, &retirementTask_, &confirmationTask_})
        cancel(*task);
}

void AutoStopMonitor::cancel(std::optional<Async::TaskHandle<void>>& task) {
    if (task)
        task->cancel();
    task.reset();
}

void AutoStopMonitor::start() {
    if (evaluateTask_)
        return;
    evaluateTask_ = Async::spawn(Async::MainActor::executor(),
                                 [self = shared_from_this(), clock = deps_.clock] {
                                     return auto_stop_monitor_detail::evaluationLoop(self, clock);
                                 });
}

void AutoStopMonitor::stop() {
    cancel(evaluateTask_);
    cancel(countdownTask_);
    cancel(retirementTask_);
    withdrawConfirmation();
    resetTracking();
    surface_ = AutoStopSurface::hidden();
    offerReason_.reset();
    deps_.present(std::nullopt);
}

Async::Task<std::int64_t> AutoStopMonitor::evaluate() {
    const auto self = shared_from_this();
    const std::int64_t now = deps_.now();
    const bool recording = deps_.isRecording();
    const auto snapshots = deps_.audioSnapshots();
    trackAssociation(recording, snapshots, now);
    if (!recording) {
        apply(AutoStopDecision::none(), std::nullopt, now);
        co_return idlePassMs;
    }
    const MeetingDetectionPreferences preferences = co_await deps_.preferences();
    co_await Async::enterMainActor();
    CaptureAudibilitySnapshot audibility = CaptureAudibilitySnapshot::empty();
    if (preferences.autoStopEnabled) {
        audibility = co_await deps_.audibility();
        co_await Async::enterMainActor();
    }
    AutoStopPolicy::Input input;
    input.now = now;
    input.isEnabled = preferences.autoStopEnabled;
    input.isRecording = true;
    input.isPaused = deps_.isPaused();
    input.associatedBundleId = association_.bundleId;
    input.appLastSeenAtMs = association_.lastSeenAtMs;
    input.activeBundleIds = AutoStopAssociationTracker::activeBundleIds(snapshots);
    input.audibility = audibility;
    input.vetoedAtMs = vetoedAtMs_;
    input.hasRequestedStop = hasRequestedStop_;
    input.advisoryRetiredAtMs = advisoryRetiredAtMs_;
    input.silenceWindow = preferences.autoStopSilenceWindow;
    const AutoStopDecision decision = AutoStopPolicy::decide(input);
    if (preferences.autoStopEnabled)
        trackSilenceStretch(AutoStopPolicy::silenceReading(input));
    std::optional<std::int64_t> reasonSeconds;
    if (decision.offer)
        reasonSeconds =
            AutoStopPolicy::silenceSeconds(decision.offer->trigger, decision.offer->stage, input);
    apply(decision, reasonSeconds, now);
    co_return recordingPassMs;
}

void AutoStopMonitor::trackAssociation(bool recording,
                                       const std::vector<AudioActivitySnapshot>& snapshots,
                                       std::int64_t now) {
    if (!recording) {
        if (wasRecording_) {
            resetTracking();
            wasRecording_ = false;
        }
        return;
    }
    const bool newRecording = !wasRecording_;
    if (newRecording) {
        association_ = AutoStopAssociationTracker();
        vetoedAtMs_.reset();
    }
    const auto event = association_.observe(snapshots, now);
    if (event == AutoStopAssociationTracker::Event::adopted)
        log_.info("detection: auto-stop watching the meeting app for this recording");
    else if (newRecording && !association_.bundleId)
        log_.info("detection: auto-stop sees no meeting app to watch yet");
    wasRecording_ = true;
}

void AutoStopMonitor::trackSilenceStretch(
    const std::optional<AutoStopPolicy::SilenceReading>& reading) {
    const bool running = reading && reading->shortestSilenceMs > 59'999;
    if (running != silenceStretchRunning_) {
        silenceStretchRunning_ = running;
        if (running)
            log_.debug("detection: auto-stop silence stretch running legs=" +
                       std::to_string(reading->liveLegCount));
        else if (lastSilenceMs_)
            log_.debug("detection: auto-stop silence reset after " +
                       std::to_string(*lastSilenceMs_ / 1000) + "s");
    }
    lastSilenceMs_ =
        reading ? std::optional<std::int64_t>(reading->shortestSilenceMs) : std::nullopt;
}

void AutoStopMonitor::resetTracking() {
    association_ = AutoStopAssociationTracker();
    silenceStretchRunning_ = false;
    hasRequestedStop_ = false;
    lastSilenceMs_.reset();
    vetoedAtMs_.reset();
    advisoryRetiredAtMs_.reset();
}

void AutoStopMonitor::apply(const AutoStopDecision& decision,
                            std::optional<std::int64_t> reasonSeconds, std::int64_t now) {
    const AutoStopSurface next = AutoStopSurfaceReducer::reduce(surface_, decision);
    const AutoStopSurfaceChange change = AutoStopSurfaceReducer::change(surface_, next);
    surface_ = next;
    if (change != AutoStopSurfaceChange::unchanged && surface_.offer) {
        const AutoStopTrigger& trigger = surface_.offer->trigger;
        if (trigger.kind == AutoStopTrigger::Kind::applicationQuit) {
            const auto entry = MeetingAppCatalog::entry(trigger.bundleId);
            offerReason_ = AutoStopToastReason{AutoStopToastReason::ApplicationQuit{
                entry ? std::optional<std::string>(entry->displayName) : std::nullopt}};
        } else if (reasonSeconds) {
            offerReason_ = AutoStopToastReason{AutoStopToastReason::Silence{*reasonSeconds}};
        } else {
            offerReason_.reset();
        }
        offerRegister_ = deps_.captureRegister();
    }
    switch (change) {
        case AutoStopSurfaceChange::advisoryOpened:
            cancel(countdownTask_);
            withdrawConfirmation();
            startRetirement();
            log_.info(std::string("detection: auto-stop advisory shown (") +
                      triggerLabel(surface_.offer->trigger) + ")");
            break;
        case AutoStopSurfaceChange::terminalOpened:
            cancel(retirementTask_);
            withdrawConfirmation();
            log_.info(std::string("detection: auto-stop offering to stop (") +
                      triggerLabel(surface_.offer->trigger) + ")");
            startCountdown();
            break;
        case AutoStopSurfaceChange::closed:
            offerReason_.reset();
            offerRegister_.reset();
            cancel(countdownTask_);
            cancel(retirementTask_);
            break;
        case AutoStopSurfaceChange::unchanged:
            break;
    }
    render(now);
}

std::optional<AutoStopToastKind> AutoStopMonitor::offerKind(std::int64_t now) const {
    if (!surface_.offer || !offerReason_)
        return std::nullopt;
    const AutoStopStage& stage = surface_.offer->stage;
    if (!stage.isTerminal()) {
        std::optional<std::int64_t> seconds;
        if (const auto* silence = std::get_if<AutoStopToastReason::Silence>(&offerReason_->value))
            seconds = silence->seconds;
        return AutoStopToastKind{AutoStopToastKind::Advisory{seconds}};
    }
    const std::int64_t remaining = stage.fireAtMs - now;
    AutoStopToastCountdown countdown;
    countdown.secondsRemaining = AutoStopCountdown::secondsRemaining(stage.fireAtMs, now);
    countdown.progress =
        std::clamp(static_cast<double>(AutoStopPolicy::Constants::terminalCountdownMs -
                                       std::max<std::int64_t>(remaining, 0)) /
                       AutoStopPolicy::Constants::terminalCountdownMs,
                   0.0, 1.0);
    countdown.windowSeconds = AutoStopPolicy::Constants::terminalCountdownMs / 1000;
    return AutoStopToastKind{AutoStopToastKind::Terminal{*offerReason_, countdown}};
}

void AutoStopMonitor::render(std::int64_t now) {
    const auto kind = offerRegister_ ? offerKind(now) : std::nullopt;
    if (kind) {
        std::weak_ptr<AutoStopMonitor> weak = weak_from_this();
        const auto run = [weak](void (AutoStopMonitor::*action)()) {
            return [weak, action] {
                if (const auto monitor = weak.lock())
                    ((*monitor).*action)();
            };
        };
        deps_.present(AutoStopToastPresentation{
            *kind, *offerRegister_, run(&AutoStopMonitor::veto), run(&AutoStopMonitor::confirmStop),
            run(&AutoStopMonitor::turnOff), [weak](bool engaged) {
                if (const auto monitor = weak.lock())
                    monitor->engagementChanged(engaged);
            }});
        return;
    }
    if (confirmation_) {
        presentConfirmation();
        return;
    }
    deps_.present(std::nullopt);
}

void AutoStopMonitor::presentConfirmation() {
    std::weak_ptr<AutoStopMonitor> weak = weak_from_this();
    deps_.present(AutoStopToastPresentation{confirmation_->kind, confirmation_->captureRegister,
                                            [weak] {
                                                if (const auto monitor = weak.lock())
                                                    monitor->withdrawConfirmation();
                                            },
                                            [weak] {
                                                if (const auto monitor = weak.lock())
                                                    monitor->openFromConfirmation();
                                            },
                                            [] {},
                                            [weak](bool engaged) {
                                                if (const auto monitor = weak.lock())
                                                    monitor->engagementChanged(engaged);
                                            }});
}

Async::TaskHandle<void> AutoStopMonitor::after(Async::Clock::Duration delay,
                                               std::function<void(AutoStopMonitor&)> action) {
    std::weak_ptr<AutoStopMonitor> weak = weak_from_this();
    return Async::spawn(Async::MainActor::executor(),
                        [weak, clock = deps_.clock, delay, action = std::move(action)] {
                            return auto_stop_monitor_detail::delayed(weak, clock, delay, action);
                        });
}

void AutoStopMonitor::startRetirement() {
    cancel(retirementTask_);
    retirementTask_ = after(deps_.advisoryDisplay, [](AutoStopMonitor& m) { m.retireAdvisory(); });
}

void AutoStopMonitor::retireAdvisory() {
    retirementTask_.reset();
    if (!surface_.offer || surface_.offer->stage.isTerminal())
        return;
    surface_ = AutoStopSurface::hidden();
    offerReason_.reset();
    offerRegister_.reset();
    advisoryRetiredAtMs_ = deps_.now();
    deps_.present(std::nullopt);
    log_.info("detection: auto-stop advisory retired — recording continues");
}

void AutoStopMonitor::startCountdown() {
    cancel(countdownTask_);
    std::weak_ptr<AutoStopMonitor> weak = weak_from_this();
    Async::Clock* clock = deps_.clock;
    countdownTask_ =
        Async::spawn(Async::MainActor::executor(), [weak, clock]() -> Async::Task<void> {
            while (true) {
                const bool cancelled = co_await Async::isCancelled();
                if (cancelled)
                    co_return;
                try {
                    co_await Async::sleep(*clock, std::chrono::milliseconds(countdownRefreshMs));
                } catch (const Async::CancellationError&) {
                    co_return;
                }
                co_await Async::enterMainActor();
                const bool cancelledAfter = co_await Async::isCancelled();
                if (cancelledAfter)
                    co_return;
                const auto monitor = weak.lock();
                if (!monitor)
                    co_return;
                const std::int64_t now = monitor->deps_.now();
                if (!monitor->surface_.offer || !monitor->surface_.offer->stage.isTerminal())
                    co_return;
                if (now < monitor->surface_.offer->stage.fireAtMs) {
                    monitor->render(now);
                    continue;
                }
                monitor->hasRequestedStop_ = true;
                monitor->log_.info("detection: auto-stop elapsed — stopping recording");
                monitor->countdownTask_.reset();
                monitor->performStop();
                co_return;
            }
        });
}

void AutoStopMonitor::veto() {
    vetoedAtMs_ = deps_.now();
    dismissOffer();
    log_.info("detection: auto-stop vetoed — recording continues");
}

void AutoStopMonitor::confirmStop() {
    hasRequestedStop_ = true;
    log_.info("detection: auto-stop confirmed by the user");
    performStop();
}

void AutoStopMonitor::turnOff() {
    dismissOffer();
    deps_.turnOffAutoStop();
    log_.info("detection: auto-stop turned off from the advisory card");
}

void AutoStopMonitor::dismissOffer() {
    surface_ = AutoStopSurface::hidden();
    offerReason_.reset();
    offerRegister_.reset();
    cancel(countdownTask_);
    cancel(retirementTask_);
    deps_.present(std::nullopt);
}

void AutoStopMonitor::performStop() {
    const CaptureRegister captureRegister =
        offerRegister_ ? *offerRegister_ : deps_.captureRegister();
    dismissOffer();
    confirmation_ = StoppedConfirmation{
        AutoStopToastKind{AutoStopToastKind::Stopped{deps_.currentRecordingTitle()}},
        captureRegister};
    presentConfirmation();
    startConfirmationTimer();
    std::weak_ptr<AutoStopMonitor> weak = weak_from_this();
    auto stopRecording = deps_.stopRecording;
    Async::spawn(Async::MainActor::executor(), [weak, stopRecording]() -> Async::Task<void> {
        co_await stopRecording();
        co_await Async::enterMainActor();
        const auto monitor = weak.lock();
        if (!monitor || !monitor->deps_.isRecording())
            co_return;
        monitor->withdrawConfirmation();
        monitor->log_.info(
            "detection: auto-stop confirmation withdrawn — the recording did not stop");
    });
}

void AutoStopMonitor::startConfirmationTimer() {
    cancel(confirmationTask_);
    confirmationTask_ =
        after(deps_.confirmationDisplay, [](AutoStopMonitor& m) { m.withdrawConfirmation(); });
}

void AutoStopMonitor::withdrawConfirmation() {
    cancel(confirmationTask_);
    if (!confirmation_)
        return;
    confirmation_.reset();
    deps_.present(std::nullopt);
}

void AutoStopMonitor::openFromConfirmation() {
    deps_.presentMainWindow();
    withdrawConfirmation();
}

void AutoStopMonitor::engagementChanged(bool engaged) {
    if (!surface_.offer) {
        if (!confirmation_)
            return;
        if (engaged)
            cancel(confirmationTask_);
        else
            startConfirmationTimer();
        return;
    }
    if (surface_.offer->stage.isTerminal())
        return;
    if (engaged)
        cancel(retirementTask_);
    else
        startRetirement();
}

}  // namespace TembraApp
