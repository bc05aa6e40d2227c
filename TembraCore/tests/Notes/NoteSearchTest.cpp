#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "TembraCore/Notes/NoteSearch.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_search_test {

std::vector<std::string> sortedIds(const std::vector<NoteSearchHit>& hits) {
    std::vector<std::string> ids;
    for (const auto& hit : hits)
        ids.push_back(hit.note.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void setEdited(NotesStore& store, const std::string& id, std::int64_t editedAtMs) {
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET edited_at_ms = ? WHERE id = ?", {editedAtMs, id});
    });
}

// Notes in three notebooks, edited at 100, 200, ... ms, all holding the word "common".
struct FilterScene {
    NotesStore store;
    NotesSearch search{store.notes};
    std::vector<std::string> ids;  // in edit order

    FilterScene() {
        const std::vector<std::string> notebooks{"nb-a", "nb-a", "nb-b", "nb-c"};
        for (std::size_t i = 0; i < notebooks.size(); ++i) {
            const auto note =
                store.notes.createNote(notebooks[i], "note " + std::to_string(i), "common words");
            setEdited(store, note.id, 100 * static_cast<std::int64_t>(i + 1));
            ids.push_back(note.id);
        }
    }

    std::vector<std::string> expected(const std::vector<std::size_t>& which) const {
        std::vector<std::string> picked;
        for (auto index : which)
            picked.push_back(ids[index]);
        std::sort(picked.begin(), picked.end());
        return picked;
    }
};

TEST(NotesSearch, EveryFilterRestrictsSearchAndCountAlike) {
    FilterScene scene;
    const auto& ids = scene.ids;
    std::set<std::string> manyIds{ids[1], ids[3]};
    for (int i = 0; i < 700; ++i)
        manyIds.insert("absent-" + std::to_string(i));
    struct Case {
        const char* name;
        NoteSearchFilters filters;
        std::vector<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"none", NoteSearchFilters::none, {0, 1, 2, 3}},
        {"notebookId", {.notebookId = "nb-a"}, {0, 1}},
        {"notebookIds", {.notebookIds = std::set<std::string>{"nb-b", "nb-c"}}, {2, 3}},
        {"empty notebookIds", {.notebookIds = std::set<std::string>{}}, {}},
        {"notebookId and notebookIds disjoint",
         {.notebookId = "nb-a", .notebookIds = std::set<std::string>{"nb-b"}},
         {}},
        {"notebookId and notebookIds overlapping",
         {.notebookId = "nb-a", .notebookIds = std::set<std::string>{"nb-a", "nb-b"}},
         {0, 1}},
        {"noteId", {.noteId = ids[2]}, {2}},
        {"attachmentNoteIds", {.attachmentNoteIds = std::set<std::string>{ids[0], ids[3]}}, {0, 3}},
        {"empty attachmentNoteIds", {.attachmentNoteIds = std::set<std::string>{}}, {}},
        {"taggedNoteIds", {.taggedNoteIds = std::set<std::string>{ids[1]}}, {1}},
        {"empty taggedNoteIds", {.taggedNoteIds = std::set<std::string>{}}, {}},
        {"attachments and tags",
         {.attachmentNoteIds = std::set<std::string>{ids[0], ids[1]},
          .taggedNoteIds = std::set<std::string>{ids[1], ids[2]}},
         {1}},
        {"more ids than one statement binds", {.taggedNoteIds = manyIds}, {1, 3}},
        {"fromMs at an edit includes it", {.fromMs = 200}, {1, 2, 3}},
        {"toMs at an edit excludes it", {.toMs = 300}, {0, 1}},
        {"fromMs and toMs", {.fromMs = 200, .toMs = 400}, {1, 2}},
        {"empty window", {.fromMs = 300, .toMs = 300}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sortedIds(scene.search.search("common", c.filters)), scene.expected(c.expected))
            << c.name;
        EXPECT_EQ(scene.search.count(c.filters), static_cast<std::int64_t>(c.expected.size()))
            << c.name;
    }
}

TEST(NotesSearch, ClausesAreTheSameForTheSameFilters) {
    const NoteSearchFilters filters{.notebookIds = std::set<std::string>{"b", "a"},
                                    .noteId = "n",
                                    .taggedNoteIds = std::set<std::string>{}};
    const auto clauses = NoteRepository::searchClauses(filters);
    EXPECT_EQ(clauses.fragments, (std::vector<std::string>{"AND n.notebook_id IN (?, ?)",
                                                           "AND n.id = ?", "AND n.id IN (NULL)"}));
    EXPECT_EQ(clauses.arguments,
              (std::vector<SQLite::Value>{std::string("a"), std::string("b"), std::string("n")}));
    EXPECT_EQ(NoteRepository::inListClause("x", -1), "AND x IN (NULL)");
}

TEST(NotesSearch, RanksLiveNotesAndNeverReturnsTheTrash) {
    NotesStore store;
    NotesSearch search(store.notes);
    const auto once = store.notes.createNote("nb", "plain",
                                             "budget mentioned once among many "
                                             "other words of a longer body text");
    const auto often = store.notes.createNote("nb", "budget", "budget budget budget");
    const auto titled = store.notes.createNote("nb", "budget only in the title", std::nullopt);
    const auto trashed = store.notes.createNote("nb", "gone", "budget and zeppelin");

    store.notes.deleteNote(trashed.id);
    const auto hits = search.search("budget", NoteSearchFilters::none);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].note.id, often.id);
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_LE(hits[i - 1].rank, hits[i].rank);
    EXPECT_LT(hits[0].rank, 0.0);
    const auto titleHit = std::find_if(hits.begin(), hits.end(),
                                       [&](const auto& hit) { return hit.note.id == titled.id; });
    ASSERT_NE(titleHit, hits.end());
    EXPECT_EQ(titleHit->cleanSnippet, "");
    EXPECT_TRUE(titleHit->snippetMatchRanges.empty());
    EXPECT_TRUE(search.search("zeppelin", NoteSearchFilters::none).empty());

    store.notes.restoreNote(trashed.id, "nb");
    EXPECT_EQ(sortedIds(search.search("zeppelin", NoteSearchFilters::none)),
              std::vector<std::string>{trashed.id});
    EXPECT_EQ(search.hits("budget", once.id).size(), 1u);
    EXPECT_EQ(search.hits("budget", once.id)[0].note.id, once.id);
    EXPECT_TRUE(store.notes.searchNotes("\"budget\"*", NoteSearchFilters::none, -1).empty());
    EXPECT_EQ(search.count(NoteSearchFilters::none), 4);
}

TEST(NotesSearch, ReturnsAtMostTwoHundredHits) {
    NotesStore store;
    NotesSearch search(store.notes);
    store.database.pool->write([&](SQLite::Connection& db) {
        for (int i = 0; i < 205; ++i) {
            auto note = Note::make("nb", "n" + std::to_string(i), "shared token");
            note.id = "note-" + std::to_string(i);
            db.save("notes", note.columnValues(), {"id"});
            db.execute(
                "INSERT INTO notes_fts(rowid, title, body_markdown) SELECT rowid, title, "
                "body_markdown FROM notes WHERE id = ?",
                {note.id});
        }
    });
    EXPECT_EQ(search.search("shared", NoteSearchFilters::none).size(), 200u);
    EXPECT_EQ(search.count(NoteSearchFilters::none), 205);
}

// Counts the statements that touch the index on every connection of a pool.
std::atomic<int> indexStatements{0};

int traceIndexStatement(unsigned, void*, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr && std::string_view(sql).find("notes_fts MATCH") != std::string_view::npos)
        ++indexStatements;
    return 0;
}

TEST(NotesSearch, ABlankQueryRunsNothingAndAFailedSearchIsEmpty) {
    TemporaryFolder folder;
    auto configuration = DatabaseConfiguration::standard("account");
    configuration.prepareConnection = [](SQLite::Connection& connection) {
        sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_STMT, traceIndexStatement, nullptr);
    };
    auto pool = SQLite::Pool::open(folder.path() / "tembra.sqlite", configuration);
    migrate(DatabaseTier::account, *pool);
    NoteRepository notes(pool, testIdentity(), std::make_shared<PermissiveLoggingPolicy>(), {});
    NotesSearch search(notes);
    notes.createNote("nb", "t", "word");

    indexStatements = 0;
    EXPECT_TRUE(search.search(" \t\n ", NoteSearchFilters::none).empty());
    EXPECT_TRUE(search.hits("   ", "any").empty());
    EXPECT_EQ(indexStatements.load(), 0);
    EXPECT_EQ(search.search("word", NoteSearchFilters::none).size(), 1u);
    EXPECT_EQ(indexStatements.load(), 1);

    pool->write([](SQLite::Connection& db) { db.execute("DROP TABLE notes_fts"); });
    EXPECT_TRUE(search.search("word", NoteSearchFilters::none).empty());
    EXPECT_THROW(notes.searchNotes("\"word\"*", NoteSearchFilters::none, 10), TembraDatabaseError);
    EXPECT_EQ(search.count(NoteSearchFilters::none), 1);
    pool->write([](SQLite::Connection& db) { db.execute("DROP TABLE notes"); });
    EXPECT_THROW(search.count(NoteSearchFilters::none), TembraDatabaseError);
}

TEST(NoteSearchSnippet, CleansMarkdownSyntax) {
    struct Case {
        const char* name;
        std::string raw;
        std::string clean;
    };
    const std::vector<Case> cases{
        {"level-2 heading", "## Plan\nnext", "Plan next"},
        {"level-4 heading keeps its marks", "#### Deep\nnext", "#### Deep next"},
        {"link keeps its label", "see [the plan](tembra-note://x) now", "see the plan now"},
        {"image goes with its alt text", "a ![chart](tembra-attachment://y) b", "a b"},
        {"table line goes", "before\n| a | b |\n|---|---|\nafter", "before after"},
        {"fence becomes one blank", "x```\ncode\nmore\n```y", "x y"},
        {"emphasis marks go inside words", "snake_case **bold** ~~old~~ ==hi== `c` a*b",
         "snakecase bold old hi c ab"},
        {"list and task markers", "- [x] done\n1. first\n* star", "done first star"},
        {"quote markers", "> quoted\n>also", "quoted also"},
        {"no-break space, CR and line separator collapse", "a\u00a0\u00a0b\r\nc\u2028d", "a b c d"},
        {"trimmed at both ends", "\n\t word \n", "word"},
        {"heading after a line separator", "x\u2028## y", "x y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteSearchSnippet::clean(c.raw), c.clean) << c.name;
}

TEST(NoteSearchSnippet, RangesFollowTheCleanedText) {
    struct Case {
        const char* name;
        std::string raw;
        std::string clean;
        std::vector<TextRange> ranges;
    };
    const std::vector<Case> cases{
        {"emphasis around a term",
         "**\x02"
         "budget\x03**  plan",
         "budget plan",
         {{0, 6}}},
        {"term inside a link label",
         "[a \x02"
         "b\x03](x) c",
         "a b c",
         {{2, 3}}},
        {"marks of a table line go with it",
         "x\n| \x02"
         "t\x03 |\ny \x02"
         "z\x03",
         "x y z",
         {{4, 5}}},
        {"unclosed start marker",
         "\x02"
         "a\x03 b \x02"
         "c",
         "a b c",
         {{0, 1}}},
        {"second start moves the start",
         "\x02"
         "a \x02"
         "b\x03",
         "a b",
         {{2, 3}}},
        {"stray end marker", "a\x03 b", "a b", {}},
        {"multi-byte text counts bytes",
         "é \x02"
         "ü\x03",
         "é ü",
         {{3, 5}}},
    };
    for (const auto& c : cases) {
        const auto split = NoteSearchSnippet::matchRanges(NoteSearchSnippet::clean(c.raw));
        EXPECT_EQ(split.text, c.clean) << c.name;
        EXPECT_EQ(split.ranges, c.ranges) << c.name;
    }
}

TEST(NotesSearch, HitsCarryTheRawAndTheCleanedSnippet) {
    NotesStore store;
    NotesSearch search(store.notes);
    store.notes.createNote("nb", "t", "## Budget\n\nThe **budget** is [set](tembra-note://x).");
    const auto hits = search.search("budget", NoteSearchFilters::none);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NE(hits[0].snippet.find("**\x02"
                                   "budget\x03**"),
              std::string::npos);
    EXPECT_EQ(hits[0].cleanSnippet, "Budget The budget is set.");
    EXPECT_EQ(hits[0].snippetMatchRanges, (std::vector<TextRange>{{0, 6}, {11, 17}}));
}

}  // namespace note_search_test
