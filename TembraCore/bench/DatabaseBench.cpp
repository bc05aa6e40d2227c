#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/tests/Support/FolderHost.h"

using namespace TembraCore;
namespace fs = std::filesystem;

using TembraCore::Testing::FolderHost;

namespace {

fs::path freshFolder() {
    static std::atomic<int> counter{0};
    auto folder = fs::temp_directory_path() /
                  ("tembra-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    return folder;
}

DatabaseManager::Pool openAccount(const fs::path& folder) {
    auto manager = std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder));
    IdentityContext identity;
    identity.accountId = "bench-account";
    return Async::blockOn([&] { return manager->accountPool(identity); });
}

// A new account file: create, configure and run all 35 migrations.
void BM_OpenAndMigrateNewAccountFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder();
        state.ResumeTiming();
        auto pool = openAccount(folder);
        state.PauseTiming();
        pool.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndMigrateNewAccountFile)->Unit(benchmark::kMillisecond);

// 10,000 transcript segments in write transactions of 50, each row with its envelope.
void BM_InsertSegmentsInBatchesOf50(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder();
        auto pool = openAccount(folder);
        const std::string transcription = UUIDv7::make().text();
        pool->write([&](SQLite::Connection& c) {
            c.execute(
                "INSERT INTO transcriptions (id, user_sub, origin_device_id, created_at, "
                "updated_at, version, schema_version) VALUES (?, 'u', 'd', 0, 0, 1, 35)",
                {transcription});
        });
        state.ResumeTiming();
        for (int batch = 0; batch < 200; ++batch) {
            pool->write([&](SQLite::Connection& c) {
                for (int i = 0; i < 50; ++i) {
                    const std::int64_t n = batch * 50 + i;
                    const std::int64_t now = UTCClock::nowMillis();
                    c.execute(
                        "INSERT INTO transcript_segments (transcription_id, start_ms, end_ms, "
                        "speaker, text, sequence, id, user_sub, origin_device_id, "
                        "created_at, updated_at, version, schema_version) "
                        "VALUES (?, ?, ?, 'speaker', ?, ?, ?, 'u', 'd', ?, ?, 1, 35)",
                        {transcription, n * 1000, n * 1000 + 900,
                         std::string("and so my fellow Americans ask not what your country "
                                     "can do for you"),
                         n, UUIDv7::make().text(), now, now});
                }
            });
        }
        state.PauseTiming();
        pool.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertSegmentsInBatchesOf50)->Unit(benchmark::kMillisecond);

}  // namespace
