#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Accounts/DeleteAllUserDataJob.h"
#include "TembraCore/Accounts/ExportAllUserDataJob.h"
#include "TembraCore/Accounts/UserOwnedTables.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Sync/SyncTableBindingFactory.h"

// The account data jobs on a large account: 100 recordings with 50,000 transcript lines and
// 5,000 notes, written through their repositories so the search indexes are in place. The export
// builds the whole document in memory; delete-all soft-deletes every row in its own write. Each
// reports the process's peak resident memory.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace account_data_jobs_bench {

constexpr int recordingCount = 100;
constexpr int linesPerRecording = 500;
constexpr int noteCount = 5'000;

class SilentNotifier final : public AccountNotifying {
  public:
    void post(std::string_view) const override {}
};

struct LargeAccount {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-account-data-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    IdentityContext identity{"acct", "primary", "user", "apple", "device", "install", "owner"};

    LargeAccount() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        seed();
    }
    ~LargeAccount() {
        pool.reset();
        fs::remove_all(folder);
    }

    void seed() {
        auto r = SyncBindingDependencies::make(pool, identity,
                                               std::make_shared<PermissiveLoggingPolicy>());
        for (int recording = 0; recording < recordingCount; ++recording) {
            Transcription meeting;
            meeting.eventSnapshotTitle = "Weekly sync / " + std::to_string(recording);
            meeting.state = "completed";
            const auto stored = r.transcriptions->insert(meeting);
            std::vector<TranscriptSegment> lines;
            lines.reserve(linesPerRecording);
            for (int index = 0; index < linesPerRecording; ++index) {
                TranscriptSegment line(stored.id,
                                       "We agreed to ship the draft by Friday, then review it "
                                       "together — line " +
                                           std::to_string(index));
                line.startMs = index * 4'000;
                line.endMs = index * 4'000 + 3'500;
                line.sequence = index;
                line.confidence = 0.9;
                lines.push_back(std::move(line));
            }
            r.segments->upsertBatch(std::move(lines));
        }
        const auto notebook = r.notebooks->insert(Notebook::make("Work", "sage", std::nullopt));
        for (int index = 0; index < noteCount; ++index)
            r.notes->createNote(notebook.id, "Note " + std::to_string(index),
                                "## Agenda\n\nFollow up on https://example.com/" +
                                    std::to_string(index) + " with the team.");
    }
};

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ExportLargeAccount(benchmark::State& state) {
    LargeAccount account;
    const ExportAllUserDataJob job(userOwnedTables(account.pool, account.identity));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto document = job.run(1'766'000'000'000);
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["documentMB"] = static_cast<double>(bytes) / 1e6;
    reportPeakMemory(state);
}
BENCHMARK(ExportLargeAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

void DeleteAllLargeAccount(benchmark::State& state) {
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<LargeAccount>();
        const DeleteAllUserDataJob job(
            userOwnedTables(account->pool, account->identity),
            std::make_shared<CalendarEventRepository>(account->pool, account->identity,
                                                      std::make_shared<PermissiveLoggingPolicy>(),
                                                      false, RepositoryTelemetry()),
            std::make_shared<KnownSpeakerRepository>(account->pool, account->identity),
            std::make_shared<SilentNotifier>());
        state.ResumeTiming();
        rows = job.run().userOwnedRows();
        state.PauseTiming();
        account.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    reportPeakMemory(state);
}
BENCHMARK(DeleteAllLargeAccount)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace account_data_jobs_bench
