#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/SyncMutationSignal.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/Sync/SyncQueueLaunchPrune.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace sync_queue_repository_test {

class SyncQueueRepositoryTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    SyncQueueRepository queue{database.pool, Testing::testIdentity("acct-queue"),
                              std::make_shared<PermissiveLoggingPolicy>(), false,
                              database.telemetry()};

    // Rows straight into the table, for states the write paths take long to reach.
    void insertRows(int count, std::int64_t attempts, const std::string& lastError = "",
                    std::int64_t enqueuedAtMs = 1000) {
        database.pool->write([&](SQLite::Connection& db) {
            for (int index = 0; index < count; ++index)
                db.execute(
                    "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, "
                    "enqueued_at_ms, attempts, last_error) VALUES ('notes', ?, 'update', "
                    "'{}', ?, ?, ?)",
                    {"row-" + std::to_string(index), enqueuedAtMs, attempts,
                     lastError.empty() ? SQLite::Value(nullptr) : SQLite::Value(lastError)});
        });
    }

    std::vector<std::string> operationsOf(const std::string& rowId) {
        std::vector<std::string> operations;
        for (const auto& row : database.rows(
                 "SELECT operation FROM sync_queue WHERE row_id = ? ORDER BY id", {rowId}))
            operations.push_back(row.text("operation"));
        return operations;
    }
};

TEST_F(SyncQueueRepositoryTest, TheEighthFailureTurnsARowIntoADeadLetter) {
    insertRows(1, 7);
    const auto pending = queue.pending(10);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].attempts, 7);
    EXPECT_EQ(pending[0].payloadJson, "{}");
    EXPECT_EQ(pending[0].mutationOp(), MutationOp::update);

    queue.recordFailure({*pending[0].id, 999}, "permanent:bad");
    EXPECT_TRUE(queue.pending(10).empty());
    const auto dead = queue.deadLetters(10);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].attempts, 8);
    EXPECT_EQ(dead[0].lastError, "permanent:bad");
    EXPECT_EQ(queue.deadLetterCount(), 1);
    EXPECT_EQ(queue.pendingCount(), 0);
    queue.recordFailure({}, "ignored");
    EXPECT_EQ(queue.deadLetters(10)[0].lastError, "permanent:bad");
}

TEST_F(SyncQueueRepositoryTest, ReadsAreOldestFirstAndCountsStopAtTheCap) {
    insertRows(1500, 0);
    EXPECT_EQ(queue.pendingCount(), 1000);
    EXPECT_EQ(queue.deadLetterCount(), 0);
    const auto firstPage = queue.pending(3);
    ASSERT_EQ(firstPage.size(), 3u);
    EXPECT_LT(*firstPage[0].id, *firstPage[1].id);
    EXPECT_LT(*firstPage[1].id, *firstPage[2].id);
    EXPECT_TRUE(queue.pending(-1).empty());

    database.pool->write([](SQLite::Connection& db) {
        db.execute("UPDATE sync_queue SET enqueued_at_ms = 5 WHERE row_id = 'row-1499'");
    });
    EXPECT_EQ(queue.pending(1)[0].rowId, "row-1499");
}

TEST_F(SyncQueueRepositoryTest, SchemaMismatchCountsOnlyDeadLettersOfThatError) {
    insertRows(2, 8, "schemaMismatch");
    insertRows(3, 9, "permanent:x");
    insertRows(4, 3, "schemaMismatch");
    EXPECT_EQ(queue.schemaMismatchDeadLetterCount(), 2);
    EXPECT_EQ(queue.deadLetterCount(), 5);
    EXPECT_EQ(queue.pendingCount(), 4);
}

TEST_F(SyncQueueRepositoryTest, RevivingDeadLettersResetsThemAndSaysHowMany) {
    Testing::LogCapture logs;
    EXPECT_EQ(queue.reviveDeadLetters(), 0);
    EXPECT_EQ(logs.text().find("dead-lettered sync_queue rows for retry"), std::string::npos);

    insertRows(3, 8, "schemaMismatch");
    insertRows(1, 2, "retryable:zoneBusy");
    EXPECT_EQ(queue.reviveDeadLetters(), 3);
    EXPECT_NE(logs.text().find("revived 3 dead-lettered sync_queue rows for retry"),
              std::string::npos);
    EXPECT_EQ(queue.pendingCount(), 4);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE attempts = 0 AND "
                             "last_error IS NULL"),
              3);
}

TEST_F(SyncQueueRepositoryTest, DrainedRowsAreEvictedAndTheLineCountsTheIdsPassed) {
    Testing::LogCapture logs;
    insertRows(2, 0);
    const auto rows = queue.pending(10);
    queue.deleteDrained({*rows[0].id, *rows[1].id, 4242});
    EXPECT_EQ(queue.pendingCount(), 0);
    EXPECT_NE(logs.text().find("evicted 3 drained sync_queue rows"), std::string::npos);
}

TEST_F(SyncQueueRepositoryTest, SeedRowsCoalesceByKindInOneTransaction) {
    std::atomic<int> signals = 0;
    const auto subscription = SyncMutationSignal::subscribe("acct-queue", [&] { ++signals; });

    queue.enqueueSeedRows({});
    EXPECT_EQ(signals, 0);
    EXPECT_TRUE(database.events.empty());

    queue.enqueueSeedRows({{"notes", "a", MutationOp::insert, "{\"v\":1}"},
                           {"notes", "a", MutationOp::assetUpload, std::nullopt},
                           {"notes", "b", MutationOp::update, "{}"},
                           {"notes", "b", MutationOp::assetUpload, std::nullopt}});
    EXPECT_EQ(signals, 1);
    queue.enqueueSeedRows({{"notes", "a", MutationOp::update, "{\"v\":2}"},
                           {"notes", "b", MutationOp::assetUpload, "{}"}});
    EXPECT_EQ(signals, 2);

    EXPECT_EQ(operationsOf("a"), (std::vector<std::string>{"asset_upload", "update"}));
    EXPECT_EQ(operationsOf("b"), (std::vector<std::string>{"update", "asset_upload"}));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE row_id = 'a' AND "
                             "payload_json = '{\"v\":2}'"),
              1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE attempts <> 0"), 0);

    // A dead letter of the row is replaced too.
    database.pool->write(
        [](SQLite::Connection& db) { db.execute("UPDATE sync_queue SET attempts = 8"); });
    queue.enqueueSeedRows({{"notes", "a", MutationOp::softDelete, "{}"}});
    EXPECT_EQ(operationsOf("a"), (std::vector<std::string>{"asset_upload", "soft_delete"}));
    SyncMutationSignal::unsubscribe(subscription);
}

TEST_F(SyncQueueRepositoryTest, AFailingSeedRowStoresNothingOfTheList) {
    std::atomic<int> signals = 0;
    const auto subscription = SyncMutationSignal::subscribe("acct-queue", [&] { ++signals; });
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_row BEFORE INSERT ON sync_queue WHEN new.row_id = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_THROW(queue.enqueueSeedRows({{"notes", "good", MutationOp::insert, "{}"},
                                        {"notes", "bad", MutationOp::insert, "{}"}}),
                 TembraDatabaseError);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_EQ(signals, 0);
    SyncMutationSignal::unsubscribe(subscription);
}

TEST_F(SyncQueueRepositoryTest, QueuedRowsAreProbedAsideFromAssetUploads) {
    queue.enqueueSeedRows({{"notes", "only-asset", MutationOp::assetUpload, std::nullopt},
                           {"notes", "edited", MutationOp::update, "{}"},
                           {"persons", "dead", MutationOp::insert, "{}"}});
    database.pool->write([](SQLite::Connection& db) {
        db.execute("UPDATE sync_queue SET attempts = 8 WHERE row_id = 'dead'");
    });
    EXPECT_EQ(queue.queuedRowIds(), (std::set<std::string>{"dead", "edited"}));
    EXPECT_TRUE(queue.hasQueuedMutation("notes", "edited"));
    EXPECT_TRUE(queue.hasQueuedMutation("persons", "dead"));
    EXPECT_FALSE(queue.hasQueuedMutation("notes", "only-asset"));
    EXPECT_FALSE(queue.hasQueuedMutation("persons", "edited"));
    QueuedMutationProbing& probe = queue;
    EXPECT_TRUE(probe.hasQueuedMutation("notes", "edited"));
    EXPECT_TRUE(database.pool->read([](SQLite::Connection& db) {
        return SyncQueueRepository::hasQueuedMutation(db, "notes", "edited");
    }));
}

TEST_F(SyncQueueRepositoryTest, AnUnknownOperationWordReadsAsUpdate) {
    SyncQueueEntry entry;
    entry.operation = "rename";
    EXPECT_EQ(entry.mutationOp(), MutationOp::update);
    entry.operation = "soft_delete";
    EXPECT_EQ(entry.mutationOp(), MutationOp::softDelete);
}

TEST_F(SyncQueueRepositoryTest, LaunchPruneEmptiesTheOutboxInBatches) {
    Testing::LogCapture logs;
    EXPECT_EQ(Async::blockOn([&] { return SyncQueueLaunchPrune::run(queue); }), 0);
    EXPECT_EQ(logs.text().find("launch posture"), std::string::npos);

    insertRows(12000, 0);
    database.events.clear();
    EXPECT_EQ(Async::blockOn([&] { return SyncQueueLaunchPrune::run(queue); }), 12000);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
    // 5000, 5000, 2000 and the empty batch that ends the run: one write each.
    EXPECT_EQ(database.events.size(), 4u);
    const std::string text = logs.text();
    const std::string line = "launch posture (no sync engine): pruned 12000 sync_queue rows";
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST_F(SyncQueueRepositoryTest, AFailedPruneBatchKeepsTheRestForTheNextLaunch) {
    Testing::LogCapture logs;
    insertRows(12000, 0);
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER keep_row BEFORE DELETE ON sync_queue WHEN old.id = 7000 "
            "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    });
    EXPECT_EQ(Async::blockOn([&] { return SyncQueueLaunchPrune::run(queue); }), 5000);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 7000);
    const std::string text = logs.text();
    EXPECT_NE(text.find("launch prune batch failed after 5000 rows; resuming next launch"),
              std::string::npos);
    EXPECT_EQ(text.find("launch posture"), std::string::npos);

    database.pool->write([](SQLite::Connection& db) { db.execute("DROP TRIGGER keep_row"); });
    EXPECT_EQ(Async::blockOn([&] { return SyncQueueLaunchPrune::run(queue); }), 7000);
}

class SyncQueueGateTest : public SyncQueueRepositoryTest {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    // One real synced write: an account-state row saved through its repository.
    void writeSyncedRow(const std::string& key) {
        SyncedRepository<Testing::StateEntry> states(
            database.pool, Testing::testIdentity("acct-queue"),
            std::make_shared<PermissiveLoggingPolicy>(), database.telemetry());
        Testing::StateEntry entry;
        entry.id = "state-" + key;
        entry.key = key;
        entry.value = "on";
        states.insert(entry);
    }
};

TEST_F(SyncQueueGateTest, OnlyNoEngineSuppressesOutboxWrites) {
    using Availability = SyncQueueGate::DrainAvailability;
    const std::vector<std::pair<Availability, bool>> cases = {
        {Availability::undeclared, true},
        {Availability::engineLive, true},
        {Availability::noEngine, false},
        {Availability::engineDisabled, true},
    };
    int queued = 0;
    for (const auto& [availability, allows] : cases) {
        SyncQueueGate::declare(availability);
        EXPECT_EQ(SyncQueueGate::allowsOutboxWrites(), allows) << rawValue(availability);
        const std::string key(rawValue(availability));
        writeSyncedRow(key);
        queued += allows ? 1 : 0;
        // The row itself is written whatever the gate says; only its outbox entry depends on it.
        EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state WHERE key = ?", {key}), 1);
        EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), queued) << key;
    }
    SyncQueueGate::declare(Availability::engineLive);
    writeSyncedRow("after");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), queued + 1);
}

}  // namespace sync_queue_repository_test
}  // namespace TembraCore
