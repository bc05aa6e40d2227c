#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"

#include <chrono>

#include "TembraCore/MeetingFlow/RecoveryStores.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

Async::Task<ResolvedMeetingEvent> MeetingEventResolving::resolve(CalendarEventRef ref) {
    if (!ref.localId)
        throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
    co_return co_await resolveEventId(*ref.localId);
}

void DefaultMeetingsChangedNotifier::meetingsChanged() const {
    center_->post(std::string(MeetingNotificationName::meetingsChanged));
}

void DefaultMeetingNotifier::meetingCompleted(const TranscriptionId& transcriptionId) const {
    center_->post(
        std::string(MeetingNotificationName::navigateToSummary), nullptr,
        {{std::string(MeetingNotificationKey::transcriptionId), transcriptionId.rawValue}});
}

void LectureNotesNotifier::meetingCompleted(const TranscriptionId& transcriptionId) const {
    center_->post(
        std::string(MeetingNotificationName::navigateToLectureNotes), nullptr,
        {{std::string(MeetingNotificationKey::transcriptionId), transcriptionId.rawValue}});
}

void DefaultMeetingDeletionNotifier::meetingDeleted(const TranscriptionId& transcriptionId,
                                                    std::int64_t pendingCount) const {
    center_->post(std::string(MeetingNotificationName::meetingDeleted), nullptr,
                  {{std::string(MeetingNotificationKey::transcriptionId), transcriptionId.rawValue},
                   {std::string(MeetingNotificationKey::pendingCount), pendingCount}});
}

void DefaultMeetingDeletionNotifier::meetingRestored(const TranscriptionId& transcriptionId,
                                                     std::int64_t pendingCount) const {
    center_->post(std::string(MeetingNotificationName::meetingRestored), nullptr,
                  {{std::string(MeetingNotificationKey::transcriptionId), transcriptionId.rawValue},
                   {std::string(MeetingNotificationKey::pendingCount), pendingCount}});
}

Async::Task<ConsentDecision> NoOpConsentGate::decide(std::string, std::vector<PersonRef>) {
    co_return ConsentDecision::allow();
}

Async::Task<ConsentDecision> NoOpConsentGate::preview(std::string, std::vector<PersonRef>) {
    co_return ConsentDecision::allow();
}

Async::Task<void> InertMicAuthorizer::requestMicrophoneAccess() {
    co_return;
}

Async::Task<PreflightResult> InertPreflight::assemble(ResolvedMeetingEvent) {
    co_return PreflightResult{};
}

Async::Task<ResolvedMeetingEvent> InertEventResolver::resolveEventId(std::string eventId) {
    ResolvedMeetingEvent event;
    event.id = std::move(eventId);
    event.title = "Meeting";
    co_return event;
}

Async::Task<ResolvedMeetingEvent> InertEventResolver::resolveQuickRecord(
    std::optional<std::string> title) {
    ResolvedMeetingEvent event;
    event.id = "preview-virtual";
    event.title = title.value_or("Quick recording");
    co_return event;
}

Async::Task<TranscriptionId> InertSession::beginSession(RecordingContext, CaptureMode,
                                                        std::optional<CaptureDegradation>) {
    co_return TranscriptionId{"preview-transcription"};
}

Async::Task<std::optional<TranscriptionId>> InertSession::stopSession() {
    co_return TranscriptionId{"preview-transcription"};
}

Async::Task<void> InertSession::cancelSession() {
    co_return;
}

Async::Task<void> InertSession::detachSession() {
    co_return;
}

Async::Task<std::exception_ptr> InertSession::finalizeTranscriptOnly(TranscriptionId) {
    co_return nullptr;
}

Async::Task<void> InertSession::warmUpModel() {
    co_return;
}

Async::Task<void> InertSession::setCapturePaused(bool) {
    co_return;
}

Async::Task<void> InertSession::flushPending() {
    co_return;
}

Async::Channel<CaptureInterruptionEvent> InertSession::interruptions() {
    Async::Channel<CaptureInterruptionEvent> stream;
    stream.finish();
    return stream;
}

Async::Channel<SystemPauseSignal> InertSession::systemPauseSignals() {
    Async::Channel<SystemPauseSignal> stream;
    stream.finish();
    return stream;
}

Async::Task<SummaryOutcome> MockSummaryGenerating::generate(std::string transcriptionId) {
    {
        std::lock_guard guard(lock_);
        ++callCount_;
    }
    SummaryOutcome configured = outcome();
    if (std::holds_alternative<SummaryOutcome::Completed>(configured.value))
        co_return SummaryOutcome::completed(std::move(transcriptionId));
    co_return configured;
}

SummaryOutcome MockSummaryGenerating::outcome() const {
    std::lock_guard guard(lock_);
    return outcome_;
}

void MockSummaryGenerating::setOutcome(SummaryOutcome outcome) {
    std::lock_guard guard(lock_);
    outcome_ = std::move(outcome);
}

std::int64_t MockSummaryGenerating::callCount() const {
    std::lock_guard guard(lock_);
    return callCount_;
}

namespace PreviewMeetingDependencies {

MeetingFlowDependencies make() {
    MeetingFlowDependencies deps;
    deps.resolver = std::make_shared<InertEventResolver>();
    deps.preflight = std::make_shared<InertPreflight>();
    deps.consent = std::make_shared<NoOpConsentGate>();
    deps.session = std::make_shared<InertSession>();
    deps.recovery = std::make_shared<InMemoryRecoveryStore>();
    deps.summary = std::make_shared<MockSummaryGenerating>(SummaryOutcome::completed("t-1"));
    deps.notifier = std::make_shared<InertNotifier>();
    deps.micAuthorizer = std::make_shared<InertMicAuthorizer>();
    deps.participationRecorder = std::make_shared<InertParticipationRecorder>();
    deps.deviceId = "preview-device";
    deps.nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    deps.micAuthTimeout = std::chrono::seconds(10);
    deps.backgroundCapturePosture = BackgroundCapturePosture::endsWhenBackgrounded;
    deps.recordingLiveness = std::make_shared<DatabaseRecordingLivenessReporter>();
    deps.backgroundWork = std::make_shared<UnassertedBackgroundWork>();
    deps.sceneActivity = std::make_shared<DatabaseSceneActivityReader>();
    return deps;
}

}  // namespace PreviewMeetingDependencies

}  // namespace TembraCore
