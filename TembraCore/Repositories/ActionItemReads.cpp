#include <stdexcept>

#include "TembraCore/Repositories/ActionItemRepository.h"

namespace TembraCore {

namespace action_item_reads_detail {

constexpr const char* selfPersonsSQL =
    "SELECT p.id FROM persons p JOIN person_participations pp ON pp.person_id = p.id "
    "WHERE p.deleted_at IS NULL AND p.merged_into_person_id IS NULL "
    "AND pp.deleted_at IS NULL AND pp.is_self = 1 GROUP BY p.id "
    "ORDER BY (p.display_name IS NULL OR p.display_name = '') ASC, p.id ASC";

// The persons scope binds one parameter per id in one ordered statement, so it cannot be split;
// far more self persons than any account has would be a damaged file.
constexpr std::size_t mostScopePersons = 1'000;

void requirePageSize(std::int64_t limit) {
    if (limit < 0 || limit > ActionItemRepository::maxPageSize)
        throw std::invalid_argument("page size outside 0 to " +
                                    std::to_string(ActionItemRepository::maxPageSize));
}

}  // namespace action_item_reads_detail

std::set<std::string> ActionItemRepository::selfPersonIds(SQLite::Connection& db) {
    std::set<std::string> ids;
    for (const auto& row : db.fetchAll(action_item_reads_detail::selfPersonsSQL))
        ids.insert(row.text("id"));
    return ids;
}

std::optional<std::string> ActionItemRepository::firstSelfPersonId(SQLite::Connection& db) {
    return db.fetchText(std::string(action_item_reads_detail::selfPersonsSQL) + " LIMIT 1");
}

std::vector<ActionItem> ActionItemRepository::actionItems(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM " + table() + " WHERE transcription_id = ? AND deleted_at IS NULL",
            {transcriptionId});
    });
}

OpenItemsSnapshot ActionItemRepository::openItemsSnapshot() {
    return read([](SQLite::Connection& db) {
        OpenItemsSnapshot snapshot;
        snapshot.items = fetchRecords(db,
                                      "SELECT * FROM action_items WHERE deleted_at IS NULL AND "
                                      "completed_at_ms IS NULL ORDER BY created_at DESC, id DESC");
        snapshot.hasCompletedItems =
            db.fetchInteger(
                  "SELECT EXISTS(SELECT 1 FROM action_items WHERE deleted_at IS NULL AND "
                  "completed_at_ms IS NOT NULL)")
                .value_or(0) != 0;
        snapshot.selfIds = selfPersonIds(db);
        return snapshot;
    });
}

Async::Task<OpenItemsSnapshot> ActionItemRepository::openItemsSnapshotAsync() {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return openItemsSnapshot();
}

namespace action_item_reads_detail {

struct Statement {
    std::string sql;
    std::vector<SQLite::Value> arguments;
};

constexpr const char* completedBase =
    "SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL";
constexpr const char* completedOrder = " ORDER BY completed_at_ms DESC, id DESC LIMIT ?";

// Below SQLite's limit of 500 arms in one compound statement.
constexpr std::size_t mostMergedPersons = 100;

void appendCursor(Statement& statement, const std::optional<CompletedCursor>& before) {
    if (!before)
        return;
    statement.sql += " AND (completed_at_ms, id) < (?, ?)";
    statement.arguments.emplace_back(before->completedAtMs);
    statement.arguments.emplace_back(before->id);
}

// One keyset walk of the owner index per person, each stopping after the page, merged: an IN list
// over several persons would read and sort every completed item of theirs behind the cursor, so a
// deep page would cost more than the first.
Statement mergedPersonsPage(const std::set<std::string>& personIds,
                            const std::optional<CompletedCursor>& before, std::int64_t fetch) {
    Statement statement;
    for (const auto& id : personIds) {
        if (!statement.sql.empty())
            statement.sql += " UNION ALL ";
        statement.sql += std::string("SELECT * FROM (") + completedBase + " AND person_id = ?";
        statement.arguments.emplace_back(id);
        appendCursor(statement, before);
        statement.sql += std::string(completedOrder) + ")";
        statement.arguments.emplace_back(fetch);
    }
    statement.sql = "SELECT * FROM (" + statement.sql + ")" + completedOrder;
    statement.arguments.emplace_back(fetch);
    return statement;
}

Statement completedPageStatement(const CompletedScope& scope,
                                 const std::optional<CompletedCursor>& before, std::int64_t fetch) {
    Statement statement{completedBase, {}};
    if (std::holds_alternative<CompletedScope::Unassigned>(scope.value)) {
        statement.sql += " AND person_id IS NULL";
    } else if (const auto* persons = std::get_if<CompletedScope::SelfPersons>(&scope.value)) {
        if (persons->personIds.size() > mostScopePersons)
            throw std::invalid_argument("too many persons in a completed page's scope");
        if (persons->personIds.size() > 1 && persons->personIds.size() <= mostMergedPersons)
            return mergedPersonsPage(persons->personIds, before, fetch);
        if (persons->personIds.empty()) {
            statement.sql += " AND 0";
        } else {
            std::string placeholders;
            // A std::set iterates in ascending text order.
            for (const auto& id : persons->personIds) {
                placeholders += placeholders.empty() ? "?" : ",?";
                statement.arguments.emplace_back(id);
            }
            statement.sql += " AND person_id IN (" + placeholders + ")";
        }
    }
    appendCursor(statement, before);
    statement.sql += completedOrder;
    statement.arguments.emplace_back(fetch);
    return statement;
}

}  // namespace action_item_reads_detail

CompletedItemsPage ActionItemRepository::completedItemsPage(
    const CompletedScope& scope, const std::optional<CompletedCursor>& before, std::int64_t limit) {
    using namespace action_item_reads_detail;
    return read([&](SQLite::Connection& db) {
        requirePageSize(limit);
        auto statement = completedPageStatement(scope, before, limit + 1);
        CompletedItemsPage page;
        page.items =
            fetchRecords(db, statement.sql, SQLite::Arguments(std::move(statement.arguments)));
        if (static_cast<std::int64_t>(page.items.size()) > limit) {
            page.hasMore = true;
            page.items.pop_back();
            if (!page.items.empty())
                page.nextCursor = CompletedCursor{page.items.back().completedAtMs.value_or(0),
                                                  page.items.back().id};
        }
        return page;
    });
}

Async::Task<CompletedItemsPage> ActionItemRepository::completedItemsPageAsync(
    CompletedScope scope, std::optional<CompletedCursor> before, std::int64_t limit) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return completedItemsPage(scope, before, limit);
}

namespace action_item_reads_detail {

// Inside the purge's write: removes one soft-deleted row; false when there is none.
std::optional<ActionItem> purgeRow(SQLite::Connection& db, const std::string& id) {
    auto row = db.fetchOne("SELECT * FROM action_items WHERE id = ?", {id});
    if (!row)
        return std::nullopt;
    auto item = ActionItem::fromRow(*row);
    if (!item.deletedAt)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    db.execute("DELETE FROM action_items WHERE id = ?", {id});
    return item;
}

}  // namespace action_item_reads_detail

std::optional<ActionItem> ActionItemRepository::purge(const std::string& id) {
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        return action_item_reads_detail::purgeRow(db, id);
    });
}

Async::Task<std::optional<ActionItem>> ActionItemRepository::purgeAsync(std::string id) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return purge(id);
}

std::vector<std::string> ActionItemRepository::purge(const std::vector<std::string>& ids) {
    const std::set<std::string> unique(ids.begin(), ids.end());
    if (unique.empty())
        return {};
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        std::vector<std::string> purged;
        for (const auto& id : unique)
            if (action_item_reads_detail::purgeRow(db, id))
                purged.push_back(id);
        return purged;
    });
}

Async::Task<std::vector<std::string>> ActionItemRepository::purgeAsync(
    std::vector<std::string> ids) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return purge(ids);
}

std::vector<std::string> ActionItemRepository::purgeTrash() {
    return write(MutationOp::delete_, [](SQLite::Connection& db) {
        std::vector<std::string> purged;
        for (const auto& row :
             db.fetchAll("SELECT ai.id FROM action_items ai WHERE " + trashVisiblePredicate())) {
            auto id = row.text("id");
            if (action_item_reads_detail::purgeRow(db, id))
                purged.push_back(std::move(id));
        }
        return purged;
    });
}

Async::Task<std::vector<std::string>> ActionItemRepository::purgeTrashAsync() {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return purgeTrash();
}

std::int64_t ActionItemRepository::pendingCount() {
    return read([](SQLite::Connection& db) {
        return db
            .fetchInteger(
                "SELECT COUNT(*) FROM action_items WHERE completed_at_ms IS NULL AND "
                "deleted_at IS NULL")
            .value_or(0);
    });
}

Async::Task<std::int64_t> ActionItemRepository::pendingCountAsync() {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return pendingCount();
}

std::int64_t ActionItemRepository::nextDisplayOrder(
    const std::optional<std::string>& transcriptionId, SQLite::Connection& db) {
    if (transcriptionId)
        return db
            .fetchInteger(
                "SELECT COALESCE(MAX(display_order), -1) + 1 FROM action_items WHERE "
                "deleted_at IS NULL AND transcription_id = ?",
                {*transcriptionId})
            .value_or(0);
    return db
        .fetchInteger(
            "SELECT COALESCE(MAX(display_order), -1) + 1 FROM action_items WHERE "
            "deleted_at IS NULL AND transcription_id IS NULL")
        .value_or(0);
}

bool ActionItemPrefRepository::isExtractionSuppressed(const std::string& icalUid) {
    return read([&](SQLite::Connection& db) {
        return db.fetchInteger(
                     "SELECT suppress_extraction FROM action_item_prefs WHERE ical_uid "
                     "= ? AND deleted_at IS NULL",
                     {icalUid})
                   .value_or(0) != 0;
    });
}

Async::Task<bool> ActionItemPrefRepository::isExtractionSuppressedAsync(std::string icalUid) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return isExtractionSuppressed(icalUid);
}

ActionItemPref ActionItemPrefRepository::setExtractionSuppressed(const std::string& icalUid,
                                                                 bool suppressed) {
    // Authorised as an insert whether it inserts or updates: the caller cannot know which.
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        const auto now = UTCClock::nowMillis();
        const std::vector<std::pair<std::string, SQLite::Value>> arguments = {
            {"ical", icalUid},
            {"suppressed", std::int64_t{suppressed ? 1 : 0}},
            {"id", UUIDv7::make().text()},
            {"sub", identity().userSub},
            {"device", identity().deviceId},
            {"now", now},
            {"schema", std::int64_t{currentSyncSchemaVersion()}},
            {"role", identity().role},
        };
        const auto row = db.fetchOne(
            "INSERT INTO action_item_prefs (ical_uid, suppress_extraction, id, user_sub, "
            "origin_device_id, created_at, updated_at, deleted_at, version, schema_version, role) "
            "VALUES (:ical, :suppressed, :id, :sub, :device, :now, :now, NULL, 1, :schema, :role) "
            "ON CONFLICT(ical_uid) WHERE deleted_at IS NULL DO UPDATE SET "
            "suppress_extraction = excluded.suppress_extraction, updated_at = excluded.updated_at, "
            "user_sub = excluded.user_sub, origin_device_id = excluded.origin_device_id, "
            "schema_version = excluded.schema_version, role = excluded.role, "
            "version = action_item_prefs.version + 1 RETURNING *",
            SQLite::Arguments(arguments));
        if (!row)
            throw TembraDatabaseError::unknown("suppression upsert returned no row");
        auto stored = ActionItemPref::fromRow(*row);
        enqueue(stored, stored.version == 1 ? MutationOp::insert : MutationOp::update, db);
        return stored;
    });
}

Async::Task<ActionItemPref> ActionItemPrefRepository::setExtractionSuppressedAsync(
    std::string icalUid, bool suppressed) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return setExtractionSuppressed(icalUid, suppressed);
}

}  // namespace TembraCore
