#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/Async/Spawn.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notes/NoteExporter.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NotebookRepository.h"
#include "TembraCore/Tags/LiveTagListQuery.h"

// The notes export of a large account (5,000 notes in 40 notebooks, an image in every second
// note: 2,500 files of 160 KiB, about 400 MB) built in memory, with the process's peak resident
// memory; and the tag list over 1,000 tags and 100,000 live note links.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace notes_export_tags_bench {

constexpr int exportNoteCount = 5'000;
constexpr std::size_t imageBytes = 160 * 1024;
constexpr int tagCount = 1'000;
constexpr int tagLinkCount = 100'000;

struct BenchAccount {
    fs::path folder;
    std::shared_ptr<SQLite::Pool> pool;
    IdentityContext identity{"acct", "primary", "user", "apple", "device", "install", "owner"};

    explicit BenchAccount(const std::string& name)
        : folder(fs::temp_directory_path() /
                 ("tembra-" + name + "-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
    }
    ~BenchAccount() {
        pool.reset();
        fs::remove_all(folder);
    }
};

struct ExportAccount : BenchAccount {
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    NoteRepository notes{pool, identity, policy, [](const RepositoryTelemetryEvent&) {}};
    NotebookRepository notebooks{pool, identity, policy, [](const RepositoryTelemetryEvent&) {}};
    NoteAttachmentRepository attachments{pool, identity, policy,
                                         [](const RepositoryTelemetryEvent&) {}};
    fs::path directory = folder / "notes-attachments";

    ExportAccount() : BenchAccount("export") {
        fs::create_directories(directory);
        const std::string image(imageBytes, '\x5A');
        pool->write([&](SQLite::Connection& db) {
            for (int n = 0; n < 40; ++n) {
                auto notebook = Notebook::make(
                    "Notebook " + std::to_string(n % 20), "sage",
                    n < 20 ? std::nullopt
                           : std::optional<std::string>("nb-" + std::to_string(n - 20)));
                notebook.id = "nb-" + std::to_string(n);
                db.save("notebooks", notebook.columnValues(), {"id"});
            }
            for (int i = 0; i < exportNoteCount; ++i) {
                const std::string id = "note-" + std::to_string(i);
                std::string body = "## Heading\n\nSome **text** with a [link](tembra-note://note-" +
                                   std::to_string((i + 1) % exportNoteCount) + ") and more.\n";
                if (i % 2 == 0) {
                    auto attachment = NoteAttachment::make(id, "", "image/png", "", imageBytes);
                    attachment.id = "att-" + std::to_string(i);
                    attachment.relativePath = attachment.id + ".png";
                    db.save("note_attachments", attachment.columnValues(), {"id"});
                    std::ofstream(directory / attachment.relativePath, std::ios::binary) << image;
                    body += "![pic](tembra-attachment://" + attachment.id + ")\n";
                }
                auto note = Note::make("nb-" + std::to_string(i % 40),
                                       "Note " + std::to_string(i % 900), body);
                note.id = id;
                note.editedAtMs = i;
                db.save("notes", note.columnValues(), {"id"});
            }
        });
    }
};

void ExportArchive(benchmark::State& state) {
    ExportAccount account;
    NotesExportAssembler assembler(account.notes, account.notebooks, account.attachments,
                                   account.directory);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto archive = assembler.makeArchive();
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["archiveMB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(ExportArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

struct TagAccount : BenchAccount {
    TagAccount() : BenchAccount("tags") {
        pool->write([&](SQLite::Connection& db) {
            for (int t = 0; t < tagCount; ++t)
                db.execute(
                    "INSERT INTO tags (id, parent_tag_id, name, created_at_ms, tint_index) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {"tag-" + std::to_string(t),
                     t >= 900 ? SQLite::Value("tag-" + std::to_string(t - 900))
                              : SQLite::Value(nullptr),
                     "Tag " + std::to_string(t), std::int64_t{t}, std::int64_t{t % 6}});
            for (int n = 0; n < 5'000; ++n) {
                auto note = Note::make("nb", "n", "b");
                note.id = "note-" + std::to_string(n);
                note.deletedAt = n % 10 == 0 ? std::optional<std::int64_t>(1) : std::nullopt;
                db.save("notes", note.columnValues(), {"id"});
            }
            for (int l = 0; l < tagLinkCount; ++l)
                db.execute(
                    "INSERT INTO tag_subjects (id, tag_id, subject_type, subject_id, "
                    "created_at_ms) VALUES (?, ?, 'note', ?, ?)",
                    {"link-" + std::to_string(l), "tag-" + std::to_string(l % tagCount),
                     "note-" + std::to_string((l * 7) % 5'000), std::int64_t{l}});
        });
    }
};

void TagList(benchmark::State& state) {
    TagAccount account;
    LiveTagListQuery query(account.pool);
    for (auto _ : state) {
        auto tags = query.readTags(TagSortOrder::mostUsed);
        benchmark::DoNotOptimize(tags);
    }
}
BENCHMARK(TagList)->Unit(benchmark::kMillisecond);

}  // namespace notes_export_tags_bench
