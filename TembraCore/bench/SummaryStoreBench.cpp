#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"

// The summary store's hot reads over a generated account: the day's spend, asked before every
// summary, over 100,000 summaries spread across 200 days; and the attendees of 500 recordings,
// each linked to its people through all three legs (the recording, its calendar event and its
// series UID) plus the user. The spend query's plan is printed once to standard error.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace summary_store_bench {

constexpr int summaryCount = 100'000;
constexpr int dayCount = 200;
constexpr int recordingCount = 500;
constexpr int personCount = 80;
constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t firstDayMs = 1'765'929'600'000;  // a UTC midnight

const std::string userSub = "bench-user";

void insertEnvelopeRow(SQLite::Connection& db, const std::string& table, const std::string& id,
                       const std::string& columns, const std::string& marks,
                       std::vector<SQLite::Value> values) {
    std::vector<SQLite::Value> all{id, userSub};
    all.insert(all.end(), values.begin(), values.end());
    db.execute("INSERT INTO " + table +
                   " (id, user_sub, origin_device_id, created_at, updated_at, version, "
                   "schema_version, role, " +
                   columns + ") VALUES (?, ?, 'device', 1, 1, 1, " + std::to_string(schemaVersion) +
                   ", 'owner', " + marks + ")",
               SQLite::Arguments(std::move(all)));
}

std::string recordingId(int index) {
    return "recording-" + std::to_string(index);
}

void generate(SQLite::Connection& db) {
    static const char* const statuses[] = {"completed", "completed", "completed", "pending",
                                           "failed"};
    for (int s = 0; s < summaryCount; ++s) {
        const std::int64_t at = firstDayMs + (s % dayCount) * dayMs + (s * 7919LL) % dayMs;
        insertEnvelopeRow(db, "summaries", "summary-" + std::to_string(s),
                          "transcription_id, status, cost_usd, generated_at_ms, deleted_at",
                          "?, ?, ?, ?, ?",
                          {recordingId(s % recordingCount), statuses[s % 5], 0.001 * (s % 17), at,
                           s % 11 == 0 ? SQLite::Value(at) : SQLite::Value(nullptr)});
    }
    for (int p = 0; p < personCount; ++p)
        insertEnvelopeRow(
            db, "persons", "person-" + std::to_string(p),
            "canonical_email, canonicalization_version, display_name", "?, 1, ?",
            {"person" + std::to_string(p) + "@example.com", "Person " + std::to_string(p)});
    for (int r = 0; r < recordingCount; ++r) {
        const auto event = "event-" + std::to_string(r);
        const auto series = "series-" + std::to_string(r % 50);
        insertEnvelopeRow(db, "transcriptions", recordingId(r), "source_event_id, ical_uid, state",
                          "?, ?, 'completed'", {event, series});
        const std::vector<std::pair<std::string, std::string>> legs = {
            {"transcription_id", recordingId(r)}, {"source_event_id", event}, {"ical_uid", series}};
        for (std::size_t leg = 0; leg < legs.size(); ++leg)
            for (int k = 0; k < 2; ++k)
                insertEnvelopeRow(
                    db, "person_participations",
                    "pp-" + std::to_string(r) + "-" + std::to_string(leg) + "-" + std::to_string(k),
                    "person_id, " + legs[leg].first, "?, ?",
                    {"person-" +
                         std::to_string((r * 5 + static_cast<int>(leg) * 3 + k) % personCount),
                     legs[leg].second});
        insertEnvelopeRow(db, "person_participations", "pp-" + std::to_string(r) + "-self",
                          "person_id, source_event_id, is_self", "'person-0', ?, 1", {event});
    }
}

struct Account {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-summary-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::unique_ptr<SummaryRepository> summaries;
    std::vector<std::string> recordingIds;

    Account() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        pool->write([](SQLite::Connection& db) { generate(db); });
        const IdentityContext identity{"bench",  userSub,   userSub, "local",
                                       "device", "install", "owner"};
        summaries = std::make_unique<SummaryRepository>(
            pool, identity, std::make_shared<PermissiveLoggingPolicy>(), nullptr);
        for (int r = 0; r < recordingCount; ++r)
            recordingIds.push_back(recordingId(r));
        printSpendPlan();
    }

    ~Account() {
        summaries.reset();
        pool.reset();
        fs::remove_all(folder);
    }

    void printSpendPlan() {
        pool->read([](SQLite::Connection& db) {
            std::cerr << "spend query plan:\n";
            for (const auto& row : db.fetchAll(
                     "EXPLAIN QUERY PLAN SELECT COALESCE(SUM(cost_usd), 0) AS spend FROM summaries "
                     "WHERE deleted_at IS NULL AND status != 'failed' AND generated_at_ms >= ? AND "
                     "generated_at_ms < ?",
                     {std::int64_t{0}, std::int64_t{1}}))
                std::cerr << "  " << row.text("detail") << "\n";
        });
    }
};

Account& account() {
    static Account shared;
    return shared;
}

void BM_DailySpendOver100kSummaries(benchmark::State& state) {
    auto& store = account();
    int day = 0;
    for (auto _ : state) {
        const auto at = firstDayMs + (day++ % dayCount) * dayMs + dayMs / 2;
        benchmark::DoNotOptimize(store.summaries->dailySpendUsd(at));
    }
}
BENCHMARK(BM_DailySpendOver100kSummaries)->Unit(benchmark::kMicrosecond);

void BM_AttendeesOf500Recordings(benchmark::State& state) {
    auto& store = account();
    for (auto _ : state) {
        auto attendees = store.pool->read([&](SQLite::Connection& db) {
            return MeetingAttendeeResolver::attendeesByTranscription(db, store.recordingIds,
                                                                     userSub);
        });
        if (attendees.size() != recordingCount)
            state.SkipWithError("not every recording has attendees");
        benchmark::DoNotOptimize(attendees);
    }
}
BENCHMARK(BM_AttendeesOf500Recordings)->Unit(benchmark::kMillisecond);

}  // namespace summary_store_bench
