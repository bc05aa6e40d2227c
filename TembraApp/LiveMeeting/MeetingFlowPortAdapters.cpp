#include "TembraApp/LiveMeeting/MeetingFlowPortAdapters.h"

#include <chrono>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/People/PersonExtractor.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"

namespace TembraApp {

namespace meeting_flow_port_adapters_detail {

std::string prefix(const std::string& text, std::size_t count) {
    return text.substr(0, std::min(count, text.size()));
}

std::string suffix(const std::string& text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

TembraCore::MeetingSessionStartError missed() {
    return TembraCore::MeetingSessionStartError(
        TembraCore::MeetingSessionStartError::Kind::sessionCreateFailed);
}

}  // namespace meeting_flow_port_adapters_detail

using namespace meeting_flow_port_adapters_detail;

LiveMeetingEventResolver::LiveMeetingEventResolver(TembraCore::CalendarEventRepository& events,
                                                   std::optional<std::string> selfSub)
    : events_(events), selfSub_(std::move(selfSub)) {}

TembraCore::ResolvedMeetingEvent LiveMeetingEventResolver::resolvedEvent(
    const TembraCore::CalendarEvent& row) {
    TembraCore::ResolvedMeetingEvent event;
    event.id = row.id;
    event.title = row.title.value_or("Untitled meeting");
    event.sourceSub = row.sourceSub;
    event.sourceEventId = row.sourceEventId;
    event.icalUid = row.icalUid;
    event.startsAtMs = row.startsAtMs;
    event.isAllDay = row.isAllDay;
    event.organizerEmail = row.organizerEmail;
    event.attendees = TembraCore::AttendeeProjection::attendees(row.attendeesJson);
    return event;
}

TembraCore::ResolvedMeetingEvent LiveMeetingEventResolver::fetchById(const std::string& id) {
    const auto row = events_.event(id);
    if (!row) {
        log_.error("resolve by id missed — no calendar_events row (id-prefix=" + prefix(id, 8) +
                   ")");
        throw missed();
    }
    return resolvedEvent(*row);
}

Async::Task<TembraCore::ResolvedMeetingEvent> LiveMeetingEventResolver::resolveEventId(
    std::string eventId) {
    co_return fetchById(eventId);
}

Async::Task<TembraCore::ResolvedMeetingEvent> LiveMeetingEventResolver::resolve(
    TembraCore::CalendarEventRef ref) {
    if (ref.sourceSub && ref.sourceEventId) {
        const auto row = events_.event(*ref.sourceSub, *ref.sourceEventId);
        if (row)
            co_return resolvedEvent(*row);
        std::int64_t count = -1;
        try {
            count = events_.countEvents(*ref.sourceSub);
        } catch (...) {
        }
        log_.error("findBySourceEvent missed — sub-suffix=" + suffix(*ref.sourceSub, 6) +
                   " seid-prefix=" + prefix(*ref.sourceEventId, 12) +
                   " mirrorRowsForSub=" + std::to_string(count));
        throw missed();
    }
    if (ref.localId)
        co_return fetchById(*ref.localId);
    log_.error("resolve ref missed — neither a source key nor a local id present");
    throw missed();
}

Async::Task<TembraCore::ResolvedMeetingEvent> LiveMeetingEventResolver::resolveQuickRecord(
    std::optional<std::string> title) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    TembraCore::CalendarEvent row(TembraCore::UUIDv7::make().text(),
                                  title.value_or("Quick recording"));
    row.isVirtual = true;
    row.startsAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    {
        std::lock_guard guard(lock_);
        if (pendingQuickRecords_.size() >= maxPendingQuickRecords)
            pendingQuickRecords_.erase(pendingQuickRecords_.begin());
        pendingQuickRecords_[row.id] = row;
    }
    co_return resolvedEvent(row);
}

bool LiveMeetingEventResolver::commitQuickRecord(const std::string& eventId) {
    std::optional<TembraCore::CalendarEvent> row;
    {
        std::lock_guard guard(lock_);
        const auto found = pendingQuickRecords_.find(eventId);
        if (found == pendingQuickRecords_.end())
            return false;
        row = found->second;
        pendingQuickRecords_.erase(found);
    }
    events_.insert(*row);
    return true;
}

void LiveMeetingEventResolver::discardQuickRecord(const std::string& eventId) {
    try {
        events_.deleteVirtualEvent(eventId);
    } catch (const std::exception&) {
        log_.error("quick recording row left behind after a failed start (event-prefix=" +
                   prefix(eventId, 8) + ")");
    }
}

std::size_t LiveMeetingEventResolver::pendingQuickRecordCount() const {
    std::lock_guard guard(lock_);
    return pendingQuickRecords_.size();
}

QuickRecordSession::QuickRecordSession(std::shared_ptr<TembraCore::MeetingSessionControlling> inner,
                                       std::shared_ptr<LiveMeetingEventResolver> resolver)
    : inner_(std::move(inner)), resolver_(std::move(resolver)) {}

Async::Task<TembraCore::TranscriptionId> QuickRecordSession::beginSession(
    TembraCore::RecordingContext context, TembraCore::CaptureMode mode,
    std::optional<TembraCore::CaptureDegradation> baselineDegradation) {
    const std::optional<std::string> eventId = context.calendarEventId;
    const bool committed = eventId && resolver_->commitQuickRecord(*eventId);
    std::exception_ptr failure;
    std::optional<TembraCore::TranscriptionId> began;
    try {
        began = co_await inner_->beginSession(std::move(context), mode, baselineDegradation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (committed)
            resolver_->discardQuickRecord(*eventId);
        std::rethrow_exception(failure);
    }
    co_return *began;
}

Async::Task<std::optional<TembraCore::TranscriptionId>> QuickRecordSession::stopSession() {
    co_return co_await inner_->stopSession();
}
Async::Task<void> QuickRecordSession::cancelSession() {
    co_await inner_->cancelSession();
}
Async::Task<void> QuickRecordSession::detachSession() {
    co_await inner_->detachSession();
}
Async::Task<std::exception_ptr> QuickRecordSession::finalizeTranscriptOnly(
    TembraCore::TranscriptionId transcriptionId) {
    co_return co_await inner_->finalizeTranscriptOnly(std::move(transcriptionId));
}
Async::Task<void> QuickRecordSession::warmUpModel() {
    co_await inner_->warmUpModel();
}
Async::Task<void> QuickRecordSession::setCapturePaused(bool paused) {
    co_await inner_->setCapturePaused(paused);
}
Async::Task<void> QuickRecordSession::flushPending() {
    co_await inner_->flushPending();
}
Async::Channel<TembraCore::CaptureInterruptionEvent> QuickRecordSession::interruptions() {
    return inner_->interruptions();
}
Async::Channel<TembraCore::SystemPauseSignal> QuickRecordSession::systemPauseSignals() {
    return inner_->systemPauseSignals();
}

Async::Task<TembraCore::AudioCapabilityBundle> CapabilityReadingAdapter::capabilities() {
    co_return co_await permissions_->capabilities();
}

Async::Task<void> MicAuthorizationAdapter::requestMicrophoneAccess() {
    co_await permissions_->requestMicrophonePermission();
}

}  // namespace TembraApp
