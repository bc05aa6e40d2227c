#pragma once

// The ports the meeting flow reaches everything through, their notifiers and their inert
// implementations, gathered in `MeetingFlowDependencies`.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Database/DatabaseSuspension.h"
#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraCore/MeetingFlow/MeetingParticipationRecording.h"
#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

class NotificationCenter;

// The capture and live transcription of one recording.
class MeetingSessionControlling {
  public:
    virtual ~MeetingSessionControlling() = default;

    // Throws MeetingSessionStartError.
    Async::Task<TranscriptionId> beginSession(RecordingContext context, CaptureMode mode) {
        return beginSession(std::move(context), mode, std::nullopt);
    }
    // Opens capture, creates the recording row and starts live transcription; a given degradation
    // is shown from the first moment. Throws MeetingSessionStartError.
    virtual Async::Task<TranscriptionId> beginSession(
        RecordingContext context, CaptureMode mode,
        std::optional<CaptureDegradation> baselineDegradation) = 0;
    // Stops, drains and finalizes; nothing when no session was running.
    virtual Async::Task<std::optional<TranscriptionId>> stopSession() = 0;
    // Abandons the running session: the recording is discarded.
    virtual Async::Task<void> cancelSession() = 0;
    // Lets go without finalizing: the row stays in its recording state for crash recovery.
    virtual Async::Task<void> detachSession() = 0;
    // Closes a recording as transcript only; answers the failure instead of throwing.
    virtual Async::Task<std::exception_ptr> finalizeTranscriptOnly(
        TranscriptionId transcriptionId) = 0;
    virtual Async::Task<void> warmUpModel() = 0;
    virtual Async::Task<void> setCapturePaused(bool paused) = 0;
    virtual Async::Task<void> flushPending() = 0;
    // Handed out once per session; a finished empty stream otherwise.
    virtual Async::Channel<CaptureInterruptionEvent> interruptions() = 0;
    virtual Async::Channel<SystemPauseSignal> systemPauseSignals() = 0;
};

// The calendar side of a start.
class MeetingEventResolving {
  public:
    virtual ~MeetingEventResolving() = default;
    virtual Async::Task<ResolvedMeetingEvent> resolveEventId(std::string eventId) = 0;
    // By default the reference's local id decides; without one, `sessionCreateFailed`.
    virtual Async::Task<ResolvedMeetingEvent> resolve(CalendarEventRef ref);
    // Creates the stand-alone event of a recording started without one.
    virtual Async::Task<ResolvedMeetingEvent> resolveQuickRecord(
        std::optional<std::string> title) = 0;
};

// The recording-consent decision. Never throws.
class ConsentGate {
  public:
    virtual ~ConsentGate() = default;
    // Binding: audited, and an `ask` is remembered as the pending question.
    virtual Async::Task<ConsentDecision> decide(std::string eventId,
                                                std::vector<PersonRef> attendees) = 0;
    // The same decision without audit and without remembering anything.
    virtual Async::Task<ConsentDecision> preview(std::string eventId,
                                                 std::vector<PersonRef> attendees) = 0;
};

class PreflightAssembling {
  public:
    virtual ~PreflightAssembling() = default;
    virtual Async::Task<PreflightResult> assemble(ResolvedMeetingEvent event) = 0;
};

// The crash-recovery marker. Never throws: failures are logged by the store, a failed load reads
// as no marker.
class RecoveryStoring {
  public:
    virtual ~RecoveryStoring() = default;
    virtual Async::Task<void> save(MidFlowMarker marker) = 0;
    virtual Async::Task<void> clear() = 0;
    virtual Async::Task<std::optional<MidFlowMarker>> load() = 0;
};

// Asks the platform for microphone access; completes once it answered. The answer is read by
// the preflight, not here.
class MeetingMicAuthorizing {
  public:
    virtual ~MeetingMicAuthorizing() = default;
    virtual Async::Task<void> requestMicrophoneAccess() = 0;
};

class MeetingCapabilityReading {
  public:
    virtual ~MeetingCapabilityReading() = default;
    virtual Async::Task<AudioCapabilityBundle> capabilities() = 0;
};

class SummaryAvailabilityReading {
  public:
    virtual ~SummaryAvailabilityReading() = default;
    virtual Async::Task<bool> isSummaryAvailable() = 0;
};

class MeetingNotifying {
  public:
    virtual ~MeetingNotifying() = default;
    virtual void meetingCompleted(const TranscriptionId& transcriptionId) const = 0;
};

class MeetingsChangedNotifying {
  public:
    virtual ~MeetingsChangedNotifying() = default;
    virtual void meetingsChanged() const = 0;
};

class MeetingDeletionNotifying {
  public:
    virtual ~MeetingDeletionNotifying() = default;
    // `pendingCount`: action items waiting for review afterwards.
    virtual void meetingDeleted(const TranscriptionId& transcriptionId,
                                std::int64_t pendingCount) const = 0;
    virtual void meetingRestored(const TranscriptionId& transcriptionId,
                                 std::int64_t pendingCount) const = 0;
};

namespace MeetingNotificationKey {
inline constexpr std::string_view transcriptionId = "transcriptionId";
inline constexpr std::string_view pendingCount = "pendingCount";
}  // namespace MeetingNotificationKey

namespace MeetingNotificationName {
inline constexpr std::string_view navigateToSummary = "tembra.navigateToSummary";
inline constexpr std::string_view navigateToLectureNotes = "tembra.navigateToLectureNotes";
inline constexpr std::string_view meetingDeleted = "tembra.meetingDeleted";
inline constexpr std::string_view meetingRestored = "tembra.meetingRestored";
inline constexpr std::string_view meetingsChanged = "tembra.meetingsChanged";
}  // namespace MeetingNotificationName

// The notifiers post synchronously, with no sender; the centre must outlive them.
class DefaultMeetingsChangedNotifier final : public MeetingsChangedNotifying {
  public:
    explicit DefaultMeetingsChangedNotifier(NotificationCenter& center) : center_(&center) {}
    void meetingsChanged() const override;

  private:
    NotificationCenter* center_;
};

class DefaultMeetingNotifier final : public MeetingNotifying {
  public:
    explicit DefaultMeetingNotifier(NotificationCenter& center) : center_(&center) {}
    void meetingCompleted(const TranscriptionId& transcriptionId) const override;

  private:
    NotificationCenter* center_;
};

class LectureNotesNotifier final : public MeetingNotifying {
  public:
    explicit LectureNotesNotifier(NotificationCenter& center) : center_(&center) {}
    void meetingCompleted(const TranscriptionId& transcriptionId) const override;

  private:
    NotificationCenter* center_;
};

class DefaultMeetingDeletionNotifier final : public MeetingDeletionNotifying {
  public:
    explicit DefaultMeetingDeletionNotifier(NotificationCenter& center) : center_(&center) {}
    void meetingDeleted(const TranscriptionId& transcriptionId,
                        std::int64_t pendingCount) const override;
    void meetingRestored(const TranscriptionId& transcriptionId,
                         std::int64_t pendingCount) const override;

  private:
    NotificationCenter* center_;
};

// Always allows.
class NoOpConsentGate final : public ConsentGate {
  public:
    Async::Task<ConsentDecision> decide(std::string, std::vector<PersonRef>) override;
    Async::Task<ConsentDecision> preview(std::string, std::vector<PersonRef>) override;
};

class InertMicAuthorizer final : public MeetingMicAuthorizing {
  public:
    Async::Task<void> requestMicrophoneAccess() override;
};

class InertNotifier final : public MeetingNotifying {
  public:
    void meetingCompleted(const TranscriptionId&) const override {}
};

// No blocking failure, no warning, microphone only.
class InertPreflight final : public PreflightAssembling {
  public:
    Async::Task<PreflightResult> assemble(ResolvedMeetingEvent) override;
};

// Events without a calendar behind them: an event with the asked id and the title "Meeting", and
// quick recordings under "preview-virtual".
class InertEventResolver final : public MeetingEventResolving {
  public:
    Async::Task<ResolvedMeetingEvent> resolveEventId(std::string eventId) override;
    Async::Task<ResolvedMeetingEvent> resolveQuickRecord(std::optional<std::string> title) override;
};

// Every begin and stop answers "preview-transcription"; nothing is captured.
class InertSession final : public MeetingSessionControlling {
  public:
    using MeetingSessionControlling::beginSession;
    Async::Task<TranscriptionId> beginSession(RecordingContext, CaptureMode,
                                              std::optional<CaptureDegradation>) override;
    Async::Task<std::optional<TranscriptionId>> stopSession() override;
    Async::Task<void> cancelSession() override;
    Async::Task<void> detachSession() override;
    Async::Task<std::exception_ptr> finalizeTranscriptOnly(TranscriptionId) override;
    Async::Task<void> warmUpModel() override;
    Async::Task<void> setCapturePaused(bool) override;
    Async::Task<void> flushPending() override;
    Async::Channel<CaptureInterruptionEvent> interruptions() override;
    Async::Channel<SystemPauseSignal> systemPauseSignals() override;
};

// A scripted summary generator, safe to share between threads. A `completed` outcome answers the
// id asked for, whatever id it was configured with.
class MockSummaryGenerating final : public SummaryGenerating {
  public:
    explicit MockSummaryGenerating(SummaryOutcome outcome) : outcome_(std::move(outcome)) {}

    Async::Task<SummaryOutcome> generate(std::string transcriptionId) override;

    SummaryOutcome outcome() const;
    void setOutcome(SummaryOutcome outcome);
    std::int64_t callCount() const;

  private:
    mutable std::mutex lock_;
    SummaryOutcome outcome_;
    std::int64_t callCount_ = 0;
};

// Why starts are refused for now (onboarding, say); an empty set refuses nothing.
class RecordStartSuppressing {
  public:
    virtual ~RecordStartSuppressing() = default;
    virtual std::set<std::string> reasons() const = 0;
};

// Everything the flow coordinator reaches. The objects behind the pointers are shared with the
// composition; the clock must outlive every coordinator built on these dependencies.
struct MeetingFlowDependencies {
    std::shared_ptr<MeetingEventResolving> resolver;
    std::shared_ptr<PreflightAssembling> preflight;
    std::shared_ptr<ConsentGate> consent;
    std::shared_ptr<MeetingSessionControlling> session;
    std::shared_ptr<RecoveryStoring> recovery;
    std::shared_ptr<SummaryGenerating> summary;
    std::shared_ptr<MeetingNotifying> notifier;
    std::shared_ptr<MeetingMicAuthorizing> micAuthorizer;
    std::shared_ptr<MeetingParticipationRecording> participationRecorder;
    std::string deviceId;
    std::function<std::int64_t()> nowMs;  // wall clock, ms since 1970 UTC
    Async::Clock::Duration micAuthTimeout = std::chrono::seconds(10);
    Async::Clock* micAuthClock = nullptr;                            // null: the continuous clock
    std::shared_ptr<RecordStartSuppressing> recordStartSuppression;  // null: never suppressed
    BackgroundCapturePosture backgroundCapturePosture =
        BackgroundCapturePosture::endsWhenBackgrounded;
    std::shared_ptr<RecordingLivenessReporting> recordingLiveness;
    std::shared_ptr<BackgroundWorkAsserting> backgroundWork;
    std::shared_ptr<SceneActivityReading> sceneActivity;
};

// Dependencies for previews: nothing touches a device, the network or a store.
namespace PreviewMeetingDependencies {
MeetingFlowDependencies make();
}

}  // namespace TembraCore
