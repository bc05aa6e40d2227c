#include "TembraCore/Retention/TrashRetentionJob.h"

#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

const TrashRetentionJob::Result TrashRetentionJob::Result::zero{};

TrashRetentionJob::TrashRetentionJob(RetentionSettings retention,
                                     std::shared_ptr<ActionItemRepository> actionItems,
                                     std::shared_ptr<NoteRepository> notes,
                                     std::filesystem::path attachmentsDirectory,
                                     std::shared_ptr<TranscriptionRepository> transcriptions)
    : retention_(std::move(retention)),
      actionItems_(std::move(actionItems)),
      notes_(std::move(notes)),
      attachmentsDirectory_(std::move(attachmentsDirectory)),
      transcriptions_(std::move(transcriptions)) {}

// Each purge below is its own write; a failed one (a row restored meanwhile, a database error)
// stays in the trash and is counted, never logged alone, and is retried at the next pass.

Async::Task<TrashRetentionJob::KindCounts> TrashRetentionJob::purgeRecordings(
    std::int64_t cutoffMs) {
    co_await enter();
    std::vector<std::string> ids;
    try {
        auto selection = transcriptions_->trashedRecordingIds(cutoffMs, batchLimit);
        ids = co_await std::move(selection);
    } catch (...) {
        log_.warn("trash retention pass skipped recordings — selection failed");
        co_return KindCounts{};
    }
    KindCounts counts;
    for (const auto& id : ids) {
        try {
            auto purge = transcriptions_->purgeRecordingAsync(id);
            co_await std::move(purge);
            ++counts.purged;
        } catch (...) {
            ++counts.failed;
        }
    }
    co_return counts;
}

Async::Task<TrashRetentionJob::KindCounts> TrashRetentionJob::purgeActionItems(
    std::int64_t cutoffMs) {
    co_await enter();
    std::vector<std::string> ids;
    try {
        auto selection = actionItems_->expiredUserDeletedIds(cutoffMs, batchLimit);
        ids = co_await std::move(selection);
    } catch (...) {
        log_.warn("trash retention pass skipped action items — selection failed");
        co_return KindCounts{};
    }
    KindCounts counts;
    for (const auto& id : ids) {
        try {
            auto purge = actionItems_->purgeAsync(id);
            co_await std::move(purge);
            ++counts.purged;
        } catch (...) {
            ++counts.failed;
        }
    }
    co_return counts;
}

Async::Task<TrashRetentionJob::KindCounts> TrashRetentionJob::purgeNotes(std::int64_t cutoffMs) {
    co_await enter();
    std::vector<std::string> ids;
    try {
        auto selection = notes_->expiredTrashedNoteIds(cutoffMs, batchLimit);
        ids = co_await std::move(selection);
    } catch (...) {
        log_.warn("trash retention pass skipped notes — selection failed");
        co_return KindCounts{};
    }
    KindCounts counts;
    for (const auto& id : ids) {
        try {
            auto purge = notes_->purgeNoteAsync(id, attachmentsDirectory_);
            co_await std::move(purge);
            ++counts.purged;
        } catch (...) {
            ++counts.failed;
        }
    }
    co_return counts;
}

Async::Task<TrashRetentionJob::Result> TrashRetentionJob::run(std::int64_t nowMs) {
    co_await enter();
    std::int64_t days = 0;
    try {
        days = retention_.trashRetentionDays();
    } catch (...) {
        log_.warn("trash retention pass skipped — window unreadable");
        co_return Result::zero;
    }
    if (days < 1) {
        log_.debug("trash retention pass: window off, no-op");
        co_return Result::zero;
    }
    const auto cutoffMs = nowMs - days * dayMs;

    const auto recordings = co_await purgeRecordings(cutoffMs);
    const auto items = co_await purgeActionItems(cutoffMs);
    const auto notes = co_await purgeNotes(cutoffMs);
    const Result result{items.purged, items.failed,      notes.purged,
                        notes.failed, recordings.purged, recordings.failed};
    if (result == Result::zero) {
        log_.debug("trash retention pass: 0 user-deleted rows past window (days=" +
                   std::to_string(days) + ")");
        co_return Result::zero;
    }
    log_.info("trash retention pass: purged " + std::to_string(result.purged) + ", failed " +
              std::to_string(result.failed) + ", notes purged " +
              std::to_string(result.notesPurged) + ", notes failed " +
              std::to_string(result.notesFailed) + ", recordings purged " +
              std::to_string(result.recordingsPurged) + ", recordings failed " +
              std::to_string(result.recordingsFailed) + " (days=" + std::to_string(days) + ")");
    co_return result;
}

}  // namespace TembraCore
