#include <gtest/gtest.h>

#include <limits>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/SyncEnabledPreferenceStore.h"
#include "TembraCore/Sync/SyncVocabulary.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace sync_vocabulary_test {

struct BackoffCase {
    std::int64_t stopIndex;
    std::optional<double> retryAfter;
    double jitter;
    double expected;
};

TEST(SyncBackoffTest, DelayFollowsTheServerOrTheCappedExponent) {
    const SyncBackoff backoff{2, 64, 2};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<BackoffCase> cases = {
        {0, std::nullopt, 1.5, 2},
        {0, std::nullopt, -1, 0},
        {0, std::nullopt, nan, 0},
        {3, std::nullopt, 1, 16},
        {5, std::nullopt, 0.5, 32},
        {10, std::nullopt, 1, 64},
        {-4, std::nullopt, 1, 2},
        {0, 0.25, 1, 0.25},
        {9, 0.25, 0.5, 0.25},
        {2, 3600, 1, 3600},
        // Advice that would spin the engine or park the outbox gives way to the back-off.
        {2, -5, 1, 8},
        {2, nan, 1, 8},
        {2, infinity, 1, 8},
        {2, 86400, 1, 8},
        {2, 3600.5, 0.5, 4},
    };
    for (const auto& testCase : cases) {
        EXPECT_DOUBLE_EQ(backoff.delay(testCase.stopIndex, testCase.retryAfter, testCase.jitter),
                         testCase.expected)
            << "stop " << testCase.stopIndex << " advice " << testCase.retryAfter.value_or(-1)
            << " jitter " << testCase.jitter;
    }
    const SyncBackoff generous{2, 1e9, 10};
    EXPECT_DOUBLE_EQ(generous.delay(40, std::nullopt, 1), SyncBackoff::maxDelaySeconds);
    const SyncBackoff broken{nan, 64, 2};
    EXPECT_DOUBLE_EQ(broken.delay(1, std::nullopt, 1), SyncBackoff::maxDelaySeconds);
}

TEST(SyncErrorTest, DescriptionsNameTheCaseAndNeverARecord) {
    const SyncRecord server{"notes", "secret-row-id", "zone", {}};
    const std::vector<std::pair<SyncError, std::string>> cases = {
        {SyncError::accountUnavailable(AccountUnavailability::restricted),
         "accountUnavailable:restricted"},
        {SyncError::retryable(RetryableReason::networkUnavailable, 3.0),
         "retryable:networkUnavailable"},
        {SyncError::serverRecordChanged(server), "serverRecordChanged"},
        {SyncError::partialFailure({"a", "b", "c"}), "partialFailure:3"},
        {SyncError::permanent("bad field"), "permanent:bad field"},
        {SyncError::quotaExceeded(), "quotaExceeded"},
        {SyncError::changeTokenExpired(), "changeTokenExpired"},
        {SyncError::limitExceeded(), "limitExceeded"},
        {SyncError::schemaMismatch(), "schemaMismatch"},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(error.description(), description);
        EXPECT_STREQ(error.what(), description.c_str());
    }
    EXPECT_NE(SyncError::retryable(RetryableReason::zoneBusy, 1.0),
              SyncError::retryable(RetryableReason::zoneBusy));
    EXPECT_EQ(SyncError::partialFailure({"a"}), SyncError::partialFailure({"a"}));
}

TEST(SyncVocabularyTest, RawTextsAndConstants) {
    EXPECT_EQ(cloudKitAccountStatusFromRawValue("available"), CloudKitAccountStatus::available);
    EXPECT_EQ(cloudKitAccountStatusFromRawValue("Available"), std::nullopt);
    EXPECT_EQ(cloudKitAccountStatusFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(CloudKitAccountStatus::temporarilyUnavailable), "temporarilyUnavailable");
    EXPECT_EQ(rawValue(SyncTrigger::heartbeat), "heartbeat");
    EXPECT_EQ(SyncRecordType::assetRecordName("a/b.asset"), "a/b.asset.asset");
    const std::string first = SyncRecordType::newLineageId();
    const std::string second = SyncRecordType::newLineageId();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_TRUE(SyncRecordType::deviceLocalTypes().contains("scheduled_reminders"));
    EXPECT_EQ((SyncToken{{1, 2}}), (SyncToken{{1, 2}}));
    ZoneChanges more;
    more.moreComing = true;
    EXPECT_NE(more, ZoneChanges{});
    EXPECT_NE(SyncStatus::deadLettered(2), SyncStatus::schemaMismatch(2));
    EXPECT_EQ(SyncStatus::synced(5), SyncStatus::synced(5));

    bool active = true;
    const auto heartbeat = SyncHeartbeat::adaptive([&] { return active; });
    EXPECT_EQ(heartbeat.interval(), 120);
    active = false;
    EXPECT_EQ(heartbeat.interval(), 900);
}

TEST(SyncVocabularyTest, TheNoOpEngineStreamsIdleOnceAndEnds) {
    NoOpSyncEngine engine;
    const auto statuses = Async::blockOn([&]() -> Async::Task<std::vector<SyncStatus>> {
        std::vector<SyncStatus> seen;
        co_await engine.start();
        co_await engine.syncNow();
        const auto stream = engine.statusStream();
        while (auto status = co_await stream.next())
            seen.push_back(*status);
        co_return seen;
    });
    EXPECT_EQ(statuses, (std::vector<SyncStatus>{SyncStatus::of(SyncStatus::Kind::idle)}));
}

class SyncEnabledPreferenceStoreTest : public ::testing::Test {
  protected:
    // The preferences live in the global file, one key per account.
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    SyncEnabledPreferenceStore store{prefs, "acct-1"};

    bool enabled() {
        return Async::blockOn([&] { return store.isEnabled(); });
    }
};

TEST_F(SyncEnabledPreferenceStoreTest, TheSwitchFailsClosedButDefaultsOn) {
    Testing::LogCapture logs;
    EXPECT_TRUE(enabled());
    store.setEnabled(false);
    EXPECT_FALSE(enabled());
    EXPECT_EQ(prefs->value("sync.enabled.acct-1"), "0");
    store.setEnabled(true);
    EXPECT_TRUE(enabled());
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM app_prefs WHERE key = 'sync.enabled.acct-1'"),
              1);
    EXPECT_EQ(logs.text().find("treating sync as off"), std::string::npos);

    prefs->insert(AppPref{"sync.enabled.acct-1", "true", 0});
    EXPECT_FALSE(enabled());
    EXPECT_NE(logs.text().find("unrecognised sync-enabled value stored; treating sync as off"),
              std::string::npos);

    database.execute("DROP TABLE app_prefs");
    EXPECT_FALSE(enabled());
    EXPECT_NE(logs.text().find("sync-enabled read failed; treating sync as off"),
              std::string::npos);
}

}  // namespace sync_vocabulary_test
}  // namespace TembraCore
