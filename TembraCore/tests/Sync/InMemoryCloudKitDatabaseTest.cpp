#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Sync/InMemoryCloudKitDatabase.h"
#include "TembraCore/testing/CloudKitDatabaseContract.h"

namespace TembraCore {
namespace in_memory_cloudkit_database_test {

using Testing::CloudKitContractHarness;

// Small pages and requests, so the contract's paging runs on a few hundred records.
InMemoryCloudLimits contractLimits() {
    InMemoryCloudLimits limits;
    limits.zoneChangesPageSize = 25;
    limits.maxRecordsPerRequest = 40;
    limits.maxRecordBytes = 4096;
    return limits;
}

class InMemoryHarness final : public CloudKitContractHarness {
  public:
    std::shared_ptr<CloudKitDatabase> client(const std::string& user) override {
        return std::make_shared<InMemoryCloudKitDatabase>(server_, user);
    }
    void deleteZone(const std::string& user, const std::string& zoneName) override {
        server_->deleteZone(user, zoneName);
    }
    void expireTombstones(const std::string& user, const std::string& zoneName) override {
        server_->expireTombstones(user, zoneName);
    }
    void failNext(CloudKitDatabase& client, Call call, SyncError error) override {
        using Operation = InMemoryCloudKitDatabase::Operation;
        inMemory(client).injectFault(
            call == Call::modifyRecords ? Operation::modifyRecords : Operation::fetchZoneChanges,
            std::move(error));
    }
    void leaveOutOfNextPage(CloudKitDatabase& client, std::set<std::string> names) override {
        inMemory(client).leaveOutOfNextPage(std::move(names));
    }
    std::size_t zoneChangesPageSize() const override {
        return server_->limits().zoneChangesPageSize;
    }
    std::size_t maxRecordsPerRequest() const override {
        return server_->limits().maxRecordsPerRequest;
    }
    std::size_t maxRecordBytes() const override { return server_->limits().maxRecordBytes; }

  private:
    static InMemoryCloudKitDatabase& inMemory(CloudKitDatabase& client) {
        return dynamic_cast<InMemoryCloudKitDatabase&>(client);
    }

    std::shared_ptr<InMemoryCloudServer> server_ =
        std::make_shared<InMemoryCloudServer>(contractLimits());
};

template <class Make>
auto awaitTask(Make make) {
    return Async::blockOn(std::move(make));
}

template <class Make>
std::optional<SyncError> failureOf(Make make) {
    try {
        awaitTask(std::move(make));
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

SyncRecord noteRecord(const std::string& name) {
    return {"notes", name, "zone", {{"title", SyncValue::text(name)}}};
}

class InMemoryCloudKitDatabaseTest : public ::testing::Test {
  protected:
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    InMemoryCloudKitDatabase laptop{server, "user-a"};
    InMemoryCloudKitDatabase desktop{server, "user-a"};
};

TEST_F(InMemoryCloudKitDatabaseTest, AccountStatusGatesEveryCallWithItsUnavailability) {
    EXPECT_EQ(awaitTask([&] { return laptop.accountStatus(); }), CloudKitAccountStatus::available);
    EXPECT_EQ(awaitTask([&] { return laptop.currentUserRecordName(); }), "user-a");

    const std::map<CloudKitAccountStatus, AccountUnavailability> cases = {
        {CloudKitAccountStatus::noAccount, AccountUnavailability::noAccount},
        {CloudKitAccountStatus::restricted, AccountUnavailability::restricted},
        {CloudKitAccountStatus::couldNotDetermine, AccountUnavailability::couldNotDetermine},
        {CloudKitAccountStatus::temporarilyUnavailable,
         AccountUnavailability::temporarilyUnavailable},
    };
    for (const auto& [status, reason] : cases) {
        laptop.setAccountStatus(status);
        EXPECT_EQ(awaitTask([&] { return laptop.accountStatus(); }), status);
        const auto error = failureOf([&] { return laptop.ensureZone("zone"); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, SyncError::accountUnavailable(reason));
    }

    laptop.setAccountStatus(CloudKitAccountStatus::available);
    laptop.setUser(std::nullopt);
    EXPECT_EQ(awaitTask([&] { return laptop.accountStatus(); }), CloudKitAccountStatus::noAccount);
    EXPECT_EQ(failureOf([&] { return laptop.currentUserRecordName(); }),
              SyncError::accountUnavailable(AccountUnavailability::noAccount));
}

TEST_F(InMemoryCloudKitDatabaseTest, ZonesBelongToTheirCloudUser) {
    awaitTask([&] { return laptop.ensureZone("zone"); });
    awaitTask([&] { return laptop.modifyRecords({noteRecord("n1")}, {}); });
    laptop.setUser("user-b");
    EXPECT_EQ(failureOf([&] { return laptop.fetchZoneChanges("zone", std::nullopt); }),
              SyncError::permanent("zone not found"));
    awaitTask([&] { return laptop.ensureZone("zone"); });
    EXPECT_TRUE(awaitTask([&] {
                    return laptop.fetchZoneChanges("zone", std::nullopt);
                }).changedRecords.empty());
    EXPECT_EQ(server->recordCount("user-a", "zone"), 1u);
}

TEST_F(InMemoryCloudKitDatabaseTest, PushReachesTheOtherSubscribedClientsOfTheUser) {
    std::atomic<int> desktopPushes = 0;
    std::atomic<int> laptopPushes = 0;
    std::atomic<int> strangerPushes = 0;
    InMemoryCloudKitDatabase stranger{server, "user-b"};
    desktop.setPushHandler([&] { ++desktopPushes; });
    laptop.setPushHandler([&] { ++laptopPushes; });
    stranger.setPushHandler([&] { ++strangerPushes; });
    for (auto* client : {&laptop, &desktop, &stranger})
        awaitTask([&] { return client->registerChangeSubscription(); });
    EXPECT_TRUE(desktop.isSubscribed());

    awaitTask([&] { return laptop.ensureZone("zone"); });
    awaitTask([&] { return laptop.modifyRecords({noteRecord("n1")}, {}); });
    EXPECT_EQ(desktopPushes, 2);
    EXPECT_EQ(laptopPushes, 0);
    EXPECT_EQ(strangerPushes, 0);

    // A refused subscription is no error: it only leaves pushes off.
    InMemoryCloudKitDatabase refused{server, "user-a"};
    std::atomic<int> refusedPushes = 0;
    refused.setPushHandler([&] { ++refusedPushes; });
    refused.refuseSubscriptions(true);
    awaitTask([&] { return refused.registerChangeSubscription(); });
    EXPECT_FALSE(refused.isSubscribed());
    awaitTask([&] { return laptop.modifyRecords({noteRecord("n2")}, {}); });
    EXPECT_EQ(refusedPushes, 0);
    EXPECT_EQ(desktopPushes, 3);
}

TEST_F(InMemoryCloudKitDatabaseTest, AScriptedDelayHoldsTheCallOnTheClock) {
    Async::ManualClock clock;
    InMemoryCloudKitDatabase slow{server, "user-a", clock};
    awaitTask([&] { return slow.ensureZone("zone"); });
    slow.delayNext(InMemoryCloudKitDatabase::Operation::fetchZoneChanges, std::chrono::seconds(30));
    auto pending = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return slow.fetchZoneChanges("zone", std::nullopt); });
    clock.waitForPendingTimers(1);
    awaitTask([&] { return laptop.modifyRecords({noteRecord("n1")}, {}); });
    clock.advance(std::chrono::seconds(30));
    // The delay came before the read: the page holds what was committed while it waited.
    EXPECT_EQ(pending.get().changedRecords.size(), 1u);
}

TEST_F(InMemoryCloudKitDatabaseTest, AnUnreadableAttachmentFileIsPermanent) {
    awaitTask([&] { return laptop.ensureZone("zone"); });
    EXPECT_EQ(failureOf([&] {
                  return laptop.saveAttachmentAsset("/nonexistent/tembra/file", "a1", "zone");
              }),
              SyncError::permanent("attachment file unreadable"));
}

}  // namespace in_memory_cloudkit_database_test
}  // namespace TembraCore

namespace TembraCore::Testing {

INSTANTIATE_TEST_SUITE_P(
    InMemory, CloudKitDatabaseContract,
    ::testing::Values(CloudKitContractFactory{
        "InMemory",
        [] { return std::make_unique<in_memory_cloudkit_database_test::InMemoryHarness>(); }}),
    cloudKitContractName);

}  // namespace TembraCore::Testing
