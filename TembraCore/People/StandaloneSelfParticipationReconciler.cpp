#include "TembraCore/People/StandaloneSelfParticipationReconciler.h"

#include <utility>

#include "Platform/Async/Executor.h"

namespace TembraCore {

namespace standalone_self_detail {

constexpr std::string_view checkFailedLine =
    "standalone self-participation backfill failed for one row — skipping (continuing the sweep)";

ResolvedMeetingEvent eventOf(const Transcription& recording) {
    ResolvedMeetingEvent event;
    event.id = recording.id;
    event.title = recording.eventSnapshotTitle.value_or("Quick recording");
    event.sourceSub = recording.sourceSub;
    event.sourceEventId = recording.sourceEventId;
    event.icalUid = recording.icalUid;
    event.startsAtMs = recording.eventSnapshotStartMs;
    event.isAllDay = false;
    return event;
}

}  // namespace standalone_self_detail

StandaloneSelfParticipationReconciler::StandaloneSelfParticipationReconciler(
    std::shared_ptr<TranscriptionRepository> transcriptions,
    std::shared_ptr<PersonParticipationRepository> participations,
    MeetingParticipationRecorder recorder)
    : transcriptions_(std::move(transcriptions)),
      participations_(std::move(participations)),
      recorder_(std::make_shared<MeetingParticipationRecorder>(std::move(recorder))) {}

Async::Task<std::optional<bool>> StandaloneSelfParticipationReconciler::checkSelf(
    std::string transcriptionId) {
    std::optional<bool> answer;
    try {
        auto check = [transcriptionId](SQLite::Connection& db) {
            return PersonParticipationRepository::hasSelfParticipation(transcriptionId, db);
        };
        auto read = participations_->readAsync(std::move(check));
        const bool hasSelf = co_await std::move(read);
        answer = hasSelf;
    } catch (const std::exception&) {
        log_.error(standalone_self_detail::checkFailedLine);
    }
    co_await Async::resumeOn(Async::MainActor::executor());
    co_return answer;
}

Async::Task<std::int64_t> StandaloneSelfParticipationReconciler::reconcile() {
    co_await Async::resumeOn(Async::MainActor::executor());
    const auto recordings = co_await transcriptions_->standaloneRecordingsAsync();
    co_await Async::resumeOn(Async::MainActor::executor());
    if (recordings.empty())
        co_return 0;

    std::int64_t recorded = 0;
    for (const auto& recording : recordings) {
        const auto before = co_await checkSelf(recording.id);
        if (!before || *before)
            continue;
        auto event = standalone_self_detail::eventOf(recording);
        TranscriptionId transcriptionId{recording.id};
        co_await recorder_->recordParticipation(std::move(event), std::move(transcriptionId));
        co_await Async::resumeOn(Async::MainActor::executor());
        const auto after = co_await checkSelf(recording.id);
        if (after && *after)
            ++recorded;
    }
    log_.info("standalone self-participation backfill: recorded self on " +
              std::to_string(recorded) + " solo recording(s)");
    co_return recorded;
}

}  // namespace TembraCore
