#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/ConflictApplier.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/Sync/SyncTableRegistry.h"
#include "TembraCore/Sync/SyncVocabulary.h"

namespace TembraCore {

// The push half of cloud sync: one `drain()` sends the pending outbox rows as cloud records (and
// note attachment files as assets), table by table in registry order, and deletes what the server
// took. It never waits and never schedules a retry; the engine reads the outcome for that.
class SyncQueueDrainer : public Async::Actor {
  public:
    SyncQueueDrainer(std::shared_ptr<CloudKitDatabase> database,
                     std::shared_ptr<SyncQueueRepository> queue, SyncTableRegistry registry,
                     std::shared_ptr<ConflictApplying> conflictApplier,
                     std::shared_ptr<NoteAttachmentRepository> attachments,
                     std::filesystem::path attachmentsDirectory,
                     std::int64_t initialBatchSize = 200,  // records per save request
                     std::int64_t pageSize = 2000);        // outbox rows read at once

    // One pass over the outbox. A transport stop ends it and is reported in `stoppedBy`; account,
    // quota, database and foreign errors and cancellation are thrown.
    Async::Task<SyncDrainOutcome> drain();

    // The steps of a pass, on the actor.
    Async::Task<SyncDrainOutcome> drainPage(std::vector<SyncQueueEntry> page);
    Async::Task<SyncDrainOutcome> uploadAssets(std::vector<SyncQueueEntry> rows);
    Async::Task<SyncDrainOutcome> pushTable(std::vector<SyncQueueEntry> rows,
                                            const SyncTableBinding& binding);
    // The records of a chunk; rows without payload are left out. A payload the codec cannot read
    // is a permanent error, so the chunk spends an attempt instead of blocking the outbox.
    std::pair<std::vector<SyncRecord>, std::vector<SyncRecordID>> buildRecords(
        const std::vector<SyncQueueEntry>& chunk, const SyncTableBinding& binding) const;

  private:
    void deleteRows(const std::vector<SyncQueueEntry>& rows);
    // Why an asset row cannot be uploaded (logged, then the row is evicted); empty when it can.
    std::string assetRefusal(const SyncQueueEntry& row,
                             const std::optional<NoteAttachment>& attachment) const;

    std::shared_ptr<CloudKitDatabase> database_;
    std::shared_ptr<SyncQueueRepository> queue_;
    SyncTableRegistry registry_;
    std::shared_ptr<ConflictApplying> conflictApplier_;
    std::shared_ptr<NoteAttachmentRepository> attachments_;
    std::filesystem::path attachmentsDirectory_;
    std::int64_t initialBatchSize_;
    std::int64_t pageSize_;
    TembraLogger log_{"sync"};
};

// An attachment's file as the drainer and the seeder may read it: a plain file name inside the
// folder that names a regular file, not a symbolic link. Nothing otherwise, so a synced path
// never reaches another local file.
std::optional<std::filesystem::path> attachmentUploadFile(const std::filesystem::path& directory,
                                                          const std::string& relativePath);

}  // namespace TembraCore
