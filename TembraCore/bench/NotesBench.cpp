#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notes/NoteInlineScanner.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NotebookRepository.h"
#include "TembraCore/Sync/SyncQueueGate.h"

// The note markup on the editor's and the store's paths: the inline scanner over one
// 200-character line (run per keystroke), the block parser over a 100 KB note of ordinary
// Markdown and over 100 KB of hostile input (which must stay close to the ordinary figure), and
// one body save on a real account file with its snippet, links, attachments, index entry and
// outbox row.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace notes_bench {

std::string line200() {
    std::string line =
        "Ship **the new build** by `Friday`, see [the plan](tembra-note://0192) and ==check== "
        "the *numbers* with ~~Bob~~ Alice before the review; snake_case_names stay \\*literal\\* ";
    line.resize(200, 'x');
    return line;
}

std::string ordinaryNote() {
    const std::string section =
        "## Meeting notes\n\n"
        "We went through **the quarterly plan** and agreed on *three* changes. See "
        "[the brief](tembra-note://0192aa) and ![chart](tembra-attachment://0192bb).\n\n"
        "- [ ] send the `summary` to the team\n"
        "- [x] book the room\n\n"
        "- first point with ==highlight==\n"
        "  - nested detail\n"
        "- second point\n\n"
        "1. one\n2. two\n\n"
        "> quoted line\n> another line\n\n"
        "```\ncode line\n```\n\n";
    std::string note;
    while (note.size() < 100'000)
        note += section;
    return note;
}

std::string hostileNote() {
    std::string note;
    while (note.size() < 25'000)
        note += "[";
    while (note.size() < 50'000)
        note += "*==~~_";
    while (note.size() < 75'000)
        note += "[a](<";
    while (note.size() < 100'000)
        note += ">";
    return note;
}

void ScanEditorLine(benchmark::State& state) {
    const std::string line = line200();
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteInlineScanner::scan(line));
}
BENCHMARK(ScanEditorLine);

void ParseOrdinaryNote(benchmark::State& state) {
    const std::string note = ordinaryNote();
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteMarkupParser::parse(note));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(ParseOrdinaryNote)->Unit(benchmark::kMillisecond);

void ParseHostileNote(benchmark::State& state) {
    const std::string note = hostileNote();
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteMarkupParser::parse(note));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(ParseHostileNote)->Unit(benchmark::kMillisecond);

void SaveNoteBody(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("tembra-notes-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        auto pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                       DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::engineLive);
        const IdentityContext identity{"acct",   "primary", "user", "apple",
                                       "device", "install", "owner"};
        const auto policy = std::make_shared<PermissiveLoggingPolicy>();
        const RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
        NotebookRepository notebooks(pool, identity, policy, quiet);
        NoteRepository notes(pool, identity, policy, quiet);
        const auto home = notebooks.ensureDefaultNotebook("Notes", "graphite");
        const auto note = notes.createNote(home, "Weekly", "start");
        const std::string section = ordinaryNote().substr(0, 2'000);
        std::int64_t edit = 0;
        for (auto _ : state) {
            const std::string body = section + " edit " + std::to_string(++edit);
            benchmark::DoNotOptimize(notes.updateBody(note.id, body));
        }
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }
    fs::remove_all(folder);
}
BENCHMARK(SaveNoteBody)->Unit(benchmark::kMicrosecond);

}  // namespace notes_bench
