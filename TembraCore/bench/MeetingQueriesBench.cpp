#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <iostream>
#include <mutex>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Queries/MeetingAnalyticsQuery.h"
#include "TembraCore/Queries/MeetingListQuery.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"

// The screens' reads over a generated account: 2,000 calendar-linked meetings over 18 months,
// 50,000 transcript segments on the newest 250, a completed summary per meeting, action items,
// and 50 people whose participations use all three link legs. Budgets: the meetings list 100 ms,
// the meetings search 55 ms, the insights pass of four reads over twelve months 200 ms.
//
// TEMBRA_BENCH_DATA_DIR keeps the generated file in that folder; TEMBRA_BENCH_PLANS=1 prints the
// query plan of every statement the readers ran, at exit.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace {

constexpr int meetingCount = 2000;
constexpr int segmentedMeetings = 250;
constexpr int segmentsPerMeeting = 200;
constexpr int personCount = 50;
constexpr std::int64_t day = 86'400'000;
constexpr std::int64_t newestStart = 1'780'000'000'000;

const char* const words[] = {"budget",   "roadmap", "hiring",  "launch",   "customer", "design",
                             "pipeline", "quarter", "review",  "forecast", "risk",     "pricing",
                             "partner",  "support", "release", "security", "metrics",  "travel"};
constexpr int wordCount = sizeof(words) / sizeof(words[0]);

// Unsigned arithmetic: the generator wraps by design.
std::string sentence(int seedValue) {
    auto seed = static_cast<std::uint32_t>(seedValue);
    std::string text;
    for (std::uint32_t index = 0; index < 12; ++index) {
        text += (index ? " " : "") + std::string(words[(seed * 31u + index * 7u) % wordCount]);
        seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
    }
    return text;
}

std::string meetingId(int index) {
    char id[32];
    std::snprintf(id, sizeof id, "meeting-%05d", index);
    return id;
}

std::string personId(int index) {
    return "person-" + std::to_string(index);
}

// Meeting 0 is the newest; a meeting starts every 6.5 hours going back.
std::int64_t startOf(int index) {
    return newestStart - static_cast<std::int64_t>(index) * (day * 27 / 100);
}

void insertEnvelopeRow(SQLite::Connection& db, const std::string& table, const std::string& id,
                       std::int64_t createdAt, const std::string& columns, const std::string& marks,
                       std::vector<SQLite::Value> values) {
    std::vector<SQLite::Value> all{id, createdAt, createdAt};
    all.insert(all.end(), values.begin(), values.end());
    db.execute("INSERT INTO " + table +
                   " (id, user_sub, origin_device_id, created_at, updated_at, version, "
                   "schema_version, role" +
                   (columns.empty() ? "" : ", " + columns) + ") VALUES (?, 'u', 'd', ?, ?, 1, " +
                   std::to_string(schemaVersion) + ", 'owner'" +
                   (marks.empty() ? "" : ", " + marks) + ")",
               SQLite::Arguments(std::move(all)));
}

void generate(SQLite::Connection& db) {
    for (int p = 0; p < personCount; ++p)
        insertEnvelopeRow(
            db, "persons", personId(p), 1,
            "canonical_email, "
            "canonicalization_version, display_name",
            "?, 1, ?",
            {"person" + std::to_string(p) + "@example.com", "Person " + std::to_string(p)});
    for (int m = 0; m < meetingCount; ++m) {
        const auto id = meetingId(m);
        const auto start = startOf(m);
        const auto series = "series-" + std::to_string(m % 200);
        const auto event = "event-" + std::to_string(m);
        insertEnvelopeRow(
            db, "transcriptions", id, start,
            "source_sub, source_event_id, ical_uid, event_snapshot_title, "
            "event_snapshot_start_ms, started_at_ms, ended_at_ms, state, duration_seconds",
            "'source-a', ?, ?, ?, ?, ?, ?, 'completed', 1800",
            {event, series,
             "Meeting " + std::string(words[m % wordCount]) + " " + std::to_string(m), start, start,
             start + 1'800'000});
        SummaryBody body{sentence(m), {}, {words[m % wordCount], words[(m + 5) % wordCount]}, {}};
        insertEnvelopeRow(db, "summaries", "summary-" + std::to_string(m), start + 2'000'000,
                          "transcription_id, body_json, status, generated_at_ms",
                          "?, ?, 'completed', ?",
                          {id, SummaryBodyCodec::encode(body), start + 2'000'000});
        for (int item = 0; item < 3; ++item)
            insertEnvelopeRow(
                db, "action_items", "item-" + std::to_string(m) + "-" + std::to_string(item), start,
                "transcription_id, description, person_id, completed_at_ms", "?, 'follow up', ?, ?",
                {id, personId((m + item) % personCount),
                 item == 0 ? SQLite::Value(start) : SQLite::Value(nullptr)});
        // One attendee per leg, and the user on the calendar event.
        const std::vector<std::pair<std::string, std::vector<SQLite::Value>>> legs = {
            {"transcription_id", {id}},
            {"source_event_id", {event}},
            {"ical_uid", {series}},
        };
        for (std::size_t leg = 0; leg < legs.size(); ++leg)
            insertEnvelopeRow(
                db, "person_participations", "pp-" + std::to_string(m) + "-" + std::to_string(leg),
                start, "person_id, " + legs[leg].first, "?, ?",
                {personId((m * 3 + static_cast<int>(leg)) % personCount), legs[leg].second[0]});
        insertEnvelopeRow(db, "person_participations", "pp-" + std::to_string(m) + "-self", start,
                          "person_id, source_event_id, is_self, is_organizer", "?, ?, 1, ?",
                          {personId(0), event, static_cast<std::int64_t>(m % 2)});
    }
    for (int m = 0; m < segmentedMeetings; ++m)
        for (int s = 0; s < segmentsPerMeeting; ++s)
            insertEnvelopeRow(db, "transcript_segments",
                              "segment-" + std::to_string(m) + "-" + std::to_string(s), startOf(m),
                              "transcription_id, text, sequence, start_ms", "?, ?, ?, ?",
                              {meetingId(m), sentence(m * segmentsPerMeeting + s),
                               static_cast<std::int64_t>(s), static_cast<std::int64_t>(s) * 5000});
    db.execute("INSERT INTO segment_fts(segment_fts) VALUES('rebuild')");
    db.execute("INSERT INTO summary_fts(rowid, search_text) SELECT s.rowid, " +
               std::string(MigrationSupport::summarySearchTextExpression) + " FROM summaries s");
}

// The statements run on reader connections, collected for their plans.
std::mutex tracedLock;
std::set<std::string> traced;

int collectStatement(unsigned, void*, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::string_view(sql).starts_with("    SELECT")) {
        std::lock_guard guard(tracedLock);
        traced.insert(sql);
    }
    return 0;
}

// Parameters stay unbound (NULL): the plan does not depend on their values.
void printPlans(SQLite::Pool& pool) {
    std::lock_guard guard(tracedLock);
    pool.read([](SQLite::Connection& db) {
        for (const auto& sql : traced) {
            std::cerr << "---\n" << sql << "\n";
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db.handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1,
                                   &statement, nullptr) != SQLITE_OK)
                continue;
            while (sqlite3_step(statement) == SQLITE_ROW)
                std::cerr << "  " << sqlite3_column_int(statement, 0) << "<"
                          << sqlite3_column_int(statement, 1) << " "
                          << reinterpret_cast<const char*>(sqlite3_column_text(statement, 3))
                          << "\n";
            sqlite3_finalize(statement);
        }
    });
}

struct Account {
    fs::path folder;
    bool keep = false;
    bool plans = false;
    std::shared_ptr<SQLite::Pool> pool;
    std::unique_ptr<TranscriptionRepository> transcriptions;
    std::unique_ptr<SummaryRepository> summaries;
    std::unique_ptr<TranscriptSegmentRepository> segments;

    Account() {
        if (const char* kept = std::getenv("TEMBRA_BENCH_DATA_DIR")) {
            folder = kept;
            keep = true;
        } else {
            folder =
                fs::temp_directory_path() / ("tembra-meeting-bench-" + std::to_string(::getpid()));
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto configuration = DatabaseConfiguration::standard("account");
        plans = std::getenv("TEMBRA_BENCH_PLANS") != nullptr;
        if (plans) {
            configuration.prepareConnection =
                [previous = configuration.prepareConnection](SQLite::Connection& db) {
                    if (previous)
                        previous(db);
                    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, collectStatement, nullptr);
                };
        }
        pool = SQLite::Pool::open(folder / "tembra.sqlite", configuration);
        migrate(DatabaseTier::account, *pool);
        pool->write([](SQLite::Connection& db) { generate(db); });
        IdentityContext identity{"bench", "sub", "sub", "apple", "device", "install", "owner"};
        auto policy = std::make_shared<PermissiveLoggingPolicy>();
        transcriptions = std::make_unique<TranscriptionRepository>(pool, identity, policy, nullptr);
        summaries = std::make_unique<SummaryRepository>(pool, identity, policy, nullptr);
        segments = std::make_unique<TranscriptSegmentRepository>(pool, identity, policy, nullptr);
    }

    ~Account() {
        if (plans)
            printPlans(*pool);
        transcriptions.reset();
        summaries.reset();
        segments.reset();
        pool.reset();
        if (!keep)
            fs::remove_all(folder);
    }

    MeetingListQuery list() const { return {*transcriptions, *summaries, *segments}; }
};

Account& account() {
    static Account shared;
    return shared;
}

void BM_MeetingListAllMeetings(benchmark::State& state) {
    const auto query = account().list();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.allMeetings());
    state.counters["rows"] = static_cast<double>(query.allMeetings().size());
}
BENCHMARK(BM_MeetingListAllMeetings)->Unit(benchmark::kMillisecond);

void BM_MeetingListSearch(benchmark::State& state) {
    const auto query = account().list();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.search("roadmap"));
    state.counters["rows"] = static_cast<double>(query.search("roadmap").size());
}
BENCHMARK(BM_MeetingListSearch)->Unit(benchmark::kMillisecond);

void BM_MeetingListSearchRareWord(benchmark::State& state) {
    const auto query = account().list();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.search("person7"));
    state.counters["rows"] = static_cast<double>(query.search("person7").size());
}
BENCHMARK(BM_MeetingListSearchRareWord)->Unit(benchmark::kMillisecond);

// The insights page's one pass: four reads over the twelve months before the newest meeting.
void BM_InsightsPass(benchmark::State& state) {
    const MeetingAnalyticsQuery query(*account().transcriptions);
    const auto to = newestStart + 1;
    const auto from = to - 365 * day;
    const std::set<std::string> self{personId(0), personId(1)};
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto meetings = query.meetings(from, to);
        const auto credits = query.attendeeCredits(from, to);
        const auto topics = query.keyTopics(from, to);
        const auto stats = query.selfActionItemStats(self, from, to);
        rows = meetings.size() + credits.size() + topics.size() + stats.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_InsightsPass)->Unit(benchmark::kMillisecond);

// A transcript search with snippets over every recording.
void BM_TranscriptSegmentSearch(benchmark::State& state) {
    auto& segments = *account().segments;
    for (auto _ : state)
        benchmark::DoNotOptimize(segments.searchSegmentRows("\"roadmap\"*", std::nullopt));
}
BENCHMARK(BM_TranscriptSegmentSearch)->Unit(benchmark::kMillisecond);

// Trashing a meeting with 200 segments and bringing it back: both find the rows by recording.
void BM_DeleteAndRestoreMeeting(benchmark::State& state) {
    auto& transcriptions = *account().transcriptions;
    const auto id = meetingId(7);
    for (auto _ : state) {
        Async::blockOn([&] { return transcriptions.deleteMeetingCascade(id, false); });
        Async::blockOn([&] { return transcriptions.restoreMeetingCascade(id, std::nullopt); });
    }
}
BENCHMARK(BM_DeleteAndRestoreMeeting)->Unit(benchmark::kMillisecond);

}  // namespace
