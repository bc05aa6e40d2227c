#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace calendar_defaults_sync_test {

using namespace TembraCore;

const std::string source = "google-sub-3";

class ScriptedDefaultsFetcher final : public CalendarDefaultsFetching {
  public:
    std::vector<RemoteReminder> reminders;
    bool fails = false;

    Async::Task<std::vector<RemoteReminder>> fetchDefaultReminders() override {
        if (fails)
            throw CalendarClientError(CalendarClientError::Kind::transientExhausted);
        co_return reminders;
    }
};

struct DefaultsHarness {
    Testing::MigratedDatabase database{DatabaseTier::account};
    std::shared_ptr<ConnectedAccountRepository> accounts =
        std::make_shared<ConnectedAccountRepository>(
            database.repository<ConnectedAccountRepository>());
    std::shared_ptr<ScriptedDefaultsFetcher> fetcher = std::make_shared<ScriptedDefaultsFetcher>();
    CalendarDefaultsSyncService service{fetcher, accounts, source};

    bool refresh() {
        return Async::blockOn([this] { return service.refreshDefaultReminders(); });
    }
    std::optional<std::string> stored() { return accounts->account(source)->defaultRemindersJson; }
};

}  // namespace calendar_defaults_sync_test

TEST(CalendarDefaultsSyncService, StoresChangedDefaultsOnceAndClearsRemovedOnes) {
    using namespace calendar_defaults_sync_test;
    DefaultsHarness harness;
    Testing::LogCapture logs;
    harness.accounts->upsert(ConnectedAccount::make(source, "ada@example.com", std::nullopt));

    harness.fetcher->reminders = {{"popup", 10}, {"email", 1440}};
    EXPECT_TRUE(harness.refresh());
    EXPECT_EQ(harness.stored(),
              R"([{"method":"popup","minutes":10},{"method":"email","minutes":1440}])");
    EXPECT_FALSE(harness.refresh());

    harness.fetcher->reminders.clear();
    EXPECT_TRUE(harness.refresh());
    EXPECT_EQ(harness.stored(), std::nullopt);
    EXPECT_FALSE(harness.refresh());

    const auto text = logs.text();
    EXPECT_NE(text.find("calendar default reminders updated [count=2]"), std::string::npos);
    EXPECT_NE(text.find("calendar default reminders updated [count=0]"), std::string::npos);
}

TEST(CalendarDefaultsSyncService, AStoredTextInAnotherKeyOrderIsRewrittenOnce) {
    using namespace calendar_defaults_sync_test;
    DefaultsHarness harness;
    auto account = ConnectedAccount::make(source, std::nullopt, std::nullopt);
    account.defaultRemindersJson = R"([{"minutes":10,"method":"popup"}])";
    harness.accounts->upsert(account);
    harness.fetcher->reminders = {{"popup", 10}};
    EXPECT_TRUE(harness.refresh());
    EXPECT_FALSE(harness.refresh());
    EXPECT_EQ(harness.stored(), R"([{"method":"popup","minutes":10}])");
}

TEST(CalendarDefaultsSyncService, WritesNothingWithoutARowAndPassesFailuresOn) {
    using namespace calendar_defaults_sync_test;
    DefaultsHarness harness;
    harness.fetcher->reminders = {{"popup", 10}};
    EXPECT_FALSE(harness.refresh());
    EXPECT_TRUE(harness.accounts->all().empty());

    harness.fetcher->fails = true;
    EXPECT_THROW(harness.refresh(), CalendarClientError);
}
