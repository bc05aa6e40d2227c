#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace action_item_writes_detail {

// Id lists are bound in slices of this many, inside the one transaction, so a large trash stays
// under SQLite's bound-parameter limit.
constexpr std::size_t idSlice = 500;

}  // namespace action_item_writes_detail

void ActionItemRepository::notifyPending(const ActionItemNotifying& notifier) {
    notifier.actionItemsChanged(pendingCount());
}

void ActionItemRepository::writeSyncedRow(ActionItem& item, MutationOp operation,
                                          std::int64_t nowMs, SQLite::Connection& db) {
    item.updatedAt = nowMs;
    item.version += 1;
    item.userSub = identity().userSub;
    item.originDeviceId = identity().deviceId;
    item.role = identity().role;
    item.schemaVersion = currentSyncSchemaVersion();
    saveRow(db, item);
    enqueue(item, operation, db);
}

void ActionItemRepository::softDelete(const std::string& id, const ActionItemNotifying& notifier) {
    if (!fetch(id))
        return;
    const bool changed = write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        // Checked again: another writer may have deleted it since the read above.
        auto item = fetchLive(db, id);
        if (!item)
            return false;
        const auto now = UTCClock::nowMillis();
        item->deletedAt = now;
        item->deletedSource = std::string(rawValue(ActionItemTombstoneSource::user));
        writeSyncedRow(*item, MutationOp::softDelete, now, db);
        return true;
    });
    if (changed)
        notifyPending(notifier);
}

Async::Task<void> ActionItemRepository::softDeleteAsync(std::string id,
                                                        const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    softDelete(id, notifier);
}

std::optional<ActionItem> ActionItemRepository::restore(const std::string& id,
                                                        const ActionItemNotifying& notifier) {
    const auto now = UTCClock::nowMillis();
    auto restored = write(MutationOp::update, [&](SQLite::Connection& db) {
        auto item = fetchRecord(
            db, "SELECT * FROM action_items WHERE id = ? AND deleted_at IS NOT NULL", {id});
        if (!item)
            return item;
        item->deletedAt.reset();
        item->deletedSource.reset();
        writeSyncedRow(*item, MutationOp::update, now, db);
        return item;
    });
    if (restored)
        notifyPending(notifier);
    return restored;
}

Async::Task<std::optional<ActionItem>> ActionItemRepository::restoreAsync(
    std::string id, const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return restore(id, notifier);
}

std::int64_t ActionItemRepository::softDeleteAll(const std::string& transcriptionId,
                                                 const ActionItemNotifying& notifier) {
    using namespace action_item_writes_detail;
    const auto now = UTCClock::nowMillis();
    const auto deleted = write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row : db.fetchAll(
                 "SELECT id FROM action_items WHERE transcription_id = ? AND deleted_at IS NULL",
                 {transcriptionId}))
            ids.push_back(row.text("id"));
        if (ids.empty())
            return std::int64_t{0};
        const std::vector<std::pair<std::string, SQLite::Value>> arguments = {
            {"now", now},
            {"source", std::string(rawValue(ActionItemTombstoneSource::user))},
            {"sub", identity().userSub},
            {"device", identity().deviceId},
            {"role", identity().role},
            {"schema", std::int64_t{currentSyncSchemaVersion()}},
            {"tid", transcriptionId},
        };
        db.execute(
            "UPDATE action_items SET deleted_at = :now, deleted_source = :source, updated_at = "
            ":now, version = version + 1, user_sub = :sub, origin_device_id = :device, role = "
            ":role, schema_version = :schema WHERE transcription_id = :tid AND deleted_at IS NULL",
            SQLite::Arguments(arguments));
        std::int64_t reloaded = 0;
        for (std::size_t start = 0; start < ids.size(); start += idSlice) {
            const auto end = std::min(ids.size(), start + idSlice);
            std::vector<SQLite::Value> slice(ids.begin() + start, ids.begin() + end);
            for (const auto& item : fetchRecords(
                     db,
                     "SELECT * FROM action_items WHERE id IN (" + placeholders(end - start) + ")",
                     SQLite::Arguments(std::move(slice)))) {
                enqueue(item, MutationOp::softDelete, db);
                ++reloaded;
            }
        }
        return reloaded;
    });
    if (deleted > 0)
        notifyPending(notifier);
    return deleted;
}

Async::Task<std::int64_t> ActionItemRepository::softDeleteAllAsync(
    std::string transcriptionId, const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return softDeleteAll(transcriptionId, notifier);
}

std::optional<ActionItem> ActionItemRepository::createManual(const ManualActionItemDraft& draft,
                                                             const ActionItemNotifying& notifier) {
    auto description = trimmingWhitespaceAndNewlines(draft.description);
    if (description.empty())
        return std::nullopt;
    ActionItem item(std::move(description));
    item.transcriptionId = draft.transcriptionId;
    item.assigneeName = draft.assigneeName;
    item.personId = draft.personId;
    item.dueDateMs = draft.dueDateMs;
    item.dueDateText = draft.dueDateText;
    item.owedToPersonId = draft.owedToPersonId;
    item.assigneeType = std::string(rawValue(draft.assigneeType));
    item.userModifiedAtMs = UTCClock::nowMillis();
    auto stored = write(MutationOp::insert, [&](SQLite::Connection& db) {
        item.displayOrder = nextDisplayOrder(item.transcriptionId, db);
        persist(item, db);
        return item;
    });
    notifyPending(notifier);
    return stored;
}

Async::Task<std::optional<ActionItem>> ActionItemRepository::createManualAsync(
    ManualActionItemDraft draft, const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return createManual(draft, notifier);
}

ActionItem ActionItemRepository::insertExtracted(
    const std::string& summaryId, const std::string& transcriptionId, const SummaryActionItem& item,
    const std::optional<std::string>& personId, std::int64_t displayOrder,
    std::optional<std::int64_t> deletedAtMs, const ActionItemNotifying& notifier) {
    ActionItem record(item.description);
    if (deletedAtMs) {
        record.deletedAt = deletedAtMs;
        record.deletedSource = std::string(rawValue(ActionItemTombstoneSource::meetingDelete));
    }
    record.summaryId = summaryId;
    record.transcriptionId = transcriptionId;
    record.assigneeType = std::string(rawValue(item.assigneeType));
    record.assigneeName = item.assigneeName;
    record.personId = personId;
    record.displayOrder = displayOrder;
    auto stored = write(MutationOp::insert, [&](SQLite::Connection& db) {
        persist(record, db);
        return record;
    });
    notifyPending(notifier);
    return stored;
}

}  // namespace TembraCore
