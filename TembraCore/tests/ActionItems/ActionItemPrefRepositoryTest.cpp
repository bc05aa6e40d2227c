#include <gtest/gtest.h>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_pref_repository_test {

using Testing::outboxOperations;

class ActionItemPrefRepositoryTest : public ::testing::Test {
  protected:
    Testing::RecordingStore store;
    ActionItemPrefRepository prefs{store.database.pool, Testing::testIdentity(), store.policy,
                                   store.database.telemetry()};
};

TEST_F(ActionItemPrefRepositoryTest, OneLiveRowPerSeriesKeepsItsIdAndQueuesInsertThenUpdate) {
    EXPECT_FALSE(prefs.isExtractionSuppressed("series-1"));

    const auto first = prefs.setExtractionSuppressed("series-1", true);
    EXPECT_EQ(first.version, 1);
    EXPECT_TRUE(first.suppressExtraction);
    EXPECT_EQ(first.userSub, "user-sub");
    EXPECT_EQ(first.originDeviceId, "device-1");
    EXPECT_EQ(first.createdAt, first.updatedAt);
    EXPECT_EQ(outboxOperations(store, first.id, "action_item_prefs"),
              std::vector<std::string>{"insert"});
    // Other devices read the flag as a JSON Boolean.
    EXPECT_NE(Testing::outboxPayload(store, first.id).find("\"suppress_extraction\":true"),
              std::string::npos);
    EXPECT_TRUE(prefs.isExtractionSuppressed("series-1"));

    const auto second = prefs.setExtractionSuppressed("series-1", false);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(second.version, 2);
    EXPECT_FALSE(second.suppressExtraction);
    EXPECT_EQ(outboxOperations(store, first.id, "action_item_prefs"),
              std::vector<std::string>{"update"});
    EXPECT_FALSE(prefs.isExtractionSuppressed("series-1"));

    // The same value again is still a write.
    EXPECT_EQ(prefs.setExtractionSuppressed("series-1", false).version, 3);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_item_prefs"), 1);
    EXPECT_FALSE(prefs.isExtractionSuppressed("series-2"));
}

TEST_F(ActionItemPrefRepositoryTest, ASoftDeletedRowIsIgnoredAndTheNextWriteStartsANewOne) {
    const auto old = prefs.setExtractionSuppressed("", true);
    EXPECT_TRUE(prefs.isExtractionSuppressed(""));
    store.set("action_item_prefs", "deleted_at = 5", old.id);
    EXPECT_FALSE(prefs.isExtractionSuppressed(""));

    const auto fresh = Async::blockOn([&] { return prefs.setExtractionSuppressedAsync("", true); });
    EXPECT_NE(fresh.id, old.id);
    EXPECT_EQ(fresh.version, 1);
    EXPECT_TRUE(Async::blockOn([&] { return prefs.isExtractionSuppressedAsync(""); }));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_item_prefs"), 2);
}

TEST_F(ActionItemPrefRepositoryTest, ARefusedOutboxLeavesNoRow) {
    Testing::refuseOutbox(store);
    EXPECT_THROW(prefs.setExtractionSuppressed("series-1", true), TembraDatabaseError);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_item_prefs"), 0);
    EXPECT_FALSE(prefs.isExtractionSuppressed("series-1"));
}

}  // namespace action_item_pref_repository_test
}  // namespace TembraCore
