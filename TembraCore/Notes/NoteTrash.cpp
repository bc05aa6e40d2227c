#include "TembraCore/Notes/NoteTrash.h"

#include <algorithm>

#include "TembraCore/Notes/NoteRepository.h"

namespace TembraCore {

const TrashedNotesPage TrashedNotesPage::empty{};
const NoteFilterTallies NoteFilterTallies::zero{};

namespace note_trash_detail {

// The largest page or id list one call reads, whatever the caller asks for.
constexpr std::int64_t maxNoteTrashRows = 10'000;

std::int64_t boundedNoteTrashLimit(std::int64_t limit) {
    return std::clamp<std::int64_t>(limit, 0, maxNoteTrashRows);
}

// A note counts as trashed by the user when its source says so, or when it has no source and did
// not leave in the same instant as its notebook. An unknown source counts as neither.
const std::string& noteUserDeletedCondition() {
    static const std::string condition =
        "(n.deleted_source = '" + std::string(NoteTombstoneSource::user) +
        "' OR (n.deleted_source IS NULL AND (nb.deleted_at IS NULL OR nb.deleted_at <> "
        "n.deleted_at)))";
    return condition;
}

NoteTrashProvenance noteTrashProvenanceOf(const Note& note,
                                          const std::optional<std::int64_t>& notebookDeletedAt) {
    if (note.deletedSource == NoteTombstoneSource::user)
        return NoteTrashProvenance::userDeleted;
    if (note.deletedSource == NoteTombstoneSource::notebookDelete)
        return NoteTrashProvenance::notebookRemoved;
    if (note.deletedAt && notebookDeletedAt && *note.deletedAt == *notebookDeletedAt)
        return NoteTrashProvenance::notebookRemoved;
    return NoteTrashProvenance::userDeleted;
}

TrashedNote trashedNoteFromRow(const SQLite::Row& row) {
    TrashedNote trashed;
    trashed.note = Note::fromRow(row);
    trashed.notebookName = row.optionalText("trash_notebook_name");
    trashed.notebookHue = row.optionalText("trash_notebook_hue");
    const auto notebookDeletedAt = row.optionalInteger("trash_notebook_deleted_at");
    trashed.notebookIsLive = trashed.notebookName.has_value() && !notebookDeletedAt;
    trashed.provenance = noteTrashProvenanceOf(trashed.note, notebookDeletedAt);
    return trashed;
}

TrashedNotesPage noteTrashPage(SQLite::Connection& db, const std::optional<TrashCursor>& after,
                               std::int64_t limit) {
    const std::int64_t pageSize = boundedNoteTrashLimit(limit);
    std::string sql =
        "SELECT n.*, nb.deleted_at AS trash_notebook_deleted_at, nb.name AS trash_notebook_name, "
        "nb.color_hue AS trash_notebook_hue FROM notes n LEFT JOIN notebooks nb ON nb.id = "
        "n.notebook_id WHERE n.deleted_at IS NOT NULL";
    std::vector<SQLite::Value> arguments;
    if (after) {
        sql += " AND (n.deleted_at, n.id) < (?, ?)";
        arguments.emplace_back(after->deletedAtMs);
        arguments.emplace_back(after->id);
    }
    sql += " ORDER BY n.deleted_at DESC, n.id DESC LIMIT ?";
    arguments.emplace_back(pageSize + 1);
    TrashedNotesPage page;
    for (const auto& row : db.fetchAll(sql, SQLite::Arguments(std::move(arguments))))
        page.notes.push_back(trashedNoteFromRow(row));
    if (static_cast<std::int64_t>(page.notes.size()) > pageSize) {
        page.notes.pop_back();
        page.hasMore = true;
    }
    if (page.hasMore && !page.notes.empty()) {
        const auto& last = page.notes.back().note;
        page.nextCursor = TrashCursor{last.deletedAt.value_or(0), last.id};
    }
    page.totalCount =
        db.fetchInteger("SELECT COUNT(*) FROM notes WHERE deleted_at IS NOT NULL").value_or(0);
    return page;
}

}  // namespace note_trash_detail

using namespace note_trash_detail;

NoteFilterTallies NoteRepository::filterTallies(std::int64_t recentSinceMs) {
    return read([&](SQLite::Connection& db) {
        const auto row = db.fetchOne(
            "SELECT COUNT(*) AS all_count, COALESCE(SUM(edited_at_ms >= ?), 0) AS recent_count, "
            "COALESCE(SUM(is_pinned), 0) AS pinned_count, COALESCE(SUM(is_favorite), 0) AS "
            "favorite_count FROM notes WHERE deleted_at IS NULL",
            {recentSinceMs});
        if (!row)
            return NoteFilterTallies::zero;
        return NoteFilterTallies{row->integer("all_count"), row->integer("recent_count"),
                                 row->integer("pinned_count"), row->integer("favorite_count")};
    });
}

std::map<std::string, NotebookAggregate> NoteRepository::notebookAggregates() {
    return read([&](SQLite::Connection& db) {
        std::map<std::string, NotebookAggregate> aggregates;
        for (const auto& row :
             db.fetchAll("SELECT notebook_id, COUNT(*) AS count, MAX(edited_at_ms) AS "
                         "last_edited_ms FROM notes WHERE deleted_at IS NULL GROUP BY notebook_id"))
            aggregates[row.text("notebook_id")] =
                NotebookAggregate{row.integer("count"), row.optionalInteger("last_edited_ms")};
        return aggregates;
    });
}

Async::Task<TrashedNotesPage> NoteRepository::trashedNotesPage(std::optional<TrashCursor> after,
                                                               std::int64_t limit) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return read([&](SQLite::Connection& db) { return noteTrashPage(db, after, limit); });
}

Async::Task<std::vector<std::string>> NoteRepository::expiredTrashedNoteIds(std::int64_t beforeMs,
                                                                            std::int64_t limit) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return read([&](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row : db.fetchAll(
                 "SELECT n.id FROM notes n LEFT JOIN notebooks nb ON nb.id = n.notebook_id WHERE "
                 "n.deleted_at IS NOT NULL AND n.deleted_at < ? AND " +
                     noteUserDeletedCondition() + " ORDER BY n.deleted_at ASC, n.id ASC LIMIT ?",
                 {beforeMs, boundedNoteTrashLimit(limit)}))
            ids.push_back(row.text("id"));
        return ids;
    });
}

}  // namespace TembraCore
