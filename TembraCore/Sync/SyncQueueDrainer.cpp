#include "TembraCore/Sync/SyncQueueDrainer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "TembraCore/Sync/AttachmentByteStatusStore.h"
#include "TembraCore/Sync/RecordMapper.h"

namespace TembraCore {

namespace sync_queue_drainer_detail {

constexpr std::string_view assetUploadOperation = "asset_upload";

bool isRetryable(const std::optional<SyncError>& error) {
    return error && error->kind() == SyncError::Kind::retryable;
}

bool isThrownOut(SyncError::Kind kind) {
    return kind == SyncError::Kind::accountUnavailable || kind == SyncError::Kind::quotaExceeded;
}

std::vector<std::int64_t> idsOf(const std::vector<SyncQueueEntry>& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows)
        if (row.id)
            ids.push_back(*row.id);
    return ids;
}

std::string reasonOf(const SyncError& error) {
    return std::string(rawValue(*error.retryableReason()));
}

}  // namespace sync_queue_drainer_detail

std::optional<std::filesystem::path> attachmentUploadFile(const std::filesystem::path& directory,
                                                          const std::string& relativePath) {
    if (!isPlainAttachmentFileName(relativePath))
        return std::nullopt;
    auto file = directory / relativePath;
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular)
        return std::nullopt;
    return file;
}

SyncQueueDrainer::SyncQueueDrainer(std::shared_ptr<CloudKitDatabase> database,
                                   std::shared_ptr<SyncQueueRepository> queue,
                                   SyncTableRegistry registry,
                                   std::shared_ptr<ConflictApplying> conflictApplier,
                                   std::shared_ptr<NoteAttachmentRepository> attachments,
                                   std::filesystem::path attachmentsDirectory,
                                   std::int64_t initialBatchSize, std::int64_t pageSize)
    : database_(std::move(database)),
      queue_(std::move(queue)),
      registry_(std::move(registry)),
      conflictApplier_(std::move(conflictApplier)),
      attachments_(std::move(attachments)),
      attachmentsDirectory_(std::move(attachmentsDirectory)),
      initialBatchSize_(std::max<std::int64_t>(initialBatchSize, 1)),
      pageSize_(std::max<std::int64_t>(pageSize, 1)) {}

Async::Task<SyncDrainOutcome> SyncQueueDrainer::drain() {
    co_await enter();
    SyncDrainOutcome total;
    while (true) {
        co_await Async::checkCancellation();
        auto page = queue_->pending(pageSize_);
        if (page.empty())
            co_return total;
        const auto pageRows = static_cast<std::int64_t>(page.size());
        const auto outcome = co_await drainPage(std::move(page));
        total.evicted += outcome.evicted;
        if (sync_queue_drainer_detail::isRetryable(outcome.stoppedBy)) {
            total.stoppedBy = outcome.stoppedBy;
            co_return total;
        }
        if (outcome.stoppedBy)
            total.stoppedBy = outcome.stoppedBy;
        // Nothing left the outbox: the next fetch would return the same rows.
        if (outcome.evicted == 0 || pageRows < pageSize_)
            co_return total;
    }
}

Async::Task<SyncDrainOutcome> SyncQueueDrainer::drainPage(std::vector<SyncQueueEntry> page) {
    co_await enter();
    std::vector<SyncQueueEntry> assetRows;
    std::map<std::string, std::vector<SyncQueueEntry>> groups;
    for (auto& row : page) {
        if (row.operation == sync_queue_drainer_detail::assetUploadOperation)
            assetRows.push_back(std::move(row));
        else
            groups[row.tableName].push_back(std::move(row));
    }
    std::vector<std::string> order;
    for (const auto& entry : groups)
        order.push_back(entry.first);
    order = registry_.sortedByRank(std::move(order));

    SyncDrainOutcome result;
    for (const auto& table : order) {
        auto& rows = groups[table];
        const auto* binding = registry_.binding(table);
        if (binding == nullptr) {
            log_.error("sync_queue row for non-synced table " + table + "; evicting defensively");
            deleteRows(rows);
            result.evicted += static_cast<std::int64_t>(rows.size());
            continue;
        }
        const auto outcome = co_await pushTable(std::move(rows), *binding);
        result.evicted += outcome.evicted;
        if (sync_queue_drainer_detail::isRetryable(outcome.stoppedBy)) {
            result.stoppedBy = outcome.stoppedBy;
            co_return result;
        }
        if (outcome.stoppedBy)
            result.stoppedBy = outcome.stoppedBy;
    }
    const auto uploads = co_await uploadAssets(std::move(assetRows));
    result.evicted += uploads.evicted;
    if (sync_queue_drainer_detail::isRetryable(uploads.stoppedBy) || !result.stoppedBy)
        result.stoppedBy = uploads.stoppedBy;
    co_return result;
}

Async::Task<SyncDrainOutcome> SyncQueueDrainer::pushTable(std::vector<SyncQueueEntry> rows,
                                                          const SyncTableBinding& binding) {
    co_await enter();
    const std::string& table = binding.recordType;
    // Resolved conflicts leave `rows`; what is left pending is counted against the table's rows.
    const auto tableRows = static_cast<std::int64_t>(rows.size());
    std::int64_t batch = initialBatchSize_;
    std::size_t start = 0;
    std::int64_t drained = 0;
    while (start < rows.size()) {
        co_await Async::checkCancellation();
        const auto end = std::min(rows.size(), start + static_cast<std::size_t>(batch));
        std::vector<SyncQueueEntry> chunk(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                          rows.begin() + static_cast<std::ptrdiff_t>(end));
        std::optional<SyncError> failure;
        try {
            auto built = buildRecords(chunk, binding);
            co_await database_->modifyRecords(std::move(built.first), std::move(built.second));
            queue_->deleteDrained(sync_queue_drainer_detail::idsOf(chunk));
            drained += static_cast<std::int64_t>(chunk.size());
            start = end;
            continue;
        } catch (const SyncError& error) {
            failure = error;
        }
        const auto kind = failure->kind();
        if (sync_queue_drainer_detail::isThrownOut(kind))
            throw *failure;
        if (kind == SyncError::Kind::retryable) {
            const auto pending = tableRows - drained;
            log_.warn("drain stopped: transport " + sync_queue_drainer_detail::reasonOf(*failure) +
                      " on " + table + "; " + std::to_string(drained) + " evicted, " +
                      std::to_string(pending) + " rows left pending, attempts unchanged");
            co_return SyncDrainOutcome{drained, failure};
        }
        if (kind == SyncError::Kind::limitExceeded) {
            if (batch >= 2) {
                batch /= 2;
                log_.debug("limitExceeded → re-chunk to " + std::to_string(batch));
                continue;
            }
            queue_->recordFailure(sync_queue_drainer_detail::idsOf(chunk),
                                  "limitExceeded at batch size 1");
            log_.warn(table + " row exceeds the per-record limit alone; attempt recorded");
            co_return SyncDrainOutcome{drained, failure};
        }
        if (kind == SyncError::Kind::serverRecordChanged) {
            const auto& server = *failure->serverRecord();
            conflictApplier_->apply(server, binding);
            const auto conflicting = std::find_if(
                rows.begin() + static_cast<std::ptrdiff_t>(start),
                rows.begin() + static_cast<std::ptrdiff_t>(end),
                [&](const SyncQueueEntry& row) { return row.rowId == server.recordName; });
            log_.debug("serverRecordChanged → resolved + re-enqueued id=" + server.recordName);
            if (conflicting == rows.begin() + static_cast<std::ptrdiff_t>(end)) {
                // Nothing of this chunk was resolved: move on rather than resend the same chunk.
                ++start;
                continue;
            }
            // The resolved row is settled (the applier queued any winner anew): drop it and send
            // the rest of the chunk again from the same start, each row once.
            deleteRows({*conflicting});
            ++drained;
            rows.erase(conflicting);
            continue;
        }
        queue_->recordFailure(sync_queue_drainer_detail::idsOf(chunk), failure->description());
        log_.warn("drain failed on " + table + ": " + failure->description() + "; " +
                  std::to_string(chunk.size()) + " rows spent an attempt");
        co_return SyncDrainOutcome{drained, failure};
    }
    co_return SyncDrainOutcome{drained, std::nullopt};
}

std::pair<std::vector<SyncRecord>, std::vector<SyncRecordID>> SyncQueueDrainer::buildRecords(
    const std::vector<SyncQueueEntry>& chunk, const SyncTableBinding& binding) const {
    std::vector<SyncRecord> records;
    records.reserve(chunk.size());
    for (const auto& row : chunk) {
        if (!row.payloadJson) {
            log_.error("sync_queue row " + row.rowId + " has no payload; skipping");
            continue;
        }
        try {
            records.push_back(RecordMapper::record(binding.recordType, row.rowId,
                                                   registry_.zoneName(), *row.payloadJson));
        } catch (const SyncPayloadParseError&) {
            throw SyncError::permanent("payload is not a JSON object");
        }
    }
    return {std::move(records), {}};
}

Async::Task<SyncDrainOutcome> SyncQueueDrainer::uploadAssets(std::vector<SyncQueueEntry> rows) {
    co_await enter();
    std::int64_t done = 0;
    for (const auto& row : rows) {
        co_await Async::checkCancellation();
        const auto attachment = attachments_->fetchIncludingDeleted(row.rowId);
        if (const auto refusal = assetRefusal(row, attachment); !refusal.empty()) {
            deleteRows({row});
            ++done;
            continue;
        }
        const auto file = attachmentUploadFile(attachmentsDirectory_, attachment->relativePath);
        std::optional<SyncError> failure;
        try {
            co_await database_->saveAttachmentAsset(*file, attachment->id, registry_.zoneName());
            deleteRows({row});
            ++done;
            continue;
        } catch (const SyncError& error) {
            failure = error;
        }
        if (sync_queue_drainer_detail::isThrownOut(failure->kind()))
            throw *failure;
        if (failure->kind() == SyncError::Kind::retryable) {
            log_.warn("asset upload stopped: transport " +
                      sync_queue_drainer_detail::reasonOf(*failure) + " after " +
                      std::to_string(done) + " uploaded; retry scheduled");
            co_return SyncDrainOutcome{done, failure};
        }
        queue_->recordFailure(sync_queue_drainer_detail::idsOf({row}), failure->description());
        log_.warn("asset upload failed: " + failure->description() + "; attempt recorded, " +
                  std::to_string(done) + " uploaded this pass");
        co_return SyncDrainOutcome{done, failure};
    }
    co_return SyncDrainOutcome{done, std::nullopt};
}

std::string SyncQueueDrainer::assetRefusal(const SyncQueueEntry& row,
                                           const std::optional<NoteAttachment>& attachment) const {
    std::string line;
    if (!attachment || attachment->deletedAt) {
        line = "asset_upload for missing/deleted attachment " + row.rowId + "; evicting";
        log_.debug(line);
    } else if (!isPlainAttachmentFileName(attachment->relativePath)) {
        line = "asset_upload relative_path of " + row.rowId +
               " is not a plain file name in the attachments folder; evicting";
        log_.error(line);
    } else if (!attachmentUploadFile(attachmentsDirectory_, attachment->relativePath)) {
        std::error_code error;
        const auto type =
            std::filesystem::symlink_status(attachmentsDirectory_ / attachment->relativePath, error)
                .type();
        line = type == std::filesystem::file_type::not_found
                   ? "asset_upload file absent at relative_path for " + row.rowId + "; evicting"
                   : "asset_upload file at relative_path for " + row.rowId +
                         " is not a regular file; evicting";
        log_.error(line);
    }
    return line;
}

void SyncQueueDrainer::deleteRows(const std::vector<SyncQueueEntry>& rows) {
    const auto ids = sync_queue_drainer_detail::idsOf(rows);
    if (!ids.empty())
        queue_->deleteDrained(ids);
}

}  // namespace TembraCore
