#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notes/NoteLinkRepository.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;
namespace fs = std::filesystem;

namespace note_purge_test {

// An account folder with its attachments folder, a sibling whose name begins the same, and a
// folder outside both.
struct PurgeStore : NotesStore {
    fs::path root = database.folder.path() / "notes-attachments";
    fs::path sibling = database.folder.path() / "notes-attachments-old";
    fs::path outside = database.folder.path() / "elsewhere";
    NoteLinkRepository links{database.pool, testIdentity(), policy, database.telemetry()};

    PurgeStore() {
        fs::create_directories(root);
        fs::create_directories(sibling);
        fs::create_directories(outside);
    }

    static void touch(const fs::path& path) { std::ofstream(path) << "bytes"; }

    // A trashed note with one attachment row per relative path, its files made under the root.
    std::string trashedNoteWith(const std::vector<std::string>& relativePaths) {
        const auto note = notes.createNote("nb", "t", "b");
        addAttachments(note.id, relativePaths);
        notes.deleteNote(note.id);
        return note.id;
    }

    void addAttachments(const std::string& noteId, const std::vector<std::string>& relativePaths) {
        for (const auto& relativePath : relativePaths) {
            auto row = attachment(noteId, noteId + "-" + std::to_string(++attachmentCount));
            database.pool->write([&](SQLite::Connection& db) {
                db.execute("UPDATE note_attachments SET relative_path = ? WHERE id = ?",
                           {relativePath, row.id});
            });
        }
    }

    std::int64_t rowsOf(const std::string& noteId) {
        return count("SELECT COUNT(*) FROM notes WHERE id = ?", {noteId}) +
               count("SELECT COUNT(*) FROM note_attachments WHERE note_id = ?", {noteId}) +
               count(
                   "SELECT COUNT(*) FROM note_links WHERE source_note_id = ? OR target_note_id "
                   "= ?",
                   {noteId, noteId});
    }

    std::vector<std::string> purgeSet(std::vector<std::string> ids) {
        return Async::blockOn([&] { return notes.purgeNotes(ids, root); });
    }

    int attachmentCount = 0;
};

std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(NotePurge, OneNoteGoesWithItsRowsLinksAndFiles) {
    PurgeStore store;
    const auto target = store.notes.createNote("nb", "target", "b");
    const auto linking =
        store.notes.createNote("nb", "linking", "[t](tembra-note://" + target.id + ")");
    store.addAttachments(target.id, {"a.png", "b.png"});
    store.touch(store.root / "a.png");
    store.touch(store.root / "b.png");
    store.touch(store.root / "other.png");
    store.notes.deleteNote(target.id);
    const auto outboxBefore = store.outboxSize();

    store.notes.purgeNote(target.id, store.root);
    EXPECT_EQ(store.rowsOf(target.id), 0);
    EXPECT_FALSE(fs::exists(store.root / "a.png"));
    EXPECT_FALSE(fs::exists(store.root / "b.png"));
    EXPECT_TRUE(fs::exists(store.root / "other.png"));
    EXPECT_TRUE(store.links.outgoingLinks(linking.id).empty());
    EXPECT_EQ(store.outboxSize(), outboxBefore);
    store.expectIndexMatchesLiveNotes();

    store.notes.purgeNote("no-such-note", store.root);
    const auto async = store.trashedNoteWith({"c.png"});
    store.touch(store.root / "c.png");
    Async::blockOn([&] { return store.notes.purgeNoteAsync(async, store.root); });
    EXPECT_EQ(store.rowsOf(async), 0);
    EXPECT_FALSE(fs::exists(store.root / "c.png"));
}

TEST(NotePurge, ALiveNoteFailsTheCallAndTouchesNoFile) {
    PurgeStore store;
    const auto live = store.notes.createNote("nb", "live", "b");
    store.addAttachments(live.id, {"live.png"});
    const auto trashed = store.trashedNoteWith({"trashed.png"});
    store.touch(store.root / "live.png");
    store.touch(store.root / "trashed.png");

    try {
        store.notes.purgeNote(live.id, store.root);
        ADD_FAILURE() << "a live note was purged";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
    }
    EXPECT_THROW(store.purgeSet({trashed, live.id}), TembraDatabaseError);
    EXPECT_GT(store.rowsOf(trashed), 0);
    EXPECT_GT(store.rowsOf(live.id), 0);
    EXPECT_TRUE(fs::exists(store.root / "live.png"));
    EXPECT_TRUE(fs::exists(store.root / "trashed.png"));
}

TEST(NotePurge, ASetIsPurgedOnceEachInOneWrite) {
    PurgeStore store;
    const auto first = store.trashedNoteWith({"1.png"});
    const auto second = store.trashedNoteWith({});
    const auto kept = store.trashedNoteWith({"kept.png"});
    store.touch(store.root / "1.png");
    store.touch(store.root / "kept.png");

    EXPECT_TRUE(store.purgeSet({}).empty());
    EXPECT_EQ(sorted(store.purgeSet({first, second, first, "no-such-note"})),
              sorted({first, second}));
    EXPECT_EQ(store.rowsOf(first) + store.rowsOf(second), 0);
    EXPECT_FALSE(fs::exists(store.root / "1.png"));
    EXPECT_TRUE(fs::exists(store.root / "kept.png"));
    EXPECT_GT(store.rowsOf(kept), 0);
}

TEST(NotePurge, EmptyingTheTrashLeavesLiveNotesAndTheirFiles) {
    PurgeStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto live = store.notes.createNote(home, "live", "b");
    store.addAttachments(live.id, {"live.png"});
    const auto byUser = store.trashedNoteWith({"user.png"});
    const auto notebook = store.notebooks.insert(Notebook::make("Gone", "sage", std::nullopt));
    const auto withNotebook = store.notes.createNote(notebook.id, "with", "b");
    store.addAttachments(withNotebook.id, {"with.png"});
    store.notebooks.deleteNotebook(notebook.id, NotebookRepository::DeleteStrategy::cascade);
    for (const auto* name : {"live.png", "user.png", "with.png"})
        store.touch(store.root / name);

    const auto purged =
        Async::blockOn([&] { return store.notes.purgeAllTrashedNotes(store.root); });
    EXPECT_EQ(sorted(purged), sorted({byUser, withNotebook.id}));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM notes WHERE deleted_at IS NOT NULL"), 0);
    EXPECT_FALSE(fs::exists(store.root / "user.png"));
    EXPECT_FALSE(fs::exists(store.root / "with.png"));
    EXPECT_TRUE(fs::exists(store.root / "live.png"));
    EXPECT_TRUE(store.notes.fetch(live.id));
    EXPECT_TRUE(
        Async::blockOn([&] { return store.notes.purgeAllTrashedNotes(store.root); }).empty());
}

TEST(NotePurge, RemovesOnlyFilesInsideTheResolvedAttachmentsFolder) {
    PurgeStore store;
    fs::create_directory_symlink(store.outside, store.root / "link");
    fs::create_directories(store.root / "sub");
    const std::vector<fs::path> survivors{store.outside / "x.png", store.sibling / "y.png",
                                          store.outside / "z.png"};
    for (const auto& file : survivors)
        store.touch(file);
    store.touch(store.root / "sub" / "inside.png");
    store.touch(store.root / "plain.png");
    const auto note = store.trashedNoteWith({
        "../elsewhere/x.png",
        "../notes-attachments-old/y.png",
        "link/z.png",
        "sub/../link/z.png",
        store.outside.string() + "/x.png",
        "sub/inside.png",
        "plain.png",
        "missing.png",
        "",
        ".",
    });

    store.notes.purgeNote(note, store.root);
    EXPECT_EQ(store.rowsOf(note), 0);
    for (const auto& file : survivors)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(store.root / "sub" / "inside.png"));
    EXPECT_FALSE(fs::exists(store.root / "plain.png"));
    EXPECT_TRUE(fs::is_directory(store.root));
    EXPECT_TRUE(fs::is_directory(store.root / "sub"));
}

TEST(NotePurge, AnAttachmentsFolderReachedThroughALinkStillWorks) {
    PurgeStore store;
    const auto alias = store.database.folder.path() / "alias";
    fs::create_directory_symlink(store.root, alias);
    store.touch(store.root / "a.png");
    store.touch(store.outside / "b.png");
    const auto note = store.trashedNoteWith({"a.png", "../elsewhere/b.png"});
    store.notes.purgeNote(note, alias.string() + "/");
    EXPECT_FALSE(fs::exists(store.root / "a.png"));
    EXPECT_TRUE(fs::exists(store.outside / "b.png"));
}

TEST(NotePurge, ASetLargerThanOneStatementBindsIsPurgedWhole) {
    PurgeStore store;
    // More ids than SQLite binds in one statement (32,766).
    constexpr int noteCount = 33'000;
    std::vector<std::string> ids;
    store.database.pool->write([&](SQLite::Connection& db) {
        for (int i = 0; i < noteCount; ++i) {
            auto note = Note::make("nb", "t", "b");
            note.id = "bulk-" + std::to_string(i);
            note.deletedAt = 1;
            db.save("notes", note.columnValues(), {"id"});
            ids.push_back(note.id);
        }
    });
    store.addAttachments(ids.front(), {"first.png"});
    store.addAttachments(ids.back(), {"last.png"});
    store.touch(store.root / "first.png");
    store.touch(store.root / "last.png");
    EXPECT_EQ(store.purgeSet(ids).size(), static_cast<std::size_t>(noteCount));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM notes"), 0);
    EXPECT_FALSE(fs::exists(store.root / "first.png"));
    EXPECT_FALSE(fs::exists(store.root / "last.png"));
}

}  // namespace note_purge_test
