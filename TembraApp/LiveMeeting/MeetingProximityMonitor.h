#pragma once

// The meeting detector: looks at the calendar events around now and at the settled meeting-app
// signal, asks the auto-record rules what to do, and keeps at most one detection notice on screen:
// a prompt to record, a five-second countdown that starts the recording by itself, a hand-over
// offer while another meeting is being recorded, or the switching notice while it stops one and
// starts the next. Declined and refused meetings are snoozed until their window closes.
// Everything it reads or does goes through its dependencies. Main actor only; build it with
// std::make_shared, since its jobs and the notice actions hold it weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/LiveMeeting/MeetingFlowToastControllers.h"
#include "TembraApp/LiveMeeting/SystemWakeWatcher.h"
#include "TembraApp/Services/RecordEntryPoint.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/AutoRecordPolicy.h"
#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraApp {

class MeetingProximityMonitor : public std::enable_shared_from_this<MeetingProximityMonitor> {
  public:
    static constexpr std::int64_t quietPassMs = 60000;
    // The events read open ten minutes ago and reach 130 minutes on.
    static constexpr std::int64_t windowLeadMs = 600000;
    static constexpr double windowSeconds = 7800.0;
    // How long passes stay quiet after a start was asked for, while the recording comes up.
    static constexpr std::int64_t pendingStartGuardMs = 10000;
    static constexpr std::int64_t countdownRefreshMs = 100;
    // An event without an end is left alone this long after its start once it was recorded.
    static constexpr std::int64_t endlessEventSnoozeMs = 600000;

    struct Dependencies {
        // Events starting in the window: its length in seconds and its start in ms since 1970.
        std::function<Async::Task<std::vector<TembraCore::UpcomingEvent>>(double, std::int64_t)>
            upcomingEvents;
        std::function<Async::Task<TembraCore::MeetingDetectionPreferences>()> preferences;
        // The armed subset of the given event ids.
        std::function<Async::Task<std::set<std::string>>(std::vector<std::string>)> armedEventIds;
        std::function<bool()> isMeetingsModeEnabled;
        std::function<bool()> isRecording;
        std::function<bool()> isRecordStartSuppressed;
        std::function<std::optional<TembraCore::MeetingSignalCandidate>()> signalCandidate;
        // What the consent rules would decide for the event id; changes nothing.
        std::function<Async::Task<TembraCore::ConsentDecision>(std::string)> previewConsent;
        // False when the start was refused.
        std::function<Async::Task<bool>(TembraCore::AutoRecordSubject, RecordEntryPoint)>
            startRecording;
        std::function<std::optional<TembraCore::CalendarSourceKey>()> inFlightMeeting;
        std::function<std::optional<std::string>()> currentRecordingTitle;
        // Returns once the stop has run.
        std::function<Async::Task<void>()> stopRecording;
        // The subset of the given keys that already has a recorded meeting.
        std::function<Async::Task<std::set<TembraCore::CalendarSourceKey>>(
            std::vector<TembraCore::CalendarSourceKey>)>
            recordedMeetingKeys;
        // Shows the detection notice, or removes it when given nothing.
        std::function<void(std::optional<DetectionToastPresentation>)> present;
        std::function<void()> onCountdownOpened;
        std::function<std::int64_t()> now;  // wall clock, ms since 1970; any thread
        Async::Clock* clock = nullptr;  // paces passes and the ticker; null: the continuous clock
        // Starts the system's wake events; the handler runs on the main actor. Empty: logind.
        std::function<std::unique_ptr<SystemWakeSource>(std::function<void()>)> startWakeSource;
        // Where "tembra.calendarSyncCompleted" is posted; null: the process-wide centre.
        TembraCore::NotificationCenter* notifications = nullptr;
    };

    // The end and all-day flag of an event of the last read, for the prompt notice.
    struct EventClockFacts {
        std::optional<std::int64_t> endsAtMs;
        bool isAllDay = false;
    };

    explicit MeetingProximityMonitor(Dependencies dependencies);
    ~MeetingProximityMonitor();
    MeetingProximityMonitor(const MeetingProximityMonitor&) = delete;
    MeetingProximityMonitor& operator=(const MeetingProximityMonitor&) = delete;

    void start();
    void stop();
    // One pass; answers the delay in ms before the next. Another pass asked for while one is
    // suspended answers at once and one more pass runs after the current one.
    Async::Task<std::int64_t> evaluate();

    const TembraCore::MeetingDetectionSurface& surface() const { return surface_; }
    const TembraCore::MeetingDetectionSnoozeLedger& snoozes() const { return snoozes_; }
    const std::set<std::string>& attendedEventIds() const { return attendedEventIds_; }
    bool isStarted() const { return evaluateTask_.has_value(); }

  private:
    struct PendingStart {
        TembraCore::AutoRecordSubject subject;
        std::int64_t requestedAtMs = 0;
    };

    Async::Task<std::int64_t> pass(std::int64_t now, bool recording);
    void applyRecordingTransition(bool recording);
    void refreshInFlightEvent(const std::vector<TembraCore::UpcomingEvent>& events);
    Async::Task<TembraCore::AutoRecordPolicy::Input> policyInput(
        std::vector<TembraCore::UpcomingEvent> events, std::int64_t now,
        TembraCore::MeetingDetectionMode mode, bool recording);
    Async::Task<TembraCore::AutoRecordDecision> previewConsent(
        TembraCore::AutoRecordDecision decision);
    void applyDecision(const TembraCore::AutoRecordDecision& decision, std::int64_t now);
    void present(std::int64_t now);
    void startCountdown();
    void countdownElapsed();
    void acceptCandidate(const TembraCore::AutoRecordCandidate& candidate);
    void declineCandidate(const TembraCore::AutoRecordCandidate& candidate);
    void beginRecording(const TembraCore::AutoRecordCandidate& candidate,
                        RecordEntryPoint entryPoint);
    void acceptHandover(const TembraCore::AutoRecordCandidate& candidate);
    void declineHandover(const TembraCore::AutoRecordSubject& subject);
    void hide();
    void snoozeEventBeingLeft(const TembraCore::UpcomingEvent& event);
    void evaluateOnce();
    static void cancel(std::optional<Async::TaskHandle<void>>& task);

    Dependencies deps_;
    TembraCore::TembraLogger log_{"detection"};
    TembraCore::MeetingDetectionSurface surface_;
    TembraCore::MeetingDetectionSnoozeLedger snoozes_;
    std::map<std::string, EventClockFacts> eventClockFacts_;
    std::set<std::string> attendedEventIds_;
    std::set<std::string> declinedHandoverEventIds_;
    bool wasRecording_ = false;
    std::optional<Async::TaskHandle<void>> switchTask_;
    std::optional<std::string> handoverCurrentTitle_;
    std::optional<TembraCore::UpcomingEvent> inFlightUpcomingEvent_;
    std::optional<PendingStart> pendingStart_;
    std::optional<Async::TaskHandle<void>> evaluateTask_;
    std::optional<Async::TaskHandle<void>> countdownTask_;
    std::unique_ptr<SystemWakeSource> wakeSource_;
    std::optional<TembraCore::NotificationCenter::ObserverToken> syncObserver_;
    bool isEvaluating_ = false;
    bool needsReevaluate_ = false;
};

}  // namespace TembraApp
