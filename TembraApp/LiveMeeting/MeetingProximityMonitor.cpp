#include "TembraApp/LiveMeeting/MeetingProximityMonitor.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "TembraCore/MeetingFlow/MeetingAppSignals.h"
#include "TembraCore/People/PersonNotifying.h"

namespace TembraApp {

namespace meeting_proximity_monitor_detail {

using TembraCore::AutoRecordCandidate;
using TembraCore::AutoRecordSubject;

Async::Task<void> evaluationLoop(std::weak_ptr<MeetingProximityMonitor> weak, Async::Clock* clock) {
    while (true) {
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        std::int64_t delayMs = MeetingProximityMonitor::quietPassMs;
        {
            const auto monitor = weak.lock();
            if (!monitor)
                co_return;
            delayMs = co_await monitor->evaluate();
        }
        try {
            co_await Async::sleep(*clock, std::chrono::milliseconds(delayMs));
        } catch (const Async::CancellationError&) {
            co_return;
        }
        co_await Async::enterMainActor();
    }
}

RecordEntryPoint detectionEntryPoint(const AutoRecordSubject& subject) {
    return subject.kind == AutoRecordSubject::Kind::signal ? RecordEntryPoint::detectionSignal
                                                           : RecordEntryPoint::detectionCalendar;
}

bool isCalendar(const AutoRecordSubject& subject) {
    return subject.kind == AutoRecordSubject::Kind::calendar;
}

}  // namespace meeting_proximity_monitor_detail

using namespace TembraCore;
using namespace meeting_proximity_monitor_detail;

MeetingProximityMonitor::MeetingProximityMonitor(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    if (!deps_.clock)
        deps_.clock = &Async::ContinuousClock::shared();
    if (!deps_.notifications)
        deps_.notifications = &NotificationCenter::defaultCenter();
    if (!deps_.startWakeSource) {
        deps_.startWakeSource = [](std::function<void()> onWake) {
            return std::unique_ptr<SystemWakeSource>(SystemWakeWatcher::start(std::move(onWake)));
        };
    }
}

MeetingProximityMonitor::~MeetingProximityMonitor() {
    for (auto* task : {&evaluateTask_, &countdownTask_, &switchTask_})
        cancel(*task);
    if (syncObserver_)
        deps_.notifications->removeObserver(*syncObserver_);
}

void MeetingProximityMonitor::cancel(std::optional<Async::TaskHandle<void>>& task) {
    if (task)
        task->cancel();
    task.reset();
}

void MeetingProximityMonitor::start() {
    if (evaluateTask_)
        return;
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
    wakeSource_ = deps_.startWakeSource([weak] {
        if (const auto monitor = weak.lock())
            monitor->evaluateOnce();
    });
    syncObserver_ = deps_.notifications->addObserver(std::string(calendarSyncCompletedNotification),
                                                     nullptr, [weak](const Notification&) {
                                                         Async::MainActor::executor().post([weak] {
                                                             if (const auto monitor = weak.lock())
                                                                 monitor->evaluateOnce();
                                                         });
                                                     });
    evaluateTask_ = Async::spawn(Async::MainActor::executor(), [weak, clock = deps_.clock] {
        return evaluationLoop(weak, clock);
    });
}

void MeetingProximityMonitor::stop() {
    cancel(evaluateTask_);
    cancel(countdownTask_);
    cancel(switchTask_);
    if (wakeSource_)
        wakeSource_->cancel();
    wakeSource_.reset();
    if (syncObserver_)
        deps_.notifications->removeObserver(*syncObserver_);
    syncObserver_.reset();
    surface_ = MeetingDetectionSurface::hidden();
    deps_.present(std::nullopt);
}

void MeetingProximityMonitor::evaluateOnce() {
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
    Async::spawn(Async::MainActor::executor(), [weak]() -> Async::Task<void> {
        const auto monitor = weak.lock();
        if (monitor)
            co_await monitor->evaluate();
    });
}

Async::Task<std::int64_t> MeetingProximityMonitor::evaluate() {
    const auto self = shared_from_this();
    if (isEvaluating_) {
        needsReevaluate_ = true;
        co_return quietPassMs;
    }
    isEvaluating_ = true;
    const std::int64_t now = deps_.now();
    const bool recording = deps_.isRecording();
    applyRecordingTransition(recording);
    std::int64_t delayMs = quietPassMs;
    try {
        delayMs = co_await pass(now, recording);
    } catch (...) {
        // A dependency that fails must not leave detection stuck in a pass for good.
        log_.debug("detection: evaluation pass failed (non-fatal)");
    }
    co_await Async::enterMainActor();
    isEvaluating_ = false;
    if (needsReevaluate_) {
        needsReevaluate_ = false;
        evaluateOnce();
    }
    co_return delayMs;
}

Async::Task<std::int64_t> MeetingProximityMonitor::pass(std::int64_t now, bool recording) {
    const MeetingDetectionPreferences preferences = co_await deps_.preferences();
    co_await Async::enterMainActor();
    snoozes_.prune(now);
    if (preferences.mode == MeetingDetectionMode::off) {
        applyDecision(AutoRecordDecision::none(), now);
        co_return quietPassMs;
    }

    std::optional<std::vector<UpcomingEvent>> read;
    try {
        read = co_await deps_.upcomingEvents(windowSeconds, now - windowLeadMs);
    } catch (...) {
    }
    co_await Async::enterMainActor();
    if (!read) {
        log_.debug("detection: upcoming-events read failed (non-fatal)");
        co_return quietPassMs;
    }
    const std::vector<UpcomingEvent> events = std::move(*read);

    eventClockFacts_.clear();
    for (const UpcomingEvent& event : events)
        eventClockFacts_.emplace(event.id, EventClockFacts{event.endsAtMs, event.isAllDay});
    if (!attendedEventIds_.empty()) {
        std::erase_if(attendedEventIds_, [&events](const std::string& id) {
            return std::none_of(events.begin(), events.end(),
                                [&id](const UpcomingEvent& event) { return event.id == id; });
        });
    }
    refreshInFlightEvent(events);

    const AutoRecordPolicy::Input input =
        co_await policyInput(events, now, preferences.mode, recording);
    co_await Async::enterMainActor();
    AutoRecordDecision decision = AutoRecordPolicy::decide(input);
    if (pendingStart_) {
        if (!recording && now - pendingStart_->requestedAtMs <= pendingStartGuardMs)
            decision = AutoRecordDecision::none();
        else
            pendingStart_.reset();
    }
    const AutoRecordDecision consented = co_await previewConsent(std::move(decision));
    co_await Async::enterMainActor();
    applyDecision(consented, now);
    co_return MeetingDetectionCadence::intervalMs(
        MeetingDetectionCadence::nextStartOffsetMs(events, now));
}

void MeetingProximityMonitor::applyRecordingTransition(bool recording) {
    if (recording || !wasRecording_) {
        wasRecording_ = recording;
        return;
    }
    declinedHandoverEventIds_.clear();
    if (inFlightUpcomingEvent_) {
        snoozeEventBeingLeft(*inFlightUpcomingEvent_);
        inFlightUpcomingEvent_.reset();
    }
    wasRecording_ = false;
}

void MeetingProximityMonitor::snoozeEventBeingLeft(const UpcomingEvent& event) {
    const std::int64_t until = event.endsAtMs.value_or(event.startsAtMs + endlessEventSnoozeMs);
    snoozes_.snooze(AutoRecordSubject::calendar(event.id).snoozeKey(), until);
}

void MeetingProximityMonitor::refreshInFlightEvent(const std::vector<UpcomingEvent>& events) {
    const std::optional<CalendarSourceKey> key = deps_.inFlightMeeting();
    inFlightUpcomingEvent_.reset();
    if (!key)
        return;
    const auto match = std::find_if(events.begin(), events.end(), [&key](const auto& event) {
        return event.sourceKey && *event.sourceKey == *key;
    });
    if (match != events.end())
        inFlightUpcomingEvent_ = *match;
}

Async::Task<AutoRecordPolicy::Input> MeetingProximityMonitor::policyInput(
    std::vector<UpcomingEvent> events, std::int64_t now, MeetingDetectionMode mode,
    bool recording) {
    AutoRecordPolicy::Input input;
    input.now = now;
    input.mode = mode;
    input.isRecording = recording;
    input.isMeetingsModeEnabled = deps_.isMeetingsModeEnabled();
    input.isRecordStartSuppressed = deps_.isRecordStartSuppressed();
    std::vector<std::string> ids;
    ids.reserve(events.size());
    for (const UpcomingEvent& event : events)
        ids.push_back(event.id);
    input.armedEventIds = co_await deps_.armedEventIds(std::move(ids));
    co_await Async::enterMainActor();
    input.signal = deps_.signalCandidate();
    input.snoozes = snoozes_;
    input.inFlightMeeting = deps_.inFlightMeeting();
    input.attendedEventIds = attendedEventIds_;
    input.declinedHandoverEventIds = declinedHandoverEventIds_;
    std::vector<CalendarSourceKey> keys;
    for (const UpcomingEvent& event : events) {
        if (event.sourceKey)
            keys.push_back(*event.sourceKey);
    }
    input.recordedMeetingKeys = co_await deps_.recordedMeetingKeys(std::move(keys));
    co_await Async::enterMainActor();
    input.events = std::move(events);
    co_return input;
}

Async::Task<AutoRecordDecision> MeetingProximityMonitor::previewConsent(
    AutoRecordDecision decision) {
    if (decision.kind != AutoRecordDecision::Kind::countdown ||
        !isCalendar(decision.candidate.subject))
        co_return decision;
    const auto sameSubject = [&decision](const MeetingDetectionSurface& surface) {
        return surface.candidate.subject == decision.candidate.subject;
    };
    if (surface_.kind == MeetingDetectionSurface::Kind::countdown && sameSubject(surface_))
        co_return decision;
    const std::string eventId = decision.candidate.subject.value;
    const ConsentDecision consent = co_await deps_.previewConsent(eventId);
    co_await Async::enterMainActor();
    if (std::holds_alternative<ConsentDecision::Allow>(consent.value))
        co_return decision;
    const bool alreadyPrompted =
        surface_.kind == MeetingDetectionSurface::Kind::prompt && sameSubject(surface_);
    if (!alreadyPrompted)
        log_.info("detection: auto-start downgraded to prompt by consent");
    co_return AutoRecordDecision::prompt(decision.candidate);
}

void MeetingProximityMonitor::applyDecision(const AutoRecordDecision& decision, std::int64_t now) {
    const MeetingDetectionSurface old = surface_;
    const MeetingDetectionSurface next = MeetingDetectionSurfaceReducer::reduce(old, decision);
    if (const auto raised = MeetingDetectionSurfaceReducer::raise(old, next)) {
        log_.info("detection: surface raised kind=" + std::string(rawValue(*raised)));
        if (*raised == MeetingDetectionSurfaceRaise::handover &&
            next.kind == MeetingDetectionSurface::Kind::handover &&
            isCalendar(next.candidate.subject)) {
            attendedEventIds_.insert(next.candidate.subject.value);
            handoverCurrentTitle_ = deps_.currentRecordingTitle();
        }
    }
    surface_ = next;
    present(now);
    const bool wasCountdown = old.kind == MeetingDetectionSurface::Kind::countdown;
    if (next.kind == MeetingDetectionSurface::Kind::countdown) {
        if (wasCountdown)
            return;
        startCountdown();
        deps_.onCountdownOpened();
    } else if (wasCountdown) {
        cancel(countdownTask_);
    }
}

void MeetingProximityMonitor::present(std::int64_t now) {
    using Kind = MeetingDetectionSurface::Kind;
    if (surface_.kind == Kind::hidden) {
        deps_.present(std::nullopt);
        return;
    }
    const AutoRecordCandidate candidate = surface_.candidate;
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
    DetectionToastPresentation presentation;
    presentation.title = candidate.title;
    presentation.onRecord = [weak, candidate] {
        if (const auto monitor = weak.lock())
            monitor->acceptCandidate(candidate);
    };
    presentation.onDecline = [weak, candidate] {
        if (const auto monitor = weak.lock())
            monitor->declineCandidate(candidate);
    };
    switch (surface_.kind) {
        case Kind::prompt:
            if (isCalendar(candidate.subject)) {
                presentation.kind.value = DetectionToastKind::Prompt{};
                presentation.startMs = candidate.startsAtMs;
                const auto facts = eventClockFacts_.find(candidate.subject.value);
                if (facts != eventClockFacts_.end()) {
                    presentation.endMs = facts->second.endsAtMs;
                    presentation.isAllDay = facts->second.isAllDay;
                }
            } else {
                const auto entry = MeetingAppCatalog::entry(candidate.subject.value);
                presentation.kind.value =
                    DetectionToastKind::AppPrompt{entry ? entry->tier : MeetingAppTier::dedicated};
            }
            break;
        case Kind::countdown: {
            const std::int64_t remaining = surface_.fireAtMs - now;
            const std::int64_t padded = remaining + 999;
            const double window = AutoRecordPolicy::Constants::countdownMs;
            presentation.kind.value = DetectionToastKind::Countdown{
                padded < 0 ? 0 : padded / 1000,
                std::clamp(
                    (window - static_cast<double>(std::max<std::int64_t>(remaining, 0))) / window,
                    0.0, 1.0)};
            break;
        }
        case Kind::handover:
            presentation.kind.value = DetectionToastKind::Handover{handoverCurrentTitle_};
            presentation.onRecord = [weak, candidate] {
                if (const auto monitor = weak.lock())
                    monitor->acceptHandover(candidate);
            };
            presentation.onDecline = [weak, subject = candidate.subject] {
                if (const auto monitor = weak.lock())
                    monitor->declineHandover(subject);
            };
            break;
        case Kind::switching:
            presentation.kind.value = DetectionToastKind::Switching{handoverCurrentTitle_};
            presentation.onRecord = [] {};
            presentation.onDecline = [] {};
            break;
        case Kind::hidden:
            break;
    }
    deps_.present(std::move(presentation));
}

void MeetingProximityMonitor::startCountdown() {
    cancel(countdownTask_);
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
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
                if (!monitor || monitor->surface_.kind != MeetingDetectionSurface::Kind::countdown)
                    co_return;
                const std::int64_t now = monitor->deps_.now();
                if (now < monitor->surface_.fireAtMs) {
                    monitor->present(now);
                    continue;
                }
                monitor->countdownElapsed();
                co_return;
            }
        });
}

void MeetingProximityMonitor::countdownElapsed() {
    if (surface_.kind != MeetingDetectionSurface::Kind::countdown)
        return;
    const AutoRecordCandidate candidate = surface_.candidate;
    surface_ = MeetingDetectionSurface::hidden();
    cancel(countdownTask_);
    deps_.present(std::nullopt);
    log_.info("detection: countdown elapsed — starting recording");
    beginRecording(candidate, detectionEntryPoint(candidate.subject));
}

void MeetingProximityMonitor::hide() {
    surface_ = MeetingDetectionSurface::hidden();
    cancel(countdownTask_);
    deps_.present(std::nullopt);
}

void MeetingProximityMonitor::acceptCandidate(const AutoRecordCandidate& candidate) {
    hide();
    beginRecording(candidate, detectionEntryPoint(candidate.subject));
}

void MeetingProximityMonitor::declineCandidate(const AutoRecordCandidate& candidate) {
    snoozes_.snooze(candidate.subject.snoozeKey(), candidate.snoozeUntilMs);
    hide();
    log_.info("detection: candidate declined — quiet until its window closes");
}

void MeetingProximityMonitor::beginRecording(const AutoRecordCandidate& candidate,
                                             RecordEntryPoint entryPoint) {
    pendingStart_ = PendingStart{candidate.subject, deps_.now()};
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
    auto startRecording = deps_.startRecording;
    Async::spawn(Async::MainActor::executor(),
                 [weak, startRecording, candidate, entryPoint]() -> Async::Task<void> {
                     const AutoRecordSubject subject = candidate.subject;
                     const bool started = co_await startRecording(subject, entryPoint);
                     co_await Async::enterMainActor();
                     const bool cancelled = co_await Async::isCancelled();
                     if (started || cancelled)
                         co_return;
                     const auto monitor = weak.lock();
                     if (!monitor)
                         co_return;
                     monitor->pendingStart_.reset();
                     monitor->snoozes_.snooze(subject.snoozeKey(), candidate.snoozeUntilMs);
                     monitor->log_.info(
                         "detection: start refused at the gate — quiet until its window closes");
                 });
}

void MeetingProximityMonitor::acceptHandover(const AutoRecordCandidate& candidate) {
    if (surface_.kind != MeetingDetectionSurface::Kind::handover ||
        !(surface_.candidate.subject == candidate.subject))
        return;
    if (inFlightUpcomingEvent_)
        snoozeEventBeingLeft(*inFlightUpcomingEvent_);
    surface_ = MeetingDetectionSurface::switching(candidate);
    present(deps_.now());
    log_.info("detection: handover switching");
    cancel(switchTask_);
    std::weak_ptr<MeetingProximityMonitor> weak = weak_from_this();
    auto stopRecording = deps_.stopRecording;
    switchTask_ = Async::spawn(
        Async::MainActor::executor(), [weak, stopRecording, candidate]() -> Async::Task<void> {
            co_await stopRecording();
            co_await Async::enterMainActor();
            const bool cancelled = co_await Async::isCancelled();
            if (cancelled)
                co_return;
            const auto monitor = weak.lock();
            if (!monitor || !(monitor->surface_ == MeetingDetectionSurface::switching(candidate)))
                co_return;
            monitor->surface_ = MeetingDetectionSurface::hidden();
            monitor->handoverCurrentTitle_.reset();
            monitor->deps_.present(std::nullopt);
            if (monitor->deps_.isRecording()) {
                monitor->log_.info(
                    "detection: handover switch aborted — the recording did not stop");
                co_return;
            }
            monitor->beginRecording(candidate, RecordEntryPoint::detectionHandover);
        });
}

void MeetingProximityMonitor::declineHandover(const AutoRecordSubject& subject) {
    if (surface_.kind != MeetingDetectionSurface::Kind::handover ||
        !(surface_.candidate.subject == subject))
        return;
    if (isCalendar(subject))
        declinedHandoverEventIds_.insert(subject.value);
    surface_ = MeetingDetectionSurface::hidden();
    handoverCurrentTitle_.reset();
    deps_.present(std::nullopt);
    log_.info("detection: handover declined for this recording");
}

}  // namespace TembraApp
