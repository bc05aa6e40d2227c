#include "TembraCore/MeetingFlow/MeetingEditor.h"

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace meeting_editor_detail {

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string prefix8(const std::string& id) {
    return id.substr(0, 8);
}

}  // namespace meeting_editor_detail

namespace MeetingDefaultTitle {

bool isDefault(const std::optional<std::string>& title) {
    if (!title)
        return true;
    const std::string text = meeting_editor_detail::trimmed(*title);
    return text.empty() || text == quickRecording || text == importedTranscript;
}

}  // namespace MeetingDefaultTitle

namespace meeting_editor_detail {

const char* describe(MeetingEditError::Kind kind) {
    switch (kind) {
        case MeetingEditError::Kind::emptyTitle:
            return "MeetingEditError.emptyTitle";
        case MeetingEditError::Kind::transcriptionNotFound:
            return "MeetingEditError.transcriptionNotFound";
        case MeetingEditError::Kind::eventNotFound:
            return "MeetingEditError.eventNotFound";
        case MeetingEditError::Kind::alreadyLinked:
            return "MeetingEditError.alreadyLinked";
        case MeetingEditError::Kind::notARealEvent:
            return "MeetingEditError.notARealEvent";
    }
    return "MeetingEditError";
}

// A read the editor makes itself fails as a database error.
template <class Read>
auto readOrThrow(Read read) {
    try {
        return read();
    } catch (const TembraDatabaseError&) {
        throw;
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

}  // namespace meeting_editor_detail

MeetingEditError::MeetingEditError(Kind kind)
    : std::runtime_error(meeting_editor_detail::describe(kind)), kind_(kind) {}

MeetingEditor::MeetingEditor(std::shared_ptr<TranscriptionRepository> transcriptions,
                             std::shared_ptr<ActionItemRepository> actionItems,
                             std::shared_ptr<CalendarEventRepository> events,
                             std::shared_ptr<MeetingEventResolving> resolver,
                             std::shared_ptr<MeetingParticipationRecording> participationRecorder,
                             std::shared_ptr<MeetingDeletionNotifying> deletionNotifier,
                             std::function<std::int64_t()> nowMs)
    : transcriptions_(std::move(transcriptions)),
      actionItems_(std::move(actionItems)),
      events_(std::move(events)),
      resolver_(std::move(resolver)),
      participationRecorder_(std::move(participationRecorder)),
      deletionNotifier_(std::move(deletionNotifier)),
      nowMs_(std::move(nowMs)),
      log_("meeting") {}

Async::Task<void> MeetingEditor::rename(std::string transcriptionId, std::string title) {
    const std::string newTitle = meeting_editor_detail::trimmed(title);
    if (newTitle.empty())
        throw MeetingEditError(MeetingEditError::Kind::emptyTitle);
    auto recording =
        meeting_editor_detail::readOrThrow([&] { return transcriptions_->fetch(transcriptionId); });
    if (!recording)
        throw MeetingEditError(MeetingEditError::Kind::transcriptionNotFound);
    recording->eventSnapshotTitle = newTitle;
    transcriptions_->insert(*recording);
    co_return;
}

Async::Task<void> MeetingEditor::attach(std::string transcriptionId, CalendarEventRef event) {
    auto recording =
        meeting_editor_detail::readOrThrow([&] { return transcriptions_->fetch(transcriptionId); });
    if (!recording)
        throw MeetingEditError(MeetingEditError::Kind::transcriptionNotFound);
    if (recording->sourceEventId)
        throw MeetingEditError(MeetingEditError::Kind::alreadyLinked);
    std::optional<ResolvedMeetingEvent> resolved;
    try {
        resolved = co_await resolver_->resolve(std::move(event));
    } catch (...) {
    }
    if (!resolved)
        throw MeetingEditError(MeetingEditError::Kind::eventNotFound);
    if (!resolved->sourceEventId)
        throw MeetingEditError(MeetingEditError::Kind::notARealEvent);

    const std::optional<std::string> previousLink = recording->calendarEventId;
    recording->sourceSub = resolved->sourceSub;
    recording->sourceEventId = resolved->sourceEventId;
    recording->icalUid = resolved->icalUid;
    recording->eventSnapshotStartMs = resolved->startsAtMs;
    recording->eventSnapshotOrganizerEmail = resolved->organizerEmail;
    recording->calendarEventId = resolved->id;
    if (MeetingDefaultTitle::isDefault(recording->eventSnapshotTitle))
        recording->eventSnapshotTitle = resolved->title;
    const Transcription saved = transcriptions_->insert(*recording);

    TranscriptionId savedId{saved.id};
    co_await participationRecorder_->recordParticipation(*resolved, std::move(savedId));
    removeOrphanedVirtualEvent(previousLink);
    log_.info("attached recording to event: transcription-prefix=" +
              meeting_editor_detail::prefix8(saved.id) +
              " event-prefix=" + meeting_editor_detail::prefix8(resolved->id));
}

void MeetingEditor::removeOrphanedVirtualEvent(const std::optional<std::string>& eventId) const {
    if (!eventId)
        return;
    try {
        if (events_->deleteVirtualEvent(*eventId))
            log_.info("removed orphaned virtual event row: event-prefix=" +
                      meeting_editor_detail::prefix8(*eventId));
    } catch (...) {
    }
}

std::int64_t MeetingEditor::pendingCountOrZero() const {
    try {
        return actionItems_->pendingCount();
    } catch (...) {
        return 0;
    }
}

Async::Task<void> MeetingEditor::deleteRecording(std::string transcriptionId, bool keepItems) {
    auto recording =
        meeting_editor_detail::readOrThrow([&] { return transcriptions_->fetch(transcriptionId); });
    // Nothing live to delete: running the cascade would announce a deletion that never happened.
    if (!recording)
        throw MeetingEditError(MeetingEditError::Kind::transcriptionNotFound);
    const std::optional<std::string> link = recording->calendarEventId;
    const MeetingDeleteCounts counts =
        co_await transcriptions_->deleteMeetingCascade(transcriptionId, keepItems);
    removeOrphanedVirtualEvent(link);
    const std::int64_t pending = pendingCountOrZero();
    deletionNotifier_->meetingDeleted(TranscriptionId{transcriptionId}, pending);
    log_.info("deleted recording: transcription-prefix=" +
              meeting_editor_detail::prefix8(transcriptionId) + " keepItems=" +
              (keepItems ? "true" : "false") + " segments=" + std::to_string(counts.segments) +
              " summaries=" + std::to_string(counts.summaries) +
              " items=" + std::to_string(counts.actionItems) +
              " participations=" + std::to_string(counts.participations) +
              " attributions=" + std::to_string(counts.speakerAttributions) +
              " recounted=" + std::to_string(counts.personsRecounted));
}

Async::Task<void> MeetingEditor::restoreRecording(std::string transcriptionId) {
    auto recording = meeting_editor_detail::readOrThrow(
        [&] { return transcriptions_->fetchIncludingDeleted(transcriptionId); });
    if (!recording)
        throw MeetingEditError(MeetingEditError::Kind::transcriptionNotFound);

    std::optional<std::string> relinkId;
    if (recording->deletedAt && !recording->sourceEventId && recording->calendarEventId) {
        const auto linked = meeting_editor_detail::readOrThrow(
            [&] { return events_->event(*recording->calendarEventId); });
        if (!linked) {
            const std::int64_t start =
                recording->startedAtMs.value_or(recording->eventSnapshotStartMs.value_or(nowMs_()));
            relinkId = events_->createVirtualEvent(recording->eventSnapshotTitle, start).id;
        }
    }

    MeetingRestoreCounts counts;
    try {
        counts = co_await transcriptions_->restoreMeetingCascade(transcriptionId, relinkId);
    } catch (...) {
        removeOrphanedVirtualEvent(relinkId);
        throw;
    }
    if (!counts.parent) {
        removeOrphanedVirtualEvent(relinkId);
        co_return;
    }
    const std::int64_t pending = pendingCountOrZero();
    deletionNotifier_->meetingRestored(TranscriptionId{transcriptionId}, pending);
    log_.info("restored recording: transcription-prefix=" +
              meeting_editor_detail::prefix8(transcriptionId) + " segments=" +
              std::to_string(counts.segments) + " summaries=" + std::to_string(counts.summaries) +
              " items=" + std::to_string(counts.actionItems) +
              " participations=" + std::to_string(counts.participations) +
              " attributions=" + std::to_string(counts.speakerAttributions) +
              " recounted=" + std::to_string(counts.personsRecounted) +
              " relinked=" + (relinkId ? "true" : "false"));
}

}  // namespace TembraCore
