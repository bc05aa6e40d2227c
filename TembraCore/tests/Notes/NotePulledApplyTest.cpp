#include <gtest/gtest.h>

#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_pulled_apply_test {

constexpr std::string_view copySuffix = " (conflicted copy)";

// The note as another device wrote it: the stored envelope one version on, new texts.
Note pulledVersion(const Note& stored, std::optional<std::string> title,
                   std::optional<std::string> body) {
    Note pulled = stored;
    pulled.title = std::move(title);
    pulled.bodyMarkdown = std::move(body);
    pulled.version += 1;
    pulled.originDeviceId = "device-2";
    pulled.updatedAt += 1;
    return pulled;
}

void queue(NotesStore& store, const std::string& rowId, const std::string& operation) {
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("DELETE FROM sync_queue WHERE row_id = ?", {rowId});
        if (!operation.empty())
            db.execute(
                "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, "
                "enqueued_at_ms, attempts) VALUES ('notes', ?, ?, NULL, 1, 0)",
                {rowId, operation});
    });
}

std::vector<Note> copies(NotesStore& store) {
    std::vector<Note> found;
    for (const auto& row : store.database.rows("SELECT * FROM notes WHERE title LIKE ?",
                                               {"%" + std::string(copySuffix)}))
        found.push_back(Note::fromRow(row));
    return found;
}

TEST(PulledNote, KeepsPendingLocalTextAsAConflictedCopy) {
    struct Case {
        const char* name;
        std::optional<std::string> localTitle;
        std::optional<std::string> localBody;
        bool localTrashed;
        std::string pending;  // the note's queued operation, "" for none
        std::optional<std::string> pulledTitle;
        std::optional<std::string> pulledBody;
        bool pulledTrashed;
        std::optional<std::string> copyTitle;  // absent: no copy
    };
    const std::vector<Case> cases{
        {"pending local body", "Plan", "alpha", false, "update", "Plan", "beta", false,
         "Plan (conflicted copy)"},
        {"absent local title", std::nullopt, "alpha", false, "update", "T", "beta", false,
         "Untitled (conflicted copy)"},
        {"empty local title", "", "alpha", false, "insert", "T", "beta", false,
         "Untitled (conflicted copy)"},
        {"only the titles differ", "Mine", "same", false, "update", "Theirs", "same", false,
         std::nullopt},
        {"absent body equals empty", "t", "", false, "update", "t", std::nullopt, false,
         std::nullopt},
        {"nothing pending", "t", "alpha", false, "", "t", "beta", false, std::nullopt},
        {"only a byte upload pending", "t", "alpha", false, "asset_upload", "t", "beta", false,
         std::nullopt},
        {"empty local body", "t", "", false, "update", "t", "beta", false, std::nullopt},
        {"local note in the trash", "t", "alpha", true, "soft_delete", "t", "beta", false,
         std::nullopt},
        {"pulled note in the trash", "t", "alpha", false, "update", "t", "beta", true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        NotesStore store;
        const auto local = store.notes.createNote("nb-1", c.localTitle, c.localBody);
        if (c.localTrashed)
            store.notes.deleteNote(local.id);
        queue(store, local.id, c.pending);
        const auto before = store.outbox("notes", local.id);
        auto pulled = pulledVersion(*store.notes.fetchIncludingDeleted(local.id), c.pulledTitle,
                                    c.pulledBody);
        if (c.pulledTrashed) {
            pulled.deletedAt = pulled.updatedAt;
            pulled.deletedSource = "user";
        } else {
            pulled.deletedAt.reset();
            pulled.deletedSource.reset();
        }
        store.notes.applyRemote(pulled, false);

        const auto stored = store.notes.fetchIncludingDeleted(local.id);
        EXPECT_EQ(stored->bodyMarkdown, c.pulledBody) << c.name;
        EXPECT_EQ(stored->title, c.pulledTitle) << c.name;
        EXPECT_EQ(stored->version, pulled.version) << c.name;
        EXPECT_EQ(store.outbox("notes", local.id), before) << c.name;
        const auto made = copies(store);
        if (!c.copyTitle) {
            EXPECT_TRUE(made.empty()) << c.name;
        } else if (made.size() != 1u) {
            ADD_FAILURE() << c.name << ": " << made.size() << " copies";
        } else {
            const auto& copy = made[0];
            EXPECT_EQ(copy.title, c.copyTitle) << c.name;
            EXPECT_EQ(copy.bodyMarkdown, c.localBody) << c.name;
            EXPECT_EQ(copy.notebookId, "nb-1") << c.name;
            EXPECT_NE(copy.id, local.id) << c.name;
            EXPECT_EQ(copy.version, 1) << c.name;
            EXPECT_FALSE(copy.isPinned || copy.isFavorite || copy.deletedAt) << c.name;
            EXPECT_EQ(copy.originDeviceId, "device-1") << c.name;
            EXPECT_EQ(copy.snippet, c.localBody) << c.name;
            EXPECT_EQ(store.outbox("notes", copy.id), std::vector<std::string>{"insert"}) << c.name;
        }
        store.expectIndexMatchesLiveNotes();
    }
}

TEST(PulledNote, ANewPulledNoteGetsItsDerivedRowsWithoutAnOutboxRow) {
    NotesStore store;
    auto pulled =
        Note::make("nb", "From afar", "see [x](tembra-note://target) ![i](tembra-attachment://a1)");
    pulled.id = "pulled-1";
    pulled.version = 3;
    pulled.originDeviceId = "device-2";
    pulled.editedAtMs = 5;
    const auto applied = store.notes.applyRemote(pulled, false);
    EXPECT_EQ(applied.snippet, "see x i");
    EXPECT_EQ(store.notes.fetch("pulled-1")->snippet, "see x i");
    EXPECT_EQ(store.notes.fetch("pulled-1")->version, 3);
    EXPECT_EQ(store.outboxSize(), 0);
    EXPECT_EQ(store.search("afar"), std::vector<std::string>{"pulled-1"});
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE source_note_id = 'pulled-1' AND "
                          "deleted_at IS NULL"),
              1);
    store.expectIndexMatchesLiveNotes();
}

TEST(PulledNote, TheIndexFollowsPullsAcrossTheTrashBoundary) {
    NotesStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto kept = store.notes.createNote(home, "kept", "alpha [k](tembra-note://kept-target)");
    const auto bare = store.notes.createNote(home, std::nullopt, std::nullopt);
    const auto local = store.notes.createNote(home, "local", "gamma");
    store.notes.deleteNote(local.id);

    // Trashed elsewhere while live here: the entry goes with the texts stored here.
    auto trashKept = pulledVersion(*store.notes.fetch(kept.id), "kept", "alpha changed there");
    trashKept.deletedAt = trashKept.updatedAt;
    trashKept.deletedSource = "user";
    store.notes.applyRemote(trashKept, false);
    auto trashBare = pulledVersion(*store.notes.fetch(bare.id), std::nullopt, std::nullopt);
    trashBare.deletedAt = trashBare.updatedAt;
    store.notes.applyRemote(trashBare, false);
    store.expectIndexMatchesLiveNotes();
    EXPECT_TRUE(store.search("alpha").empty());
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE source_note_id = ? AND "
                          "deleted_at IS NULL",
                          {kept.id}),
              0);

    // Restored elsewhere while trashed here: a fresh entry, no "delete" of the trashed texts.
    auto restoreLocal =
        pulledVersion(*store.notes.fetchIncludingDeleted(local.id), "local", "delta");
    restoreLocal.deletedAt.reset();
    restoreLocal.deletedSource.reset();
    store.notes.applyRemote(restoreLocal, false);
    store.expectIndexMatchesLiveNotes();
    EXPECT_EQ(store.search("delta"), std::vector<std::string>{local.id});

    // Both ways again, then local writes on top.
    auto backAgain = pulledVersion(*store.notes.fetchIncludingDeleted(kept.id), "kept", "epsilon");
    backAgain.deletedAt.reset();
    store.notes.applyRemote(backAgain, false);
    auto trashedAgain = pulledVersion(*store.notes.fetch(local.id), "local", "delta");
    trashedAgain.deletedAt = trashedAgain.updatedAt;
    store.notes.applyRemote(trashedAgain, false);
    store.notes.restoreNote(local.id, home);
    store.notes.restoreNote(bare.id, home);
    store.notes.updateBody(kept.id, "zeta");
    store.expectIndexMatchesLiveNotes();
    EXPECT_EQ(store.search("zeta"), std::vector<std::string>{kept.id});
    EXPECT_EQ(store.search("delta"), std::vector<std::string>{local.id});
}

TEST(PulledNote, AFailureLeavesNeitherThePulledRowNorTheCopy) {
    NotesStore store;
    const auto local = store.notes.createNote("nb", "t", "alpha");
    auto pulled = pulledVersion(*store.notes.fetch(local.id), "t", "beta");
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_links BEFORE INSERT ON note_links BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
    });
    pulled.bodyMarkdown = "beta [l](tembra-note://other)";
    EXPECT_THROW(store.notes.applyRemote(pulled, false), TembraDatabaseError);
    EXPECT_EQ(store.notes.fetch(local.id)->bodyMarkdown, "alpha");
    EXPECT_TRUE(copies(store).empty());
    store.expectIndexMatchesLiveNotes();
}

}  // namespace note_pulled_apply_test
