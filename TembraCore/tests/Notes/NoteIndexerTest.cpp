#include <gtest/gtest.h>

#include "TembraCore/Notes/NoteIndexer.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_indexer_test {

TEST(NoteIndex, StaysEqualToAFreshIndexThroughEveryNoteWrite) {
    NotesStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    const auto work = store.notebooks.insert(Notebook::make("Work", "sage", std::nullopt)).id;
    const auto side = store.notebooks.insert(Notebook::make("Side", "rust", std::nullopt)).id;

    const auto plan = store.notes.createNote(work, "Plan", "alpha beta [b](tembra-note://x)");
    const auto bare = store.notes.createNote(work, std::nullopt, std::nullopt);
    const auto empty = store.notes.createEmptyNote(side);
    const auto draft = store.notes.createNote(side, "Draft", "gamma");
    store.expectIndexMatchesLiveNotes();

    store.notes.updateBody(plan.id, "delta **epsilon**");
    store.notes.updateTitle(plan.id, "Plan v2");
    store.notes.updateTitle(bare.id, "named now");
    store.notes.updateBody(empty.id, "filled");
    store.expectIndexMatchesLiveNotes();
    EXPECT_TRUE(store.search("alpha").empty());
    EXPECT_EQ(store.search("epsilon"), std::vector<std::string>{plan.id});

    store.notes.setPinned(plan.id, true);
    store.notes.setFavorite(draft.id, true);
    store.notes.moveNote(draft.id, work);
    store.expectIndexMatchesLiveNotes();

    store.notes.deleteNote(plan.id);
    store.notes.deleteNote(bare.id);
    store.expectIndexMatchesLiveNotes();
    EXPECT_TRUE(store.search("epsilon").empty());
    store.notes.restoreNote(plan.id, home);
    store.notes.restoreNote(bare.id, home);
    store.expectIndexMatchesLiveNotes();
    EXPECT_EQ(store.search("epsilon"), std::vector<std::string>{plan.id});

    store.notebooks.deleteNotebook(work, NotebookRepository::DeleteStrategy::moveToDefault);
    store.expectIndexMatchesLiveNotes();
    store.notebooks.deleteNotebook(side, NotebookRepository::DeleteStrategy::cascade);
    store.expectIndexMatchesLiveNotes();
    store.notes.restoreNote(empty.id, home);
    store.expectIndexMatchesLiveNotes();
    EXPECT_EQ(store.search("filled"), std::vector<std::string>{empty.id});
}

TEST(NoteIndex, GenericUpsertAndSoftDeleteKeepTheIndex) {
    NotesStore store;
    const auto home = store.notebooks.ensureDefaultNotebook("Notes", "graphite");
    auto note = store.notes.insert(Note::make(home, "Upserted", "first words"));
    EXPECT_EQ(note.snippet, "first words");
    note.bodyMarkdown = "second words";
    store.notes.insert(note);
    store.expectIndexMatchesLiveNotes();
    store.notes.softDelete(note.id);
    store.expectIndexMatchesLiveNotes();
    EXPECT_EQ(store.notes.fetchIncludingDeleted(note.id)->deletedSource, "user");
}

TEST(NoteIndex, SearchFoldsDiacriticsAndIndexesMarkdownAsWritten) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "Caf\u00e9 visit",
                                             "See [menu](https://example.com/carte) `ristretto`");
    EXPECT_EQ(store.search("cafe"), std::vector<std::string>{note.id});
    EXPECT_EQ(store.search("carte"), std::vector<std::string>{note.id});
    EXPECT_EQ(store.search("ristretto"), std::vector<std::string>{note.id});
}

TEST(NoteIndexer, MissingRowsAndAbsentOldTextsWriteNothing) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "kept", "body");
    const NoteIndexer indexer{testIdentity()};
    store.database.pool->write([&](SQLite::Connection& db) {
        indexer.updateFullText("no-such-note", {std::nullopt, std::nullopt, "ghost", "ghost"}, db);
        indexer.removeFullText("no-such-note", "kept", "body", db);
        indexer.removeFullText(note.id, std::nullopt, std::nullopt, db);
    });
    EXPECT_TRUE(store.search("ghost").empty());
    EXPECT_EQ(store.search("kept"), std::vector<std::string>{note.id});
    store.expectIndexMatchesLiveNotes();
}

}  // namespace note_indexer_test
