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

// The action items screen's reads over a generated account of 100,000 items: 10,000 open,
// 66,000 completed (half of them the user's own), 24,000 trashed (2,000 of them retired by a
// regeneration). Completed and trash pages are read at the first page and a thousand pages deep,
// whose costs should match; the open snapshot reads all 10,000 open items. The plans of the
// snapshot, the completed pages, the trash page and the pending count go to standard error once.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace action_item_store_bench {

constexpr int openCount = 10'000;
constexpr int completedCount = 66'000;
constexpr int trashedCount = 24'000;
constexpr std::int64_t pageSize = 20;
constexpr std::int64_t deepPage = 1'000;
constexpr std::int64_t baseMs = 1'765'929'600'000;
const std::string selfPerson = "person-self";

void insertItem(SQLite::Connection& db, int index, SQLite::Value completedAt, SQLite::Value person,
                SQLite::Value deletedAt, SQLite::Value deletedSource) {
    db.execute(
        "INSERT INTO action_items (id, user_sub, origin_device_id, created_at, updated_at, "
        "version, schema_version, role, transcription_id, description, assignee_type, "
        "display_order, completed_at_ms, person_id, deleted_at, deleted_source) VALUES (?, 'u', "
        "'d', ?, ?, 1, " +
            std::to_string(schemaVersion) + ", 'owner', ?, ?, 'team', ?, ?, ?, ?, ?)",
        {"item-" + std::to_string(index), baseMs + index, baseMs + index,
         "recording-" + std::to_string(index % 2'000), "Follow up on item " + std::to_string(index),
         std::int64_t{index % 12}, completedAt, person, deletedAt, deletedSource});
}

void generate(SQLite::Connection& db) {
    int index = 0;
    for (int i = 0; i < openCount; ++i, ++index)
        insertItem(db, index, nullptr, i % 2 ? SQLite::Value(selfPerson) : nullptr, nullptr,
                   nullptr);
    // Every fifth completion shares its millisecond with the one before.
    for (int i = 0; i < completedCount; ++i, ++index)
        insertItem(db, index, baseMs + 1'000'000 + (i - i % 5 / 4) * 60'000,
                   i % 2 ? SQLite::Value(selfPerson) : SQLite::Value("person-other"), nullptr,
                   nullptr);
    static const char* const sources[] = {"user", "user", "meeting_delete", "user", "retention"};
    for (int i = 0; i < trashedCount; ++i, ++index)
        insertItem(db, index, nullptr, nullptr, baseMs + 5'000'000 + (i - i % 3 / 2) * 1'000,
                   i % 12 == 0 ? "regeneration" : sources[i % 5]);
}

struct Account {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-action-item-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::unique_ptr<ActionItemRepository> items;
    CompletedCursor deepCompleted;
    CompletedCursor deepOwnCompleted;
    TrashCursor deepTrash;

    Account() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        pool->write([](SQLite::Connection& db) { generate(db); });
        const IdentityContext identity{"bench", "u", "u", "local", "device", "install", "owner"};
        items = std::make_unique<ActionItemRepository>(
            pool, identity, std::make_shared<PermissiveLoggingPolicy>(), nullptr);
        findDeepCursors();
        printPlans();
    }

    ~Account() {
        items.reset();
        pool.reset();
        fs::remove_all(folder);
    }

    // The cursor that ends page 999, so the benchmark reads page 1000 as a user scrolling would.
    void findDeepCursors() {
        const auto offset = (deepPage - 1) * pageSize - 1;
        pool->read([&](SQLite::Connection& db) {
            auto row = db.fetchOne(
                "SELECT completed_at_ms, id FROM action_items WHERE deleted_at IS NULL AND "
                "completed_at_ms IS NOT NULL ORDER BY completed_at_ms DESC, id DESC LIMIT 1 "
                "OFFSET ?",
                {offset});
            deepCompleted = {row->integer("completed_at_ms"), row->text("id")};
            row = db.fetchOne(
                "SELECT completed_at_ms, id FROM action_items WHERE deleted_at IS NULL AND "
                "completed_at_ms IS NOT NULL AND person_id = ? ORDER BY completed_at_ms DESC, id "
                "DESC LIMIT 1 OFFSET ?",
                {selfPerson, offset});
            deepOwnCompleted = {row->integer("completed_at_ms"), row->text("id")};
            row = db.fetchOne("SELECT ai.deleted_at, ai.id FROM action_items ai WHERE " +
                                  ActionItemRepository::trashVisiblePredicate() +
                                  " ORDER BY ai.deleted_at DESC, ai.id DESC LIMIT 1 OFFSET ?",
                              {offset});
            deepTrash = {row->integer("deleted_at"), row->text("id")};
        });
    }

    void printPlans() {
        const std::vector<std::pair<std::string, std::string>> queries = {
            {"open snapshot",
             "SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NULL "
             "ORDER BY created_at DESC, id DESC"},
            {"completed page",
             "SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL "
             "AND (completed_at_ms, id) < (?, ?) ORDER BY completed_at_ms DESC, id DESC LIMIT ?"},
            {"own completed page",
             "SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL "
             "AND person_id IN (?) AND (completed_at_ms, id) < (?, ?) ORDER BY completed_at_ms "
             "DESC, id DESC LIMIT ?"},
            {"trash page",
             "SELECT ai.*, t.deleted_at AS trash_parent_deleted_at, t.event_snapshot_title AS "
             "trash_parent_title FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
             "ai.transcription_id WHERE " +
                 ActionItemRepository::trashVisiblePredicate() +
                 " AND (ai.deleted_at, ai.id) < (?, ?) ORDER BY ai.deleted_at DESC, ai.id DESC "
                 "LIMIT ?"},
            {"pending count",
             "SELECT COUNT(*) FROM action_items WHERE completed_at_ms IS NULL AND deleted_at IS "
             "NULL"},
        };
        pool->read([&](SQLite::Connection& db) {
            for (const auto& [name, sql] : queries) {
                std::cerr << name << " plan:\n";
                for (const auto& row : db.fetchAll("EXPLAIN QUERY PLAN " + sql))
                    std::cerr << "  " << row.text("detail") << "\n";
            }
        });
    }
};

Account& account() {
    static Account shared;
    return shared;
}

void BM_OpenSnapshotOf10kOpenItems(benchmark::State& state) {
    auto& store = account();
    for (auto _ : state) {
        const auto snapshot = store.items->openItemsSnapshot();
        if (snapshot.items.size() != openCount)
            state.SkipWithError("the snapshot lost open items");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_OpenSnapshotOf10kOpenItems)->Unit(benchmark::kMillisecond);

// Argument: the page's depth (1 or 1000).
void BM_CompletedPage(benchmark::State& state) {
    auto& store = account();
    const auto cursor =
        state.range(0) == 1 ? std::optional<CompletedCursor>() : std::optional(store.deepCompleted);
    for (auto _ : state) {
        const auto page = store.items->completedItemsPage(CompletedScope::all(), cursor, pageSize);
        if (page.items.size() != pageSize)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_CompletedPage)->Arg(1)->Arg(deepPage)->Unit(benchmark::kMicrosecond);

void BM_OwnCompletedPage(benchmark::State& state) {
    auto& store = account();
    const auto cursor = state.range(0) == 1 ? std::optional<CompletedCursor>()
                                            : std::optional(store.deepOwnCompleted);
    const auto scope = CompletedScope::selfPersons({selfPerson});
    for (auto _ : state) {
        const auto page = store.items->completedItemsPage(scope, cursor, pageSize);
        if (page.items.size() != pageSize)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_OwnCompletedPage)->Arg(1)->Arg(deepPage)->Unit(benchmark::kMicrosecond);

// The page's rows plus the two counts over the whole trash, which every page carries.
void BM_TrashPage(benchmark::State& state) {
    auto& store = account();
    const auto cursor =
        state.range(0) == 1 ? std::optional<TrashCursor>() : std::optional(store.deepTrash);
    for (auto _ : state) {
        const auto page = store.items->trashedItemsPage(cursor, pageSize);
        if (page.items.size() != pageSize)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_TrashPage)->Arg(1)->Arg(deepPage)->Unit(benchmark::kMicrosecond);

void BM_PendingCount(benchmark::State& state) {
    auto& store = account();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.items->pendingCount());
}
BENCHMARK(BM_PendingCount)->Unit(benchmark::kMicrosecond);

}  // namespace action_item_store_bench
