#include <stdexcept>
#include <unordered_set>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"

namespace TembraCore {

namespace action_item_trash_detail {

// Id lists are bound in slices of this many, inside the one transaction, so a large trash stays
// under SQLite's bound-parameter limit.
constexpr std::size_t idSlice = 500;

std::string placeholderList(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ",?";
    return text;
}

template <class Visit>
void forEachSlice(const std::vector<std::string>& ids, Visit&& visit) {
    for (std::size_t start = 0; start < ids.size(); start += idSlice) {
        const auto end = std::min(ids.size(), start + idSlice);
        visit(std::vector<SQLite::Value>(ids.begin() + start, ids.begin() + end));
    }
}

void requireTrashPageSize(std::int64_t limit) {
    if (limit < 0 || limit > ActionItemRepository::maxPageSize)
        throw std::invalid_argument("page size outside 0 to " +
                                    std::to_string(ActionItemRepository::maxPageSize));
}

const std::string userDeletionCountSQL() {
    return "SELECT COUNT(*) FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
           "ai.transcription_id WHERE ai.deleted_at IS NOT NULL AND " +
           ActionItemRepository::userDeletionPredicate();
}

}  // namespace action_item_trash_detail

const std::string& ActionItemRepository::userDeletionPredicate() {
    static const std::string predicate =
        "(ai.deleted_source = '" + std::string(rawValue(ActionItemTombstoneSource::user)) +
        "'\n OR (ai.deleted_source IS NULL\n     AND (t.deleted_at IS NULL OR t.deleted_at <> "
        "ai.deleted_at)))";
    return predicate;
}

const std::string& ActionItemRepository::trashVisiblePredicate() {
    static const std::string predicate =
        "(ai.deleted_at IS NOT NULL\n AND (ai.deleted_source IS NULL\n      OR ai.deleted_source "
        "<> '" +
        std::string(rawValue(ActionItemTombstoneSource::regeneration)) + "'))";
    return predicate;
}

RegenerationReconcileCounts ActionItemRepository::reconcileAfterRegeneration(
    const std::string& transcriptionId, const std::string& summaryId) {
    const auto nowMs = UTCClock::nowMillis();
    RegenerationReconcileCounts counts;
    write(MutationOp::update, [&](SQLite::Connection& db) {
        reconcileRegeneration(db, transcriptionId, summaryId, nowMs, counts);
    });
    return counts;
}

void ActionItemRepository::reconcileRegeneration(SQLite::Connection& db,
                                                 const std::string& transcriptionId,
                                                 const std::string& summaryId, std::int64_t nowMs,
                                                 RegenerationReconcileCounts& counts) {
    auto live = fetchRecords(
        db, "SELECT * FROM action_items WHERE transcription_id = ? AND deleted_at IS NULL",
        {transcriptionId});
    std::vector<ActionItem*> older;
    std::vector<ActionItem*> fresh;
    std::unordered_set<std::string> keys;
    for (auto& item : live) {
        if (!item.summaryId) {
            if (auto key = descriptionKey(item.description))
                keys.insert(std::move(*key));
        } else if (*item.summaryId == summaryId) {
            fresh.push_back(&item);
        } else {
            older.push_back(&item);
        }
    }
    RegenerationReconcileCounts found;
    const std::string retired(rawValue(ActionItemTombstoneSource::regeneration));
    for (auto* item : older) {
        if (!item->userModifiedAtMs) {
            item->deletedAt = nowMs;
            item->deletedSource = retired;
            writeSyncedRow(*item, MutationOp::softDelete, nowMs, db);
            ++found.superseded;
            continue;
        }
        item->summaryId = summaryId;
        writeSyncedRow(*item, MutationOp::update, nowMs, db);
        if (auto key = descriptionKey(item->description))
            keys.insert(std::move(*key));
        ++found.relinked;
    }
    for (auto* item : fresh) {
        const auto key = descriptionKey(item->description);
        if (!key || !keys.contains(*key))
            continue;
        item->deletedAt = nowMs;
        item->deletedSource = retired;
        writeSyncedRow(*item, MutationOp::softDelete, nowMs, db);
        ++found.deduped;
    }
    counts = found;
}

std::int64_t ActionItemRepository::restoreAllUserDeletedBlocking(
    const ActionItemNotifying& notifier) {
    using namespace action_item_trash_detail;
    const auto nowMs = UTCClock::nowMillis();
    const auto restored = write(MutationOp::update, [&](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row :
             db.fetchAll("SELECT ai.id FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
                         "ai.transcription_id WHERE ai.deleted_at IS NOT NULL AND " +
                         userDeletionPredicate()))
            ids.push_back(row.text("id"));
        std::int64_t count = 0;
        forEachSlice(ids, [&](std::vector<SQLite::Value> slice) {
            const auto list = placeholderList(slice.size());
            std::vector<SQLite::Value> arguments = {nowMs, identity().userSub, identity().deviceId,
                                                    identity().role,
                                                    std::int64_t{currentSyncSchemaVersion()}};
            arguments.insert(arguments.end(), slice.begin(), slice.end());
            db.execute(
                "UPDATE action_items SET deleted_at = NULL, deleted_source = NULL, updated_at = ?, "
                "version = version + 1, user_sub = ?, origin_device_id = ?, role = ?, "
                "schema_version = ? WHERE id IN (" +
                    list + ")",
                SQLite::Arguments(std::move(arguments)));
            for (const auto& item :
                 fetchRecords(db, "SELECT * FROM action_items WHERE id IN (" + list + ")",
                              SQLite::Arguments(std::move(slice)))) {
                enqueue(item, MutationOp::update, db);
                ++count;
            }
        });
        return count;
    });
    if (restored > 0)
        notifyPending(notifier);
    return restored;
}

Async::Task<std::int64_t> ActionItemRepository::restoreAllUserDeleted(
    const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return restoreAllUserDeletedBlocking(notifier);
}

Async::Task<std::map<std::string, ActionSourceMeetingFacts>>
ActionItemRepository::sourceMeetingFacts(std::set<std::string> transcriptionIds) {
    using namespace action_item_trash_detail;
    if (transcriptionIds.empty())
        co_return std::map<std::string, ActionSourceMeetingFacts>{};
    const std::vector<std::string> ids(transcriptionIds.begin(), transcriptionIds.end());
    const std::string userSub = identity().userSub;
    auto query = [ids, userSub](SQLite::Connection& db) {
        std::map<std::string, ActionSourceMeetingFacts> facts;
        forEachSlice(ids, [&](std::vector<SQLite::Value> slice) {
            std::vector<std::string> found;
            const auto sql =
                "SELECT id, event_snapshot_title, event_snapshot_start_ms, started_at_ms, "
                "source_sub FROM transcriptions WHERE id IN (" +
                placeholderList(slice.size()) + ") AND deleted_at IS NULL";
            const auto rows = db.fetchAll(sql, SQLite::Arguments(std::move(slice)));
            for (const auto& row : rows)
                found.push_back(row.text("id"));
            const auto attendees =
                MeetingAttendeeResolver::attendeesByTranscription(db, found, userSub);
            for (const auto& row : rows) {
                ActionSourceMeetingFacts entry;
                entry.title = row.optionalText("event_snapshot_title");
                entry.startMs = row.optionalInteger("event_snapshot_start_ms");
                if (!entry.startMs)
                    entry.startMs = row.optionalInteger("started_at_ms");
                entry.sourceSub = row.optionalText("source_sub");
                const auto id = row.text("id");
                if (const auto listed = attendees.find(id); listed != attendees.end())
                    for (const auto& attendee : listed->second)
                        if (!attendee.isSelf)
                            entry.attendees.push_back(attendee.label);
                facts[id] = std::move(entry);
            }
        });
        return facts;
    };
    co_return co_await readAsync(std::move(query));
}

TrashedItemsPage ActionItemRepository::trashedItemsPage(const std::optional<TrashCursor>& before,
                                                        std::int64_t limit) {
    using namespace action_item_trash_detail;
    return read([&](SQLite::Connection& db) {
        requireTrashPageSize(limit);
        std::string sql =
            "SELECT ai.*, t.deleted_at AS trash_parent_deleted_at, t.event_snapshot_title AS "
            "trash_parent_title FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
            "ai.transcription_id WHERE " +
            trashVisiblePredicate();
        std::vector<SQLite::Value> arguments;
        if (before) {
            sql += " AND (ai.deleted_at, ai.id) < (?, ?)";
            arguments.emplace_back(before->deletedAtMs);
            arguments.emplace_back(before->id);
        }
        sql += " ORDER BY ai.deleted_at DESC, ai.id DESC LIMIT ?";
        arguments.emplace_back(limit + 1);
        auto rows = db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));

        TrashedItemsPage page;
        if (static_cast<std::int64_t>(rows.size()) > limit) {
            page.hasMore = true;
            rows.pop_back();
        }
        for (const auto& row : rows) {
            TrashedItem trashed;
            trashed.item = ActionItem::fromRow(row);
            trashed.provenance = trashRowProvenance(
                tombstoneSourceFromRawValue(trashed.item.deletedSource), trashed.item.deletedAt,
                row.optionalInteger("trash_parent_deleted_at"));
            trashed.meetingTitle = row.optionalText("trash_parent_title");
            page.items.push_back(std::move(trashed));
        }
        if (page.hasMore && !page.items.empty())
            page.nextCursor = TrashCursor{page.items.back().item.deletedAt.value_or(0),
                                          page.items.back().item.id};
        page.userDeletedCount = db.fetchInteger(userDeletionCountSQL()).value_or(0);
        page.totalCount =
            db.fetchInteger("SELECT COUNT(*) FROM action_items ai WHERE " + trashVisiblePredicate())
                .value_or(0);
        return page;
    });
}

Async::Task<TrashedItemsPage> ActionItemRepository::trashedItemsPageAsync(
    std::optional<TrashCursor> before, std::int64_t limit) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return trashedItemsPage(before, limit);
}

Async::Task<std::vector<std::string>> ActionItemRepository::expiredUserDeletedIds(
    std::int64_t beforeMs, std::int64_t limit) {
    auto query = [beforeMs, limit](SQLite::Connection& db) {
        action_item_trash_detail::requireTrashPageSize(limit);
        std::vector<std::string> ids;
        for (const auto& row : db.fetchAll(
                 "SELECT ai.id FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
                 "ai.transcription_id WHERE ai.deleted_at IS NOT NULL AND ai.deleted_at < "
                 "? AND " +
                     userDeletionPredicate() + "\n ORDER BY ai.deleted_at ASC, ai.id ASC LIMIT ?",
                 {beforeMs, limit}))
            ids.push_back(row.text("id"));
        return ids;
    };
    co_return co_await readAsync(std::move(query));
}

}  // namespace TembraCore
