#include "TembraCore/Sync/SyncSeeder.h"

#include <utility>
#include <vector>

#include "TembraCore/Sync/AttachmentByteStatusStore.h"
#include "TembraCore/Sync/SyncQueueDrainer.h"

namespace TembraCore {

SyncSeeder::SyncSeeder(SyncTableRegistry registry, std::shared_ptr<SyncQueueRepository> queue,
                       std::shared_ptr<SyncZoneStateRepository> zoneState,
                       std::shared_ptr<NoteAttachmentRepository> attachments,
                       std::filesystem::path attachmentsDirectory,
                       std::function<std::int64_t()> now)
    : registry_(std::move(registry)),
      queue_(std::move(queue)),
      zoneState_(std::move(zoneState)),
      attachments_(std::move(attachments)),
      attachmentsDirectory_(std::move(attachmentsDirectory)),
      now_(std::move(now)) {}

Async::Task<std::int64_t> SyncSeeder::seed(std::set<std::string> zoneRecordNames,
                                           std::string lineage) {
    const auto pendingRowIds = queue_->queuedRowIds();
    std::int64_t total = 0;
    for (const auto& table : registry_.orderedTableNames()) {
        const auto* binding = registry_.binding(table);
        if (binding == nullptr)
            continue;
        std::optional<std::string> afterId;
        bool full = true;
        while (full) {
            if (afterId)
                co_await Async::checkCancellation();
            std::optional<std::string> lastId;
            const auto page = binding->enumerateAll(afterId, pageSize);
            full = static_cast<std::int64_t>(page.size()) >= pageSize;
            if (!page.empty())
                lastId = page.back().id;
            std::vector<SyncSeedEnqueueRow> batch;
            for (const auto& row : page) {
                if (zoneRecordNames.contains(row.id) && !pendingRowIds.contains(row.id))
                    continue;
                batch.push_back({binding->tableName, row.id,
                                 row.isTombstone ? MutationOp::softDelete : MutationOp::update,
                                 row.payloadJSON});
            }
            if (!batch.empty())
                queue_->enqueueSeedRows(batch);
            total += static_cast<std::int64_t>(batch.size());
            afterId = lastId;
        }
    }

    std::optional<std::string> afterId;
    bool full = true;
    while (full) {
        if (afterId)
            co_await Async::checkCancellation();
        const auto page = attachments_->page(afterId, pageSize);
        full = static_cast<std::int64_t>(page.size()) >= pageSize;
        std::vector<SyncSeedEnqueueRow> batch;
        for (const auto& attachment : page) {
            if (attachment.deletedAt)
                continue;
            if (!isPlainAttachmentFileName(attachment.relativePath)) {
                log_.error("seed skipped attachment " + attachment.id +
                           ": relative_path is not a plain file name in the attachments folder");
                continue;
            }
            if (!attachmentUploadFile(attachmentsDirectory_, attachment.relativePath))
                continue;
            batch.push_back({"note_attachments", attachment.id, MutationOp::assetUpload, {}});
        }
        if (!batch.empty())
            queue_->enqueueSeedRows(batch);
        total += static_cast<std::int64_t>(batch.size());
        if (!page.empty())
            afterId = page.back().id;
    }

    zoneState_->markSeeded(registry_.zoneName(), lineage, now_());
    log_.info("seed complete: " + std::to_string(total) + " sync_queue rows across " +
              std::to_string(registry_.bindings().size()) + " tables (zone held " +
              std::to_string(zoneRecordNames.size()) + " records)");
    co_return total;
}

}  // namespace TembraCore
