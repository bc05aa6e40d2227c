#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_trash_test {

TrashedNotesPage page(NotesStore& store, std::optional<TrashCursor> after, std::int64_t limit) {
    return Async::blockOn([&] { return store.notes.trashedNotesPage(after, limit); });
}

std::vector<std::string> expired(NotesStore& store, std::int64_t beforeMs, std::int64_t limit) {
    return Async::blockOn([&] { return store.notes.expiredTrashedNoteIds(beforeMs, limit); });
}

void setTrashed(NotesStore& store, const std::string& id, std::int64_t deletedAt,
                std::optional<std::string> source) {
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET deleted_at = ?, deleted_source = ? WHERE id = ?",
                   {deletedAt, source ? SQLite::Value(*source) : SQLite::Value(nullptr), id});
    });
}

void setNotebookDeleted(NotesStore& store, const std::string& id,
                        std::optional<std::int64_t> deletedAt) {
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notebooks SET deleted_at = ? WHERE id = ?",
                   {deletedAt ? SQLite::Value(*deletedAt) : SQLite::Value(nullptr), id});
    });
}

TEST(NoteTrash, PagesLoseAndRepeatNothingAcrossOneMillisecond) {
    NotesStore store;
    std::vector<std::pair<std::int64_t, std::string>> expectedOrder;
    for (int i = 0; i < 7; ++i) {
        const auto note = store.notes.createNote("nb", "n", "b");
        // Three notes share 500 ms, two share 300 ms.
        const std::int64_t deletedAt = i < 3 ? 500 : i < 5 ? 300 : 100 + i;
        setTrashed(store, note.id, deletedAt, "user");
        expectedOrder.emplace_back(deletedAt, note.id);
    }
    store.notes.createNote("nb", "live", "b");
    std::sort(expectedOrder.rbegin(), expectedOrder.rend());

    for (std::int64_t size : {1, 2, 3, 7}) {
        std::vector<std::string> seen;
        std::optional<TrashCursor> cursor;
        for (int pages = 0; pages < 20; ++pages) {
            const auto current = page(store, cursor, size);
            EXPECT_EQ(current.totalCount, 7);
            for (const auto& trashed : current.notes)
                seen.push_back(trashed.note.id);
            EXPECT_EQ(current.hasMore, current.nextCursor.has_value());
            if (!current.hasMore)
                break;
            EXPECT_EQ(current.nextCursor->id, current.notes.back().note.id);
            EXPECT_EQ(current.nextCursor->deletedAtMs, current.notes.back().note.deletedAt);
            cursor = current.nextCursor;
        }
        std::vector<std::string> expectedIds;
        for (const auto& [deletedAt, id] : expectedOrder)
            expectedIds.push_back(id);
        EXPECT_EQ(seen, expectedIds) << "page size " << size;
    }
    const auto full = page(store, std::nullopt, 7);
    EXPECT_FALSE(full.hasMore);
    EXPECT_FALSE(full.nextCursor);
    const auto none = page(store, std::nullopt, 0);
    EXPECT_TRUE(none.notes.empty());
    EXPECT_TRUE(none.hasMore);
    EXPECT_FALSE(none.nextCursor);
}

TEST(NoteTrash, AnEmptyTrashIsTheEmptyPage) {
    NotesStore store;
    store.notes.createNote("nb", "live", "b");
    EXPECT_EQ(page(store, std::nullopt, 20), TrashedNotesPage::empty);
}

TEST(NoteTrash, ProvenanceFollowsTheNotebook) {
    NotesStore store;
    const auto notebook = store.notebooks.insert(Notebook::make("Work", "sage", std::nullopt));
    const auto together = store.notes.createNote(notebook.id, "together", "b");
    const auto byUser = store.notes.createNote(notebook.id, "user", "b");
    const auto byCascade = store.notes.createNote(notebook.id, "cascade", "b");
    const auto earlier = store.notes.createNote(notebook.id, "earlier", "b");
    const auto orphan = store.notes.createNote("no-notebook", "orphan", "b");
    setNotebookDeleted(store, notebook.id, 1000);
    setTrashed(store, together.id, 1000, std::nullopt);
    setTrashed(store, byUser.id, 1000, "user");
    setTrashed(store, byCascade.id, 900, "notebook_delete");
    setTrashed(store, earlier.id, 800, std::nullopt);
    setTrashed(store, orphan.id, 700, std::nullopt);

    auto byId = [&] {
        std::map<std::string, TrashedNote> found;
        for (auto& trashed : page(store, std::nullopt, 10).notes)
            found.emplace(trashed.note.id, trashed);
        return found;
    };
    auto trash = byId();
    EXPECT_EQ(trash.at(together.id).provenance, NoteTrashProvenance::notebookRemoved);
    EXPECT_EQ(trash.at(byUser.id).provenance, NoteTrashProvenance::userDeleted);
    EXPECT_EQ(trash.at(byCascade.id).provenance, NoteTrashProvenance::notebookRemoved);
    EXPECT_EQ(trash.at(earlier.id).provenance, NoteTrashProvenance::userDeleted);
    EXPECT_EQ(trash.at(together.id).notebookName, "Work");
    EXPECT_EQ(trash.at(together.id).notebookHue, "sage");
    EXPECT_FALSE(trash.at(together.id).notebookIsLive);
    EXPECT_EQ(trash.at(orphan.id).provenance, NoteTrashProvenance::userDeleted);
    EXPECT_FALSE(trash.at(orphan.id).notebookName);
    EXPECT_FALSE(trash.at(orphan.id).notebookHue);
    EXPECT_FALSE(trash.at(orphan.id).notebookIsLive);

    setNotebookDeleted(store, notebook.id, std::nullopt);
    trash = byId();
    EXPECT_EQ(trash.at(together.id).provenance, NoteTrashProvenance::userDeleted);
    EXPECT_TRUE(trash.at(together.id).notebookIsLive);
    EXPECT_EQ(trash.at(byCascade.id).provenance, NoteTrashProvenance::notebookRemoved);
}

TEST(NoteTrash, ExpiredIdsAreOnlyThoseTheUserTrashedBeforeTheCutOff) {
    NotesStore store;
    const auto notebook = store.notebooks.insert(Notebook::make("Gone", "sage", std::nullopt));
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    std::map<std::string, std::string> ids;
    for (const auto* name :
         {"old", "older", "oldest", "tie", "inside", "cascade", "together", "unknown", "legacy"})
        ids[name] = store.notes.createNote(notebook.id, name, "b").id;
    store.notes.moveNote(ids["legacy"], home);
    setTrashed(store, ids["oldest"], 100, "user");
    setTrashed(store, ids["tie"], 100, "user");
    setTrashed(store, ids["older"], 200, "user");
    setTrashed(store, ids["old"], 300, "user");
    setTrashed(store, ids["inside"], 1000, "user");
    setTrashed(store, ids["cascade"], 150, "notebook_delete");
    setTrashed(store, ids["together"], 400, std::nullopt);
    setTrashed(store, ids["unknown"], 150, "retention");
    setTrashed(store, ids["legacy"], 400, std::nullopt);
    setNotebookDeleted(store, notebook.id, 400);

    const auto firstTie = std::min(ids["oldest"], ids["tie"]);
    const auto secondTie = std::max(ids["oldest"], ids["tie"]);
    EXPECT_EQ(
        expired(store, 1000, 500),
        (std::vector<std::string>{firstTie, secondTie, ids["older"], ids["old"], ids["legacy"]}));
    EXPECT_EQ(expired(store, 1000, 2), (std::vector<std::string>{firstTie, secondTie}));
    EXPECT_EQ(expired(store, 300, 500),
              (std::vector<std::string>{firstTie, secondTie, ids["older"]}));
    EXPECT_TRUE(expired(store, 1000, 0).empty());

    // A note removed with its notebook through the repositories is never listed either.
    const auto cascaded = store.notebooks.insert(Notebook::make("Cascade", "rust", std::nullopt));
    const auto inCascade = store.notes.createNote(cascaded.id, "c", "b");
    store.notebooks.deleteNotebook(cascaded.id, NotebookRepository::DeleteStrategy::cascade);
    const auto all = expired(store, std::numeric_limits<std::int64_t>::max(), 500);
    EXPECT_EQ(std::count(all.begin(), all.end(), inCascade.id), 0);
}

TEST(NoteTallies, HoldAtTheCutOffAndCountLiveNotesOnly) {
    NotesStore store;
    const auto atCutOff = store.notes.createNote("a", "1", "b");
    const auto before = store.notes.createNote("a", "2", "b");
    const auto pinned = store.notes.createNote("b", "3", "b");
    const auto trashed = store.notes.createNote("c", "4", "b");
    store.notes.setPinned(pinned.id, true);
    store.notes.setFavorite(before.id, true);
    store.notes.setFavorite(trashed.id, true);
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET edited_at_ms = 5000 WHERE id = ?", {atCutOff.id});
        db.execute("UPDATE notes SET edited_at_ms = 4999 WHERE id = ?", {before.id});
        db.execute("UPDATE notes SET edited_at_ms = 7000 WHERE id = ?", {pinned.id});
    });
    store.notes.deleteNote(trashed.id);

    EXPECT_EQ(store.notes.filterTallies(5000), (NoteFilterTallies{3, 2, 1, 1}));
    EXPECT_EQ(store.notes.filterTallies(5001), (NoteFilterTallies{3, 1, 1, 1}));
    EXPECT_EQ(store.notes.notebookAggregates(),
              (std::map<std::string, NotebookAggregate>{{"a", {2, 5000}}, {"b", {1, 7000}}}));

    NotesStore empty;
    EXPECT_EQ(empty.notes.filterTallies(0), NoteFilterTallies::zero);
    EXPECT_TRUE(empty.notes.notebookAggregates().empty());
}

}  // namespace note_trash_test
