#include "TembraCore/Database/Migrations/MigrationRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

namespace TembraCore {
namespace {

using Testing::appliedIdentifiers;
using Testing::LogCapture;
using Testing::openPool;
using Testing::TemporaryFolder;

std::int64_t dataVersion(SQLite::Connection& connection) {
    return connection.fetchInteger("PRAGMA data_version").value_or(-1);
}

std::vector<std::string> schemaObjectNames(const std::filesystem::path& file) {
    SQLite::Connection inspector(file, true);
    std::vector<std::string> names;
    for (const auto& row : inspector.fetchAll("SELECT name FROM sqlite_master ORDER BY name")) {
        names.push_back(row.text("name"));
    }
    return names;
}

TEST(MigrationRunnerTest, TierListsHoldTheirStepsInOrder) {
    const std::vector<std::string> global = {"0001_tier1", "0009_account_identities",
                                             "0038_local_identity_sub_is_account_id"};
    const std::vector<std::string> source = {"0003_config", "0012_source_calendar_dedup",
                                             "0023_reminder_envelope_resync",
                                             "0041_consent_policy_scope_unique"};
    EXPECT_EQ(registeredMigrationIdentifiers(DatabaseTier::global), global);
    EXPECT_EQ(registeredMigrationIdentifiers(DatabaseTier::source), source);

    const auto account = registeredMigrationIdentifiers(DatabaseTier::account);
    ASSERT_EQ(static_cast<std::int64_t>(account.size()), schemaVersion);
    EXPECT_EQ(account.front(), "0002_user_owned");
    EXPECT_EQ(account.back(), "0046_recording_series_index");
    for (const std::string left_out :
         {"0001_tier1", "0009_account_identities", "0012_source_calendar_dedup",
          "0023_reminder_envelope_resync", "0038_local_identity_sub_is_account_id"}) {
        EXPECT_EQ(std::find(account.begin(), account.end(), left_out), account.end()) << left_out;
    }
    EXPECT_TRUE(std::is_sorted(account.begin(), account.end()));
    EXPECT_EQ(makeMigrator(DatabaseTier::account).registeredIdentifiers(), account);
}

TEST(MigrationRunnerTest, SyncedTablesAreTheTwentyOutboxTables) {
    const auto& names = syncedTableNames();
    EXPECT_EQ(names.size(), 20u);
    EXPECT_TRUE(names.contains("notes"));
    EXPECT_TRUE(names.contains("speaker_attributions"));
    EXPECT_FALSE(names.contains("note_links"));
    EXPECT_FALSE(names.contains("scheduled_reminders"));
    EXPECT_FALSE(names.contains("sync_queue"));
}

TEST(MigrationRunnerTest, NewFileGetsEveryStepInOrderAndAReopenFindsNothingToDo) {
    struct Case {
        DatabaseTier tier;
        std::string firstLine;
        std::string secondLine;
    };
    const Case cases[] = {
        {DatabaseTier::account, "schema check tier=account registered=41 applied=0 skew=superset",
         "schema check tier=account registered=41 applied=41 skew=none"},
        {DatabaseTier::global, "schema check tier=global registered=3 applied=0 skew=superset",
         "schema check tier=global registered=3 applied=3 skew=none"},
        {DatabaseTier::source, "schema check tier=source registered=4 applied=0 skew=superset",
         "schema check tier=source registered=4 applied=4 skew=none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tier)));
        TemporaryFolder folder;
        const auto file = folder.path() / "file.sqlite";
        LogCapture log;
        {
            auto pool = openPool(file, c.tier);
            migrate(c.tier, *pool);
            EXPECT_EQ(appliedIdentifiers(*pool), registeredMigrationIdentifiers(c.tier));
        }
        EXPECT_NE(log.text().find("[info] [data] " + c.firstLine), std::string::npos);

        SQLite::Connection observer(file, true);
        const auto before = dataVersion(observer);
        {
            auto pool = openPool(file, c.tier);
            migrate(c.tier, *pool);
        }
        // data_version moves only when another connection commits a change.
        EXPECT_EQ(dataVersion(observer), before);
        EXPECT_NE(log.text().find("[info] [data] " + c.secondLine), std::string::npos);
    }
}

TEST(MigrationRunnerTest, UnknownAppliedStepRefusesTheFileAndChangesNothing) {
    TemporaryFolder folder;
    const auto file = folder.path() / "tembra.sqlite";
    {
        SQLite::Connection writer(file, false);
        writer.execute("CREATE TABLE " + std::string(SQLite::migrationLogTable) +
                       " (identifier TEXT NOT NULL PRIMARY KEY);");
        writer.execute("INSERT INTO " + std::string(SQLite::migrationLogTable) +
                       " (identifier) VALUES ('0002_user_owned'), ('0099_future_step');");
    }
    LogCapture log;
    auto pool = openPool(file, DatabaseTier::account);
    SQLite::Connection observer(file, true);
    const auto before = dataVersion(observer);
    try {
        migrate(DatabaseTier::account, *pool);
        FAIL() << "a file from a newer build was migrated";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::schemaTooNew);
    }
    // 35 registered steps were pending; none ran.
    EXPECT_EQ(dataVersion(observer), before);
    EXPECT_EQ(schemaObjectNames(file),
              (std::vector<std::string>{
                  "sqlite_autoindex_" + std::string(SQLite::migrationLogTable) + "_1",
                  std::string(SQLite::migrationLogTable)}));
    EXPECT_EQ(appliedIdentifiers(*pool),
              (std::vector<std::string>{"0002_user_owned", "0099_future_step"}));
    EXPECT_NE(log.text().find("[warn] [data] schema check tier=account registered=41 applied=2 "
                              "skew=unknown:[0099_future_step]\n"),
              std::string::npos);
}

TEST(MigrationRunnerTest, FailingStepIsNamedAndTheNextOpenResumesThere) {
    TemporaryFolder folder;
    const auto file = folder.path() / "tembra.sqlite";
    {
        // A leftover object holding the name of the index that 0016 creates.
        SQLite::Connection writer(file, false);
        writer.execute("CREATE TABLE ix_person_participations_ical (x);");
    }
    const auto registered = registeredMigrationIdentifiers(DatabaseTier::account);
    const auto failing = std::find(registered.begin(), registered.end(),
                                   std::string(M0016_TranscriptionIcalUid::identifier));
    const std::vector<std::string> beforeFailing(registered.begin(), failing);
    {
        auto pool = openPool(file, DatabaseTier::account);
        try {
            migrate(DatabaseTier::account, *pool);
            FAIL() << "0016 should have failed";
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::migrationFailed);
            EXPECT_EQ(error.migrationId(), "0016_transcription_ical_uid");
            EXPECT_NE(error.underlying().find("ix_person_participations_ical"), std::string::npos)
                << error.underlying();
        }
        EXPECT_EQ(appliedIdentifiers(*pool), beforeFailing);
        // The whole step rolled back, its column with it.
        const auto column = pool->read([](SQLite::Connection& c) {
            return c.fetchInteger(
                "SELECT COUNT(*) FROM pragma_table_info('transcriptions') WHERE name = 'ical_uid'");
        });
        EXPECT_EQ(column, 0);
    }
    {
        SQLite::Connection writer(file, false);
        writer.execute("DROP TABLE ix_person_participations_ical;");
    }
    LogCapture log;
    auto pool = openPool(file, DatabaseTier::account);
    migrate(DatabaseTier::account, *pool);
    EXPECT_EQ(appliedIdentifiers(*pool), registered);
    EXPECT_NE(log.text().find("schema check tier=account registered=41 applied=" +
                              std::to_string(beforeFailing.size()) + " skew=superset"),
              std::string::npos);
}

}  // namespace
}  // namespace TembraCore
