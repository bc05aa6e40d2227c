#include <gtest/gtest.h>

#include "TembraCore/Repositories/SyncCursorRepository.h"
#include "TembraCore/Sync/SyncZoneStateRepository.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace sync_zone_state_repository_test {

class SyncZoneStateRepositoryTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    std::shared_ptr<PermissiveLoggingPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    SyncZoneStateRepository zones{database.pool, Testing::testIdentity(), policy, false,
                                  database.telemetry()};
    SyncCursorRepository cursors{database.pool, Testing::testIdentity(), policy, false,
                                 database.telemetry()};
};

TEST_F(SyncZoneStateRepositoryTest, SeedAndBindingChangeIndependently) {
    EXPECT_EQ(zones.state("tembra-z"), std::nullopt);
    zones.bind("tembra-z", "user-a", 100);
    EXPECT_EQ(zones.state("tembra-z"),
              (SyncZoneState{"tembra-z", std::nullopt, std::nullopt, "user-a", 100}));

    zones.markSeeded("tembra-z", "lineage-1", 200);
    EXPECT_EQ(zones.state("tembra-z"),
              (SyncZoneState{"tembra-z", 200, "lineage-1", "user-a", 100}));

    zones.bind("tembra-z", "user-b", 300);
    EXPECT_EQ(zones.state("tembra-z"),
              (SyncZoneState{"tembra-z", 200, "lineage-1", "user-b", 300}));

    zones.markSeeded("tembra-z", std::nullopt, 400);
    EXPECT_EQ(zones.state("tembra-z"),
              (SyncZoneState{"tembra-z", 400, std::nullopt, "user-b", 300}));

    zones.markSeeded("tembra-other", "lineage-2", 500);
    EXPECT_EQ(zones.state("tembra-other"),
              (SyncZoneState{"tembra-other", 500, "lineage-2", std::nullopt, std::nullopt}));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_zone_state"), 2);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(SyncZoneStateRepositoryTest, ForgettingTheLineageWritesOnlyWhenThereIsOne) {
    zones.clearLineage("tembra-none");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_zone_state"), 0);

    zones.markSeeded("tembra-z", "lineage-1", 200);
    zones.bind("tembra-z", "user-a", 100);
    zones.clearLineage("tembra-z");
    EXPECT_EQ(zones.state("tembra-z"),
              (SyncZoneState{"tembra-z", 200, std::nullopt, "user-a", 100}));

    // Already forgotten: the row is left as it is.
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER no_update BEFORE UPDATE ON sync_zone_state "
            "BEGIN SELECT RAISE(ABORT, 'written'); END");
    });
    EXPECT_NO_THROW(zones.clearLineage("tembra-z"));
    EXPECT_THROW(zones.markSeeded("tembra-z", "lineage-2", 300), TembraDatabaseError);
    EXPECT_EQ(zones.state("tembra-z")->seededAtMs, 200);

    zones.delete_("tembra-z");
    zones.delete_("tembra-never");
    EXPECT_EQ(zones.state("tembra-z"), std::nullopt);
}

TEST_F(SyncZoneStateRepositoryTest, StatesDifferingOnlyInLineageDiffer) {
    EXPECT_NE((SyncZoneState{"z", 1, "a", "u", 2}), (SyncZoneState{"z", 1, "b", "u", 2}));
    EXPECT_NE((SyncZoneState{"z", 1, "a", "u", 2}), (SyncZoneState{"z", 1, std::nullopt, "u", 2}));
}

TEST_F(SyncZoneStateRepositoryTest, ARowFromBeforeTheLineageColumnReadsWithoutLineage) {
    auto columns = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"zone_name", "seeded_at_ms", "icloud_user_id", "bound_at_ms"});
    const SQLite::Row row(columns, {std::string("tembra-z"), std::int64_t{5}, nullptr, nullptr});
    EXPECT_EQ(SyncZoneState::fromRow(row),
              (SyncZoneState{"tembra-z", 5, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(SyncZoneStateRepositoryTest, TheDatabaseCursorAndZoneCursorsLiveSideBySide) {
    const std::string databaseScope(SyncCursor::databaseScopeZoneName);
    cursors.saveChangeToken(SQLite::Blob{1}, databaseScope);
    cursors.saveChangeToken(SQLite::Blob{2}, "tembra-z");
    cursors.deleteCursor("tembra-z");
    EXPECT_EQ(cursors.changeToken(databaseScope), (SQLite::Blob{1}));
    EXPECT_EQ(cursors.changeToken("tembra-z"), std::nullopt);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace sync_zone_state_repository_test
}  // namespace TembraCore
