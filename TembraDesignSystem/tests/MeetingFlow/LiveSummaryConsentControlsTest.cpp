#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryPorts.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraDesignSystem/MeetingFlow/LiveSummaryConsentControls.h"

namespace live_summary_consent_controls_test {

using namespace TembraDesignSystem;
namespace Core = TembraCore;

class FixedReadiness final : public Core::SummaryBackendReadiness {
  public:
    bool ready = true;
    bool fails = false;
    Async::Task<bool> isReady() override {
        if (fails) {
            throw std::runtime_error("keyring locked");
        }
        co_return ready;
    }
};

// A migrated account file with the controls over its repositories.
struct AccountFile {
    Core::Testing::AccountDatabase database;
    std::shared_ptr<Core::AccountStateRepository> state =
        std::make_shared<Core::AccountStateRepository>(
            database.pool, Core::Testing::testIdentity(),
            std::make_shared<Core::PermissiveLoggingPolicy>(), database.telemetry());
    Core::AccountStateSettings settings{state};
    std::shared_ptr<FixedReadiness> readiness = std::make_shared<FixedReadiness>();
    std::shared_ptr<Core::SummaryConsentRepository> consent =
        std::make_shared<Core::SummaryConsentRepository>(database.pool,
                                                         Core::Testing::testIdentity());
    LiveSummaryConsentControls controls{settings, readiness, consent};

    SummaryConsentSnapshot snapshot(const std::string& id) {
        return Async::blockOn([&] { return controls.snapshot(id); });
    }
    void grant(const std::string& id) {
        Async::blockOn([&] { return controls.grant(id); });
    }
    void revoke(const std::string& id) {
        Async::blockOn([&] { return controls.revoke(id); });
    }
};

TEST(LiveSummaryConsentControlsTest, SnapshotReadsReadinessOptInAndGrantFromTheAccount) {
    AccountFile account;
    EXPECT_EQ(account.snapshot("m1"), (SummaryConsentSnapshot{false, false, true}));

    account.settings.setSendsTranscriptsToOpenAI(true);
    account.readiness->ready = false;
    account.grant("m1");
    EXPECT_EQ(account.snapshot("m1"), (SummaryConsentSnapshot{true, true, false}));
    EXPECT_EQ(account.snapshot("m2"), (SummaryConsentSnapshot{true, false, false}));
}

TEST(LiveSummaryConsentControlsTest, ARepeatedGrantKeepsTheFirstTimeAndRevokingNothingIsNoError) {
    AccountFile account;
    account.revoke("m1");
    account.grant("m1");
    account.database.pool->write([](SQLite::Connection& db) {
        db.execute("UPDATE summary_meeting_consent SET granted_at_ms = 42");
    });
    account.grant("m1");
    EXPECT_EQ(account.database.count("SELECT granted_at_ms FROM summary_meeting_consent"), 42);
    EXPECT_EQ(account.database.count("SELECT COUNT(*) FROM summary_meeting_consent"), 1);

    account.revoke("m1");
    EXPECT_FALSE(account.snapshot("m1").granted);
    account.revoke("m1");
}

TEST(LiveSummaryConsentControlsTest, TheFirstFailureEndsTheReadUnchanged) {
    AccountFile account;
    account.readiness->fails = true;
    EXPECT_THROW(account.snapshot("m1"), std::runtime_error);

    account.readiness->fails = false;
    account.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE summary_meeting_consent"); });
    EXPECT_ANY_THROW(account.snapshot("m1"));
    EXPECT_ANY_THROW(account.grant("m1"));
}

}  // namespace live_summary_consent_controls_test
