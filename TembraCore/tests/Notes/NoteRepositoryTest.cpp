#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_repository_test {

TEST(NoteRepository, CreateStoresTheNoteWithItsOutboxRow) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", std::nullopt, "");
    EXPECT_EQ(note.version, 1);
    EXPECT_EQ(note.snippet, "");
    EXPECT_GE(note.editedAtMs, note.createdAt);
    EXPECT_EQ(note.userSub, "user-sub");
    EXPECT_EQ(note.originDeviceId, "device-1");
    EXPECT_EQ(store.notes.fetch(note.id), note);
    EXPECT_EQ(store.outbox("notes", note.id), std::vector<std::string>{"insert"});
    const auto payload =
        store.database.rows("SELECT payload_json FROM sync_queue")[0].text("payload_json");
    EXPECT_NE(payload.find("\"snippet\":\"\""), std::string::npos);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM notes_fts_docsize"), 1);
    EXPECT_EQ(store.notes.createEmptyNote("nb").bodyMarkdown, "");
}

TEST(NoteRepository, ContentEditsAreWrittenEvenWhenUnchanged) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "Same", "body");
    const auto edited = store.notes.updateTitle(note.id, "Same");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->version, 2);
    EXPECT_GE(edited->editedAtMs, note.editedAtMs);
    EXPECT_EQ(store.outbox("notes", note.id), std::vector<std::string>{"update"});
    EXPECT_FALSE(store.notes.updateBody("missing", "x"));
    EXPECT_FALSE(store.notes.updateTitle("missing", "x"));
}

TEST(NoteRepository, FlagsAndMovesWriteOnlyChanges) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "t", "b");
    const auto pinned = store.notes.setPinned(note.id, true);
    EXPECT_EQ(pinned->version, 2);
    EXPECT_EQ(pinned->editedAtMs, note.editedAtMs);
    const auto again = store.notes.setPinned(note.id, true);
    EXPECT_EQ(again->version, 2);
    EXPECT_EQ(store.notes.setFavorite(note.id, true)->version, 3);
    EXPECT_EQ(store.notes.moveNote(note.id, "nb")->version, 3);
    const auto moved = store.notes.moveNote(note.id, "no-such-notebook");
    EXPECT_EQ(moved->notebookId, "no-such-notebook");
    EXPECT_EQ(moved->version, 4);
    EXPECT_EQ(moved->editedAtMs, note.editedAtMs);
    EXPECT_EQ(store.notes.fetch(note.id), moved);
    EXPECT_FALSE(store.notes.setPinned("missing", true));
    EXPECT_FALSE(store.notes.moveNote("missing", "nb"));
    EXPECT_EQ(store.outbox("notes", note.id), std::vector<std::string>{"update"});
}

TEST(NoteRepository, DeleteReplacesPendingChangesButKeepsAttachmentUploads) {
    NotesStore store;
    const auto note =
        store.notes.createNote("nb", "t", "![a](tembra-attachment://att) [l](tembra-note://x)");
    store.attachment(note.id, "att");
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, enqueued_at_ms, "
            "attempts) VALUES ('note_attachments', 'att', 'asset_upload', NULL, 1, 0)");
    });
    store.notes.updateTitle(note.id, "t2");
    store.notes.deleteNote(note.id);
    EXPECT_EQ(store.outbox("notes", note.id), std::vector<std::string>{"soft_delete"});
    EXPECT_EQ(store.outbox("note_attachments", "att"),
              (std::vector<std::string>{"asset_upload", "soft_delete"}));
    const auto trashed = store.notes.fetchIncludingDeleted(note.id);
    EXPECT_EQ(trashed->deletedSource, "user");
    EXPECT_TRUE(trashed->deletedAt);
    EXPECT_FALSE(store.notes.fetch(note.id));

    const auto queued = store.outboxSize();
    store.notes.deleteNote(note.id);
    store.notes.deleteNote("missing");
    EXPECT_EQ(store.outboxSize(), queued);
    EXPECT_EQ(store.notes.fetchIncludingDeleted(note.id), trashed);
}

TEST(NoteRepository, RestoreReturnsTheNoteToALiveNotebook) {
    NotesStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto live = store.notebooks.insert(Notebook::make("Live", "sage", std::nullopt)).id;
    const auto kept =
        store.notes.createNote(live, "kept", "[l](tembra-note://x) ![a](tembra-attachment://att)");
    store.attachment(kept.id, "att");
    const auto orphan = store.notes.createNote("gone", "orphan", "b");
    store.notes.deleteNote(kept.id);
    store.notes.deleteNote(orphan.id);

    const auto restored = store.notes.restoreNote(kept.id, home);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->notebookId, live);
    EXPECT_FALSE(restored->deletedAt);
    EXPECT_FALSE(restored->deletedSource);
    EXPECT_EQ(restored->editedAtMs, kept.editedAtMs);
    EXPECT_EQ(store.outbox("notes", kept.id), std::vector<std::string>{"update"});
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE deleted_at IS NULL"), 1);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links"), 2);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachments WHERE deleted_at IS NULL"), 0);

    EXPECT_EQ(store.notes.restoreNote(orphan.id, home)->notebookId, home);
    EXPECT_FALSE(store.notes.restoreNote(orphan.id, home));
    EXPECT_FALSE(store.notes.restoreNote("missing", home));
}

TEST(NoteRepository, ListsLiveNotesLastEditedFirst) {
    NotesStore store;
    const auto first = store.notes.createNote("a", "1", "x");
    const auto second = store.notes.createNote("b", "2", "x");
    const auto third = store.notes.createNote("a", "3", "x");
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET edited_at_ms = 100 WHERE id = ?", {first.id});
        db.execute("UPDATE notes SET edited_at_ms = 300 WHERE id = ?", {second.id});
        db.execute("UPDATE notes SET edited_at_ms = 200 WHERE id = ?", {third.id});
    });
    store.notes.deleteNote(second.id);
    std::vector<std::string> ids;
    for (const auto& note : store.notes.listNotes())
        ids.push_back(note.id);
    EXPECT_EQ(ids, (std::vector<std::string>{third.id, first.id}));
    ids.clear();
    for (const auto& note : store.notes.notes("a"))
        ids.push_back(note.id);
    EXPECT_EQ(ids, (std::vector<std::string>{third.id, first.id}));
}

TEST(NoteRepository, AVersionThatCannotGrowFailsWithoutWriting) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "t", "b");
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET version = ? WHERE id = ?",
                   {std::numeric_limits<std::int64_t>::max(), note.id});
    });
    try {
        store.notes.updateBody(note.id, "changed");
        ADD_FAILURE() << "the write went through";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
    }
    EXPECT_EQ(store.notes.fetch(note.id)->bodyMarkdown, "b");
    store.expectIndexMatchesLiveNotes();
}

TEST(NoteRepository, WithoutASyncEngineNothingIsQueued) {
    NotesStore store;
    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    const auto note = store.notes.createNote("nb", "t", "b");
    store.notes.updateBody(note.id, "c");
    store.notes.deleteNote(note.id);
    EXPECT_EQ(store.outboxSize(), 0);
    EXPECT_TRUE(store.notes.fetchIncludingDeleted(note.id)->deletedAt);
}

}  // namespace note_repository_test
