#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NoteSearch.h"

// The notes search and the note trash on a real account file of 10,000 notes: one search with
// its snippets cleaned (the 200-hit cap reached), and trash pages of 50 at the top and deep down.
// No index covers the trashed notes, so every page and its count scan the table.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace note_search_trash_bench {

constexpr int noteCount = 10'000;
constexpr std::int64_t trashPageSize = 50;

std::string body(std::mt19937& random, int index) {
    static const std::vector<std::string> words{
        "plan",   "review", "meeting", "draft",   "launch",  "design",  "report",
        "client", "team",   "notes",   "quarter", "target",  "follow",  "issue",
        "sprint", "budget", "hiring",  "roadmap", "metrics", "deadline"};
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 2);  // "budget" is rare
    std::string text = "## Section " + std::to_string(index) + "\n\n";
    for (int word = 0; word < 120; ++word) {
        if (word % 15 == 0)
            text += word % 30 == 0 ? "\n- " : " **";
        text += words[pick(random)] + " ";
    }
    if (index % 20 == 0)
        text += "the **budget** for [the plan](tembra-note://x) | table | row |\n";
    return text;
}

// One account file per process, filled once: live notes indexed, and as many in the trash.
struct NotesFile {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-note-search-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::unique_ptr<NoteRepository> notes;

    NotesFile() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        const IdentityContext identity{"acct",   "primary", "user", "apple",
                                       "device", "install", "owner"};
        notes = std::make_unique<NoteRepository>(pool, identity,
                                                 std::make_shared<PermissiveLoggingPolicy>(),
                                                 [](const RepositoryTelemetryEvent&) {});
        std::mt19937 random(7);
        pool->write([&](SQLite::Connection& db) {
            for (int i = 0; i < 2 * noteCount; ++i) {
                const bool trashed = i >= noteCount;
                auto note = Note::make("nb-" + std::to_string(i % 12), "Note " + std::to_string(i),
                                       body(random, i));
                note.id = "note-" + std::to_string(100'000 + i);
                note.editedAtMs = 1'700'000'000'000 + i;
                if (trashed) {
                    // Deletions in bursts of the same millisecond, as a notebook deletion makes.
                    note.deletedAt = 1'700'000'000'000 + (i / 4);
                    note.deletedSource = "user";
                }
                db.save("notes", note.columnValues(), {"id"});
                if (!trashed)
                    db.execute(
                        "INSERT INTO notes_fts(rowid, title, body_markdown) SELECT rowid, title, "
                        "body_markdown FROM notes WHERE id = ?",
                        {note.id});
            }
        });
    }

    ~NotesFile() {
        notes.reset();
        pool.reset();
        fs::remove_all(folder);
    }

    static NotesFile& shared() {
        static NotesFile file;
        return file;
    }
};

void SearchWithSnippets(benchmark::State& state) {
    auto& file = NotesFile::shared();
    NotesSearch search(*file.notes);
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto found = search.search("budget plan", NoteSearchFilters::none);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(SearchWithSnippets)->Unit(benchmark::kMillisecond);

void CleanOneSnippet(benchmark::State& state) {
    const std::string raw =
        "…## Section 40\n\n- plan **review** meeting \x02"
        "budget\x03 for [the plan](x) | a | "
        "b |\n> quoted ==mark== `code` team notes quarter target follow issue sprint…";
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteSearchSnippet::clean(raw));
}
BENCHMARK(CleanOneSnippet)->Unit(benchmark::kMicrosecond);

void TrashPage(benchmark::State& state) {
    auto& file = NotesFile::shared();
    std::optional<TrashCursor> cursor;
    if (state.range(0) > 0) {
        // The cursor a reader holds after paging this far down.
        const auto row = file.pool->read([&](SQLite::Connection& db) {
            return db.fetchOne(
                "SELECT id, deleted_at FROM notes WHERE deleted_at IS NOT NULL ORDER BY "
                "deleted_at DESC, id DESC LIMIT 1 OFFSET ?",
                {state.range(0) - 1});
        });
        cursor = TrashCursor{row->integer("deleted_at"), row->text("id")};
    }
    for (auto _ : state) {
        auto page =
            Async::blockOn([&] { return file.notes->trashedNotesPage(cursor, trashPageSize); });
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(TrashPage)->Arg(0)->Arg(9'900)->ArgName("after")->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace note_search_trash_bench
