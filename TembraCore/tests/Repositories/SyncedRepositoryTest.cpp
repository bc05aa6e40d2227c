#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/SyncMutationSignal.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::AccountDatabase;
using Testing::ReminderEntry;
using Testing::StateEntry;

using StateRepository = SyncedRepository<StateEntry>;

StateEntry stateEntry(std::string key, std::string value) {
    StateEntry entry;
    entry.id = "caller-chosen";
    entry.key = std::move(key);
    entry.value = std::move(value);
    return entry;
}

// Counts the commit signals of one account while it lives.
struct SignalCounter {
    std::atomic<int> count{0};
    SyncMutationSignal::SubscriptionID subscription;
    explicit SignalCounter(std::string accountId = "acct-1")
        : subscription(SyncMutationSignal::subscribe(std::move(accountId), [this] { ++count; })) {}
    ~SignalCounter() { SyncMutationSignal::unsubscribe(subscription); }
};

class SyncedRepositoryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    StateRepository repository() {
        return StateRepository(database.pool, Testing::testIdentity(),
                               std::make_shared<PermissiveLoggingPolicy>(), database.telemetry());
    }

    std::vector<std::pair<std::string, std::string>> queue() {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& row : database.rows("SELECT * FROM sync_queue ORDER BY id"))
            entries.emplace_back(row.text("row_id"), row.text("operation"));
        return entries;
    }

    AccountDatabase database;
};

TEST_F(SyncedRepositoryTest, InsertStampsEnvelopeQueuesOneRowAndAudits) {
    auto repo = repository();
    const auto stored = repo.insert(stateEntry("theme", "dark"));

    ASSERT_NE(stored.id, "caller-chosen");
    const auto uuid = stored.id;
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[14], '7');
    EXPECT_EQ(uuid, [&] {
        std::string lower = uuid;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    EXPECT_EQ(stored.version, 1);
    EXPECT_EQ(stored.createdAt, stored.updatedAt);
    EXPECT_EQ(stored.userSub, "user-sub");
    EXPECT_EQ(stored.originDeviceId, "device-1");
    EXPECT_EQ(stored.role, "owner");
    EXPECT_EQ(stored.schemaVersion, schemaVersion);
    EXPECT_EQ(repo.fetch(stored.id), stored);

    EXPECT_EQ(queue(), (std::vector<std::pair<std::string, std::string>>{{stored.id, "insert"}}));
    const auto payload =
        database.rows("SELECT payload_json FROM sync_queue")[0].text("payload_json");
    EXPECT_EQ(payload, syncPayloadJSON(stored));
    EXPECT_NE(payload.find("\"deleted_at\":null"), std::string::npos);

    const auto audit = database.rows("SELECT * FROM authorization_audit_log");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("user_sub"), "user-sub");
    EXPECT_EQ(audit[0].text("operation"), "insert");
    EXPECT_EQ(audit[0].text("table_name"), "account_state");
    EXPECT_EQ(audit[0].text("decision"), "allow");
    EXPECT_EQ(audit[0].text("detail"), "permissive-default");

    ASSERT_EQ(database.events.size(), 1u);
    EXPECT_TRUE(database.events[0].success);
    EXPECT_EQ(database.events[0].table, "account_state");
}

TEST_F(SyncedRepositoryTest, SecondWriteIsAnUpdateThatReplacesThePendingInsert) {
    auto repo = repository();
    auto stored = repo.insert(stateEntry("theme", "dark"));
    stored.value = "light";
    const auto updated = repo.insert(stored);

    EXPECT_EQ(updated.id, stored.id);
    EXPECT_EQ(updated.version, 2);
    EXPECT_EQ(updated.createdAt, stored.createdAt);
    EXPECT_GE(updated.updatedAt, stored.updatedAt);
    EXPECT_EQ(queue(), (std::vector<std::pair<std::string, std::string>>{{stored.id, "update"}}));
    const auto payload =
        database.rows("SELECT payload_json FROM sync_queue")[0].text("payload_json");
    EXPECT_NE(payload.find("\"value\":\"light\""), std::string::npos);
    EXPECT_NE(payload.find("\"version\":2"), std::string::npos);
}

TEST_F(SyncedRepositoryTest, AssetUploadSurvivesDataWritesAndReplacesOnlyItself) {
    auto repo = repository();
    const auto stored = repo.insert(stateEntry("k", "v"));
    auto upload = [&] {
        database.pool->write(
            [&](SQLite::Connection& db) { repo.enqueue(stored, MutationOp::assetUpload, db); });
    };
    upload();
    repo.insert(stored);
    repo.softDelete(stored.id);
    upload();

    EXPECT_EQ(queue(), (std::vector<std::pair<std::string, std::string>>{
                           {stored.id, "soft_delete"}, {stored.id, "asset_upload"}}));
}

TEST_F(SyncedRepositoryTest, NoOutboxRowsOutsideSyncedTablesOrWithoutEngine) {
    StateRepository syncedRepo = repository();
    SyncedRepository<ReminderEntry> reminders(database.pool, Testing::testIdentity(),
                                              std::make_shared<PermissiveLoggingPolicy>(), {});
    ReminderEntry reminder;
    reminder.identifier = "r-1";
    const auto storedReminder = reminders.insert(reminder);
    reminders.softDelete(storedReminder.id);
    EXPECT_EQ(reminders.fetchIncludingDeleted(storedReminder.id)->version, 2);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);

    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    const auto stored = syncedRepo.insert(stateEntry("k", "v"));
    EXPECT_EQ(stored.version, 1);
    EXPECT_TRUE(syncedRepo.fetch(stored.id).has_value());
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(SyncedRepositoryTest, SoftDeleteKeepsTheRowAndRaisesVersion) {
    auto repo = repository();
    const auto stored = repo.insert(stateEntry("k", "v"));
    repo.softDelete(stored.id);

    EXPECT_FALSE(repo.fetch(stored.id).has_value());
    EXPECT_TRUE(repo.fetchAll().empty());
    EXPECT_EQ(repo.countDeleted(), 1);
    const auto deleted = repo.fetchIncludingDeleted(stored.id);
    ASSERT_TRUE(deleted.has_value());
    ASSERT_TRUE(deleted->deletedAt.has_value());
    EXPECT_EQ(*deleted->deletedAt, deleted->updatedAt);
    EXPECT_EQ(deleted->version, 2);
    EXPECT_EQ(deleted->createdAt, stored.createdAt);
    EXPECT_EQ(queue(),
              (std::vector<std::pair<std::string, std::string>>{{stored.id, "soft_delete"}}));

    // An id without a row writes nothing and is not an error.
    const auto auditBefore = database.count("SELECT COUNT(*) FROM authorization_audit_log");
    EXPECT_NO_THROW(repo.softDelete("no-such-row"));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state"), 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM authorization_audit_log"), auditBefore + 1);
}

TEST_F(SyncedRepositoryTest, PhysicalDeleteIsRefusedWithAnErrorAndDeletesNothing) {
    auto repo = repository();
    const auto stored = repo.insert(stateEntry("k", "v"));
    try {
        repo.delete_(stored.id);
        FAIL() << "delete_ returned";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
    }
    EXPECT_TRUE(repo.fetch(stored.id).has_value());
    // Also through the base class, where the call would otherwise remove the row.
    BaseRepository<StateEntry>& base = repo;
    EXPECT_THROW(base.delete_(stored.id), TembraDatabaseError);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state"), 1);
}

TEST_F(SyncedRepositoryTest, FailingOutboxInsertRollsTheRecordWriteBack) {
    auto repo = repository();
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_queue "
            "BEGIN SELECT RAISE(ABORT, 'outbox refused'); END;");
    });
    SignalCounter signals;

    EXPECT_THROW(repo.insert(stateEntry("k", "v")), TembraDatabaseError);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM authorization_audit_log"), 0);
    EXPECT_EQ(signals.count, 0);
    ASSERT_EQ(database.events.size(), 1u);
    EXPECT_FALSE(database.events[0].success);
    EXPECT_EQ(database.events[0].sqliteCode, 19);
}

TEST_F(SyncedRepositoryTest, CommitSignalFiresOncePerCommitAndNeverAfterRollback) {
    auto repo = repository();
    SignalCounter signals;
    SignalCounter otherAccount("acct-2");

    repo.insert(stateEntry("a", "1"));
    EXPECT_EQ(signals.count, 1);

    // Rows queued, then the transaction fails.
    EXPECT_THROW(repo.write(MutationOp::insert,
                            [&](SQLite::Connection& db) {
                                auto entry = stateEntry("b", "2");
                                repo.persist(entry, db);
                                throw std::runtime_error("body failed");
                            }),
                 TembraDatabaseError);
    EXPECT_EQ(signals.count, 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state WHERE key = 'b'"), 0);

    // Five queued rows in one transaction: one signal.
    repo.write(MutationOp::insert, [&](SQLite::Connection& db) {
        for (int i = 0; i < 5; ++i) {
            auto entry = stateEntry("c" + std::to_string(i), "x");
            repo.persist(entry, db);
        }
    });
    EXPECT_EQ(signals.count, 2);
    EXPECT_EQ(otherAccount.count, 0);
}

TEST_F(SyncedRepositoryTest, ApplyRemoteStoresUnstampedAndQueuesOnlyTheWinner) {
    auto repo = repository();
    StateEntry remote = stateEntry("k", "v");
    remote.id = "0190aaaa-0000-7000-8000-000000000001";
    remote.userSub = "other-sub";
    remote.originDeviceId = "device-9";
    remote.createdAt = 1000;
    remote.updatedAt = 2000;
    remote.version = 7;
    remote.schemaVersion = 30;

    EXPECT_EQ(repo.applyRemote(remote, false), remote);
    EXPECT_EQ(repo.fetch(remote.id), remote);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);

    remote.deletedAt = 3000;
    repo.applyRemote(remote, true);
    EXPECT_EQ(repo.fetchIncludingDeleted(remote.id), remote);
    EXPECT_EQ(queue(),
              (std::vector<std::pair<std::string, std::string>>{{remote.id, "soft_delete"}}));
}

TEST_F(SyncedRepositoryTest, AsyncFormsRunTheSameWrites) {
    auto repo = repository();
    const auto stored = Async::blockOn([&]() -> Async::Task<StateEntry> {
        co_return co_await repo.insertAsync(stateEntry("k", "v"));
    });
    const auto fetched = Async::blockOn([&]() -> Async::Task<std::optional<StateEntry>> {
        co_return co_await repo.fetchAsync(stored.id);
    });
    EXPECT_EQ(fetched, stored);
    Async::blockOn([&]() -> Async::Task<void> { co_await repo.softDeleteAsync(stored.id); });
    EXPECT_EQ(repo.countDeleted(), 1);
}

// A repository whose row hook fails after it has written, for a chosen key.
class HalfFailingRepository : public StateRepository {
  public:
    using StateRepository::StateRepository;
    void writeRow(StateEntry& record, bool isInsert, SQLite::Connection& db) override {
        StateRepository::writeRow(record, isInsert, db);
        if (record.key == "explodes")
            throw std::runtime_error("side table failed");
    }
};

TEST_F(SyncedRepositoryTest, BatchRollsBackFailedRowsWholeAndReportsThem) {
    auto repo = repository();
    const auto existing = repo.insert(stateEntry("existing", "v"));
    database.pool->write([](SQLite::Connection& db) { db.execute("DELETE FROM sync_queue"); });
    database.events.clear();
    SignalCounter signals;

    HalfFailingRepository batchRepo(database.pool, Testing::testIdentity(),
                                    std::make_shared<PermissiveLoggingPolicy>(),
                                    database.telemetry());
    StateEntry missingKey;  // key is NOT NULL: a constraint failure
    const auto outcome =
        batchRepo.applyBatch({stateEntry("first", "1"), missingKey, stateEntry("explodes", "2"),
                              stateEntry("last", "3")},
                             {existing.id, "no-such-row"});

    ASSERT_EQ(outcome.upserts.size(), 4u);
    EXPECT_TRUE(outcome.upserts[0].has_value());
    EXPECT_FALSE(outcome.upserts[1].has_value());
    EXPECT_FALSE(outcome.upserts[2].has_value());
    EXPECT_TRUE(outcome.upserts[3].has_value());
    EXPECT_EQ(outcome.upsertedCount(), 2u);
    EXPECT_EQ(outcome.skippedUpsertCount(), 2u);
    ASSERT_EQ(outcome.upsertFailures.size(), 2u);
    EXPECT_EQ(outcome.upsertFailures[0].index, 1u);
    EXPECT_EQ(outcome.upsertFailures[0].error.kind(),
              TembraDatabaseError::Kind::constraintViolation);
    EXPECT_EQ(outcome.upsertFailures[1].index, 2u);
    EXPECT_EQ(outcome.softDeletes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(outcome.softDeleteFailures.empty());

    // The half-written row left nothing behind: no row, no outbox entry.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state WHERE key = 'explodes'"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM account_state WHERE deleted_at IS NULL"), 2);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 3);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'soft_delete'"), 1);
    EXPECT_EQ(repo.fetch(outcome.upserts[3]->id), outcome.upserts[3]);
    EXPECT_EQ(signals.count, 1);
    ASSERT_EQ(database.events.size(), 1u);
    EXPECT_EQ(database.events[0].op, MutationOp::insert);
    EXPECT_TRUE(database.events[0].success);
}

TEST_F(SyncedRepositoryTest, BatchOperationAndEmptyBatch) {
    auto repo = repository();
    const auto empty = repo.applyBatch({}, {});
    EXPECT_EQ(empty, StateRepository::BatchWriteOutcome{});
    EXPECT_TRUE(database.events.empty());

    const auto onlyDeletes = repo.applyBatch({}, {"no-such-row"});
    EXPECT_EQ(onlyDeletes.softDeletes, std::vector<bool>{false});
    ASSERT_EQ(database.events.size(), 1u);
    EXPECT_EQ(database.events[0].op, MutationOp::softDelete);
}

TEST(SyncPayloadJSONTest, SortsKeysWritesNullsAndRefusesNonFiniteNumbers) {
    const ColumnValues columns{{"zeta", std::int64_t{1}},
                               {"alpha", nullptr},
                               {"mid", std::string("a\"b")},
                               {"blob", SQLite::Blob{0x01, 0x02, 0xff}},
                               {"ratio", 0.5}};
    EXPECT_EQ(syncPayloadJSON(columns),
              R"({"alpha":null,"blob":"AQL\/","mid":"a\"b","ratio":0.5,"zeta":1})");
    EXPECT_THROW(syncPayloadJSON(ColumnValues{{"x", std::numeric_limits<double>::infinity()}}),
                 std::invalid_argument);
    EXPECT_THROW(syncPayloadJSON(ColumnValues{{"x", std::string("\xff\xfe")}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace TembraCore
