#pragma once

// The application's side of three meeting-flow ports: events resolved from the account's local
// calendar mirror, and the capture capabilities and microphone request of the platform's
// permission provider.
//
// A quick recording's stand-alone calendar row is written only when its session begins, and
// removed again when that begin fails: `QuickRecordSession` wraps the session port for that, so
// failed starts (preflight, consent or capture) and their retries leave no orphan events behind.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TembraCore/Audio/CapturePermissionProviding.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {
class CalendarEventRepository;
}

namespace TembraApp {

class LiveMeetingEventResolver final : public TembraCore::MeetingEventResolving {
  public:
    // `events` must outlive the resolver. `selfSub` is the signed-in user's subject.
    LiveMeetingEventResolver(TembraCore::CalendarEventRepository& events,
                             std::optional<std::string> selfSub);

    Async::Task<TembraCore::ResolvedMeetingEvent> resolveEventId(std::string eventId) override;
    Async::Task<TembraCore::ResolvedMeetingEvent> resolve(
        TembraCore::CalendarEventRef ref) override;
    // The event of a recording started without one; its row is written when the session begins.
    Async::Task<TembraCore::ResolvedMeetingEvent> resolveQuickRecord(
        std::optional<std::string> title) override;

    static TembraCore::ResolvedMeetingEvent resolvedEvent(const TembraCore::CalendarEvent& row);

    // Writes the quick recording's row of `eventId` when one waits; false when none did.
    bool commitQuickRecord(const std::string& eventId);
    // Removes the row written for `eventId` by the last commit.
    void discardQuickRecord(const std::string& eventId);
    std::size_t pendingQuickRecordCount() const;

    const std::optional<std::string>& selfSub() const { return selfSub_; }

  private:
    TembraCore::ResolvedMeetingEvent fetchById(const std::string& id);

    TembraCore::CalendarEventRepository& events_;
    std::optional<std::string> selfSub_;
    TembraCore::TembraLogger log_{"meeting"};
    mutable std::mutex lock_;
    // Resolved quick recordings whose session has not begun yet, by event id. Bounded: a start
    // that never reaches its session leaves its entry until the bound pushes the oldest out.
    std::map<std::string, TembraCore::CalendarEvent> pendingQuickRecords_;
    static constexpr std::size_t maxPendingQuickRecords = 16;
};

// The session port with the quick recording's calendar row written just before capture begins and
// removed when the begin throws.
class QuickRecordSession final : public TembraCore::MeetingSessionControlling {
  public:
    QuickRecordSession(std::shared_ptr<TembraCore::MeetingSessionControlling> inner,
                       std::shared_ptr<LiveMeetingEventResolver> resolver);

    using MeetingSessionControlling::beginSession;
    Async::Task<TembraCore::TranscriptionId> beginSession(
        TembraCore::RecordingContext context, TembraCore::CaptureMode mode,
        std::optional<TembraCore::CaptureDegradation> baselineDegradation) override;
    Async::Task<std::optional<TembraCore::TranscriptionId>> stopSession() override;
    Async::Task<void> cancelSession() override;
    Async::Task<void> detachSession() override;
    Async::Task<std::exception_ptr> finalizeTranscriptOnly(
        TembraCore::TranscriptionId transcriptionId) override;
    Async::Task<void> warmUpModel() override;
    Async::Task<void> setCapturePaused(bool paused) override;
    Async::Task<void> flushPending() override;
    Async::Channel<TembraCore::CaptureInterruptionEvent> interruptions() override;
    Async::Channel<TembraCore::SystemPauseSignal> systemPauseSignals() override;

  private:
    std::shared_ptr<TembraCore::MeetingSessionControlling> inner_;
    std::shared_ptr<LiveMeetingEventResolver> resolver_;
};

class CapabilityReadingAdapter final : public TembraCore::MeetingCapabilityReading {
  public:
    explicit CapabilityReadingAdapter(
        std::shared_ptr<TembraCore::CapturePermissionProviding> permissions)
        : permissions_(std::move(permissions)) {}
    Async::Task<TembraCore::AudioCapabilityBundle> capabilities() override;

  private:
    std::shared_ptr<TembraCore::CapturePermissionProviding> permissions_;
};

class MicAuthorizationAdapter final : public TembraCore::MeetingMicAuthorizing {
  public:
    explicit MicAuthorizationAdapter(
        std::shared_ptr<TembraCore::CapturePermissionProviding> permissions)
        : permissions_(std::move(permissions)) {}
    Async::Task<void> requestMicrophoneAccess() override;

  private:
    std::shared_ptr<TembraCore::CapturePermissionProviding> permissions_;
};

}  // namespace TembraApp
