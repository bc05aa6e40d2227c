#include <gtest/gtest.h>

#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Repositories/SyncCursorRepository.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace summary_local_stores_test {

class SummaryLocalStoresTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    SummaryConsentRepository consents{database.pool, Testing::testIdentity()};
    SyncCursorRepository cursors{database.pool, Testing::testIdentity(),
                                 std::make_shared<PermissiveLoggingPolicy>(), false,
                                 database.telemetry()};
};

TEST_F(SummaryLocalStoresTest, ConsentIsGrantedOnceAndRevokedForGood) {
    EXPECT_FALSE(consents.hasConsent("m1"));
    consents.revoke("m1");
    consents.grant("m1");
    database.pool->write([](SQLite::Connection& db) {
        db.execute("UPDATE summary_meeting_consent SET granted_at_ms = 42");
    });
    consents.grant("m1");
    EXPECT_TRUE(consents.hasConsent("m1"));
    EXPECT_FALSE(consents.hasConsent("m2"));
    EXPECT_EQ(database.count("SELECT granted_at_ms FROM summary_meeting_consent"), 42);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM summary_meeting_consent"), 1);

    consents.revoke("m1");
    EXPECT_FALSE(consents.hasConsent("m1"));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM summary_meeting_consent"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(SummaryLocalStoresTest, CursorKeepsTheLatestTokenOfEachZone) {
    EXPECT_EQ(cursors.changeToken("notes"), std::nullopt);
    cursors.saveChangeToken(SQLite::Blob{1, 2}, "notes");
    database.pool->write(
        [](SQLite::Connection& db) { db.execute("UPDATE sync_cursors SET updated_at_ms = 1"); });
    cursors.saveChangeToken(SQLite::Blob{3, 0, 4}, "notes");
    cursors.saveChangeToken(SQLite::Blob{9}, "people");

    EXPECT_EQ(cursors.changeToken("notes"), (SQLite::Blob{3, 0, 4}));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_cursors WHERE zone_name = 'notes'"), 1);
    EXPECT_GT(database.count("SELECT updated_at_ms FROM sync_cursors WHERE zone_name = 'notes'"),
              1);

    cursors.saveChangeToken(std::nullopt, "notes");
    EXPECT_EQ(cursors.changeToken("notes"), std::nullopt);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_cursors WHERE zone_name = 'notes' AND "
                             "change_token IS NULL"),
              1);

    cursors.deleteCursor("notes");
    cursors.deleteCursor("never-saved");
    EXPECT_EQ(cursors.changeToken("notes"), std::nullopt);
    EXPECT_EQ(cursors.changeToken("people"), (SQLite::Blob{9}));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace summary_local_stores_test
}  // namespace TembraCore
