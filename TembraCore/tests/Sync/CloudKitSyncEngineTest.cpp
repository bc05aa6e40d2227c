#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "TembraCore/Sync/NaturalKeyQueries.h"
#include "TembraCore/Sync/SyncFixtureCorpus.h"
#include "TembraCore/Sync/SyncZone.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncEngineSupport.h"

namespace TembraCore {
namespace cloudkit_sync_engine_test {

using namespace std::chrono_literals;
using Testing::StreamRecorder;
using Testing::SyncEngineDevice;

bool isSynced(const SyncStatus& status) {
    return status.kind == SyncStatus::Kind::synced;
}

class CloudKitSyncEngineTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();

    static ActionItem item(SyncEngineDevice& device, const std::string& description) {
        ActionItem row;
        row.description = description;
        return device.repositories.actionItems->insert(row);
    }

    static void start(SyncEngineDevice& device) {
        Async::blockOn([&] { return device.engine->start(); });
    }

    // Waits for a `synced` stamped after `mark` (a reading of the device's clock taken before the
    // work began), then expects the outbox empty.
    static void waitSynced(SyncEngineDevice& device, StreamRecorder<SyncStatus>& statuses,
                           std::int64_t mark) {
        ASSERT_TRUE(statuses.waitUntil([mark](const std::vector<SyncStatus>& values, bool) {
            return !values.empty() && isSynced(values.back()) && values.back().value > mark;
        }));
        EXPECT_EQ(device.queue->pendingCount(), 0);
    }

    static void waitForLast(StreamRecorder<SyncStatus>& statuses, SyncStatus expected) {
        EXPECT_TRUE(statuses.waitUntil([expected](const std::vector<SyncStatus>& values, bool) {
            return !values.empty() && values.back() == expected;
        })) << static_cast<int>(expected.kind);
    }

    std::size_t logCount(const std::string& needle) {
        const auto text = logs.text();
        std::size_t count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }
};

TEST(SyncZoneTest, TheZoneNameIsTheFirstSixteenHexDigitsOfTheAccountDigest) {
    // SHA-256("abc") begins ba7816bf8f01cfea.
    EXPECT_EQ(SyncZone::zoneName("abc"), "tembra-ba7816bf8f01cfea");
    EXPECT_EQ(SyncZone::zoneName("").size(), std::string("tembra-").size() + 16);
}

TEST_F(CloudKitSyncEngineTest, ABurstOfEditsCostsOnePushAndThePeerPullsItOnce) {
    SyncEngineDevice a{server, "device-A", clock};
    SyncEngineDevice b{server, "device-B", clock};
    StreamRecorder<SyncStatus> aStatus(a.engine->statusStream());
    StreamRecorder<SyncPullSummary> bSummaries(b.engine->pullSummaryStream());
    start(a);
    start(b);
    b.receivePushes();
    const auto before = a.counting->requests().size();
    const auto mark = a.nowMs.load();

    const auto first = item(a, "one");
    item(a, "two");
    item(a, "three");
    clock->waitForPendingTimers(1);
    EXPECT_EQ(a.counting->requests().size(), before);  // nothing before the debounce ends
    clock->advance(5s);
    waitSynced(a, aStatus, mark);

    const auto requests = a.counting->requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().size(), 3u);
    ASSERT_TRUE(bSummaries.waitForCount(1));
    EXPECT_EQ(bSummaries.values().size(), 1u);
    EXPECT_EQ(bSummaries.values()[0].appliedCounts.at("action_items"), 3);
    EXPECT_TRUE(b.repositories.actionItems->fetch(first.id));
}

TEST_F(CloudKitSyncEngineTest, AnEditDuringADrainGivesExactlyOneFollowUpDrain) {
    SyncEngineDevice a{server, "device-A", clock};
    StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
    start(a);
    const auto before = a.counting->requests().size();
    const auto mark = a.nowMs.load();

    item(a, "first");
    clock->waitForPendingTimers(1);
    a.counting->holdNextSave();
    clock->advance(5s);
    ASSERT_TRUE(a.counting->waitUntilSaveHeld());  // the drain is running
    item(a, "second");
    Async::blockOn([&] { return a.engine->noteMutation(); });
    a.counting->releaseSave();
    clock->waitForPendingTimers(1);  // the follow-up debounce
    clock->advance(5s);
    ASSERT_TRUE(statuses.waitUntil([&](const std::vector<SyncStatus>& values, bool) {
        return a.queue->pendingCount() == 0 && !values.empty() && isSynced(values.back()) &&
               values.back().value > mark;
    }));

    const auto requests = a.counting->requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].size(), 1u);
    EXPECT_EQ(requests[before + 1].size(), 1u);
}

TEST_F(CloudKitSyncEngineTest, AQuietHeartbeatEmitsNothing) {
    SyncEngineDevice a{server, "device-A", clock, SyncHeartbeat::adaptive([] { return true; })};
    StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
    start(a);
    clock->waitForPendingTimers(1);
    ASSERT_TRUE(statuses.waitUntil([](const std::vector<SyncStatus>& values, bool) {
        return !values.empty() && isSynced(values.back());
    }));
    const auto seen = statuses.values();
    const auto requests = a.counting->requests().size();

    for (int beat = 0; beat < 3; ++beat) {
        clock->advance(120s);
        clock->waitForPendingTimers(1);  // the next beat's sleep: this one is done
    }

    EXPECT_EQ(statuses.values(), seen);
    EXPECT_EQ(a.counting->requests().size(), requests);
}

TEST_F(CloudKitSyncEngineTest, APullWhoseSweepMergedTwinsListsTheirTableAtZero) {
    SyncEngineDevice a{server, "device-A", clock};
    StreamRecorder<SyncPullSummary> summaries(a.engine->pullSummaryStream());
    Async::blockOn([&] { return a.engine->pullNow(); });  // the first pass reconciles the zone
    Async::blockOn([&] { return a.engine->pullNow(); });
    EXPECT_TRUE(summaries.values().empty());  // nothing applied, nothing merged: no summary

    // Twins as two devices would have created them before either saw the other's.
    a.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP INDEX IF EXISTS ux_persons_dedup"); });
    a.repositories.persons->insert(Person::make("pat@example.com", 1));
    a.repositories.persons->insert(Person::make("pat@example.com", 1));
    Async::blockOn([&] { return a.engine->pullNow(); });

    ASSERT_TRUE(summaries.waitForCount(1));
    EXPECT_EQ(summaries.values()[0].appliedCounts,
              (std::map<std::string, std::int64_t>{{"persons", 0}}));
}

TEST_F(CloudKitSyncEngineTest, AnOfflineDeviceCatchesUpWithDeletionsAsTombstones) {
    SyncEngineDevice a{server, "device-A", clock};
    SyncEngineDevice b{server, "device-B", clock};
    StreamRecorder<SyncStatus> bStatus(b.engine->statusStream());
    start(a);
    start(b);
    b.cloud->setAccountStatus(CloudKitAccountStatus::noAccount);

    const auto kept = item(a, "kept");
    const auto removed = item(a, "removed");
    Async::blockOn([&] { return a.engine->syncNow(); });
    a.repositories.actionItems->softDelete(removed.id);
    Async::blockOn([&] { return a.engine->syncNow(); });
    Async::blockOn([&] { return b.engine->pullNow(); });
    waitForLast(bStatus, SyncStatus::of(SyncStatus::Kind::noAccount));
    EXPECT_FALSE(b.repositories.actionItems->fetch(kept.id));

    b.cloud->setAccountStatus(CloudKitAccountStatus::available);
    const auto mark = b.nowMs.load();
    Async::blockOn([&] { return b.engine->activate(); });

    EXPECT_TRUE(b.repositories.actionItems->fetch(kept.id));
    const auto tombstone = b.repositories.actionItems->fetchIncludingDeleted(removed.id);
    ASSERT_TRUE(tombstone);
    EXPECT_TRUE(tombstone->deletedAt);
    waitSynced(b, bStatus, mark);
}

TEST_F(CloudKitSyncEngineTest, StopFinishesBothStreamsAndEndsEveryTimer) {
    SyncEngineDevice a{server, "device-A", clock, SyncHeartbeat::adaptive([] { return false; })};
    StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
    StreamRecorder<SyncPullSummary> summaries(a.engine->pullSummaryStream());
    start(a);
    item(a, "queued");
    clock->waitForPendingTimers(2);  // heartbeat and debounce

    Async::blockOn([&] { return a.engine->stop(); });

    EXPECT_TRUE(statuses.waitUntil([](const auto&, bool finished) { return finished; }));
    EXPECT_TRUE(summaries.waitUntil([](const auto&, bool finished) { return finished; }));
    clock->waitForPendingTimers(0);
    const auto requests = a.counting->requests().size();
    clock->advance(1000s);
    EXPECT_EQ(a.counting->requests().size(), requests);
    EXPECT_EQ(a.queue->pendingCount(), 1);
}

TEST_F(CloudKitSyncEngineTest, AZoneResetMakesBothDevicesReconcileAndRefillTheZone) {
    SyncEngineDevice a{server, "device-A", clock};
    SyncEngineDevice b{server, "device-B", clock};
    start(a);
    start(b);
    const auto notebook = a.repositories.notebooks->ensureDefaultNotebook("Notes", "graphite");
    const auto note = a.repositories.notes->createNote(notebook, std::string("n"), "body");
    const auto attachment = a.attach(note.id, "attachment bytes");
    item(a, "from A");
    Async::blockOn([&] { return a.engine->syncNow(); });
    Async::blockOn([&] { return b.engine->pullNow(); });
    const auto fromB = item(b, "from B");
    Async::blockOn([&] { return b.engine->syncNow(); });

    server->deleteZone(Testing::syncTestUser, Testing::syncTestZone);
    Async::blockOn([&] { return a.engine->activate(); });
    Async::blockOn([&] { return b.engine->activate(); });
    Async::blockOn([&] { return a.engine->pullNow(); });

    EXPECT_EQ(logCount("zone lineage changed trigger=activation — reconciling: pull from scratch, "
                       "then what the zone lacks"),
              2u);
    for (auto* device : {&a, &b}) {
        for (const auto& table : device->registry.orderedTableNames())
            for (const auto& row :
                 device->registry.binding(table)->enumerateAll(std::nullopt, 10'000))
                EXPECT_TRUE(
                    server->storedRecord(Testing::syncTestUser, Testing::syncTestZone, row.id))
                    << table << " " << row.id;
    }
    EXPECT_TRUE(a.repositories.actionItems->fetch(fromB.id));
    const auto asset = Async::blockOn(
        [&] { return b.cloud->fetchAttachmentAsset(attachment.id, Testing::syncTestZone); });
    ASSERT_TRUE(asset);
    EXPECT_EQ(std::string(asset->begin(), asset->end()), "attachment bytes");
    EXPECT_EQ(a.queue->pendingCount() + b.queue->pendingCount(), 0);
}

TEST_F(CloudKitSyncEngineTest, AnotherCloudUserStopsEveryPassUntilRebind) {
    SyncEngineDevice a{server, "device-A", clock};
    StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
    start(a);
    a.cloud->setUser("another-cloud-user");
    item(a, "waits");

    Async::blockOn([&] { return a.engine->syncNow(); });
    Async::blockOn([&] { return a.engine->pullNow(); });
    waitForLast(statuses, SyncStatus::of(SyncStatus::Kind::icloudAccountChanged));
    EXPECT_EQ(a.zoneState->state(Testing::syncTestZone)->icloudUserId, Testing::syncTestUser);
    EXPECT_EQ(a.queue->pendingCount(), 1);

    const auto mark = a.nowMs.load();
    Async::blockOn([&] { return a.engine->rebind(); });

    EXPECT_EQ(a.zoneState->state(Testing::syncTestZone)->icloudUserId, "another-cloud-user");
    waitSynced(a, statuses, mark);
}

TEST_F(CloudKitSyncEngineTest, TransportStopsBackOffTwoFourEightSecondsThenFollowServerAdvice) {
    SyncEngineDevice a{server, "device-A", clock};
    StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
    item(a, "waits for the network");
    for (int i = 0; i < 3; ++i)
        a.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords,
                             SyncError::retryable(RetryableReason::networkFailure));

    auto mark = a.nowMs.load();
    Async::blockOn([&] { return a.engine->syncNow(); });
    for (const auto seconds : {2, 4, 8}) {
        clock->waitForPendingTimers(1);
        EXPECT_EQ(a.queue->pendingCount(), 1);
        clock->advance(std::chrono::seconds(seconds - 1));
        EXPECT_EQ(clock->pendingTimers(), 1u);  // not before its time
        clock->advance(1s);
    }
    waitSynced(a, statuses, mark);
    for (const auto& [delay, stop] : {std::pair{2, 1}, std::pair{4, 2}, std::pair{8, 3}})
        EXPECT_EQ(
            logCount("drain parked on transport networkFailure; re-draining in " +
                     std::to_string(delay) + "s (consecutive stop " + std::to_string(stop) + ")\n"),
            1u);

    // A clean drain reset the count; the server's advice then stands as it is.
    mark = a.nowMs.load();
    item(a, "rate limited");
    a.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords,
                         SyncError::retryable(RetryableReason::requestRateLimited, 30));
    Async::blockOn([&] { return a.engine->syncNow(); });
    EXPECT_EQ(logCount("drain parked on transport requestRateLimited; re-draining in 30s "
                       "(consecutive stop 1, server-advised)"),
              1u);
    clock->waitForPendingTimers(1);
    clock->advance(29s);
    EXPECT_EQ(a.queue->pendingCount(), 1);
    clock->advance(1s);
    waitSynced(a, statuses, mark);
}

TEST_F(CloudKitSyncEngineTest, ARetryThatStopsShortRetriesAtTheNextStep) {
    // Each spoils the first retry in its own way: before the drainer, or by throwing out of it.
    struct Case {
        const char* name;
        std::function<void(SyncEngineDevice&)> spoil;
        std::function<void(SyncEngineDevice&)> mend;
    };
    const std::vector<Case> cases = {
        {"offline account",
         [](SyncEngineDevice& d) {
             d.cloud->setAccountStatus(CloudKitAccountStatus::temporarilyUnavailable);
         },
         [](SyncEngineDevice& d) { d.cloud->setAccountStatus(CloudKitAccountStatus::available); }},
        {"binding check failing",
         [](SyncEngineDevice& d) {
             d.cloud->injectFault(InMemoryCloudKitDatabase::Operation::currentUserRecordName,
                                  SyncError::retryable(RetryableReason::networkUnavailable));
         },
         [](SyncEngineDevice&) {}},
        {"drain throwing",
         [](SyncEngineDevice& d) {
             d.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords,
                                  SyncError::quotaExceeded());
         },
         [](SyncEngineDevice&) {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto ownServer = std::make_shared<InMemoryCloudServer>();
        SyncEngineDevice a{ownServer, "device-A", clock};
        StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
        item(a, "waits");
        const auto mark = a.nowMs.load();
        const auto parked = logCount("re-draining in 4s (consecutive stop 2)");
        a.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords,
                             SyncError::retryable(RetryableReason::networkUnavailable));
        Async::blockOn([&] { return a.engine->syncNow(); });
        clock->waitForPendingTimers(1);

        testCase.spoil(a);
        clock->advance(2s);
        clock->waitForPendingTimers(1);
        EXPECT_EQ(logCount("re-draining in 4s (consecutive stop 2)"), parked + 1);
        EXPECT_EQ(a.queue->pendingCount(), 1);

        testCase.mend(a);
        clock->advance(4s);
        waitSynced(a, statuses, mark);
    }
}

TEST_F(CloudKitSyncEngineTest, RowsFailingEightTimesAreShownAndRetriedOnRequest) {
    struct Case {
        SyncError error;
        SyncStatus shown;
    };
    for (const auto& [error, shown] :
         {Case{SyncError::permanent("refused"), SyncStatus::deadLettered(1)},
          Case{SyncError::schemaMismatch(), SyncStatus::schemaMismatch(1)}}) {
        auto ownServer = std::make_shared<InMemoryCloudServer>();
        SyncEngineDevice a{ownServer, "device-A", clock};
        StreamRecorder<SyncStatus> statuses(a.engine->statusStream());
        item(a, "refused");
        for (int pass = 0; pass < SyncQueueRepository::maxAttempts; ++pass) {
            a.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords, error);
            Async::blockOn([&] { return a.engine->syncNow(); });
        }
        waitForLast(statuses, shown);
        const auto mark = a.nowMs.load();

        Async::blockOn([&] { return a.engine->retryDeadLetters(); });

        EXPECT_EQ(a.queue->deadLetterCount(), 0);
        waitSynced(a, statuses, mark);
    }
}

TEST(SyncFixtureCorpusTest, OnlyTheValueOneAsksForTheCorpus) {
    for (const auto& [value, requested] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"1", true}, {"true", false}, {"0", false}, {"", false}, {std::nullopt, false}})
        EXPECT_EQ(SyncFixtureCorpus::isRequested(value), requested) << value.value_or("(unset)");
}

TEST_F(CloudKitSyncEngineTest, TheFixturePlantedOnOneDeviceReachesTheOtherInEveryTable) {
    SyncEngineDevice a{server, "device-A", clock};
    SyncEngineDevice b{server, "device-B", clock};
    const auto plant = [](SyncEngineDevice& device) {
        return SyncFixtureCorpus::plant(device.database.pool, device.identity, device.policy,
                                        device.attachmentsDirectory, 10'000'000);
    };

    const auto tables = plant(a);

    EXPECT_EQ(tables.size(), 20u);
    const auto all = a.registry.tableNames();
    EXPECT_EQ(tables, all);
    EXPECT_TRUE(plant(a).empty());
    const auto meeting = a.repositories.transcriptions->fetchAll().at(0);
    EXPECT_EQ(meeting.startedAtMs, 6'400'000);
    EXPECT_EQ(meeting.endedAtMs, 6'460'000);
    const auto attachment = a.repositories.noteAttachments->allAttachments().at(0);
    EXPECT_EQ(attachment.byteSize, 31);
    EXPECT_EQ(Testing::readFile(a.attachmentsDirectory / attachment.relativePath),
              "tembra-fixture attachment bytes");
    const auto marker = NaturalKeyReader(a.database.pool)
                            .liveAccountState(std::string(SyncFixtureCorpus::markerKey));
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].value, "10000000");

    start(a);
    start(b);
    Async::blockOn([&] { return a.engine->syncNow(); });
    Async::blockOn([&] { return b.engine->pullNow(); });

    for (const auto& table : all)
        EXPECT_FALSE(b.registry.binding(table)->enumerateAll(std::nullopt, 10).empty()) << table;
    EXPECT_TRUE(plant(b).empty());
    EXPECT_EQ(b.queue->pendingCount(), 0);
    EXPECT_EQ(Testing::readFile(b.attachmentsDirectory / attachment.relativePath),
              "tembra-fixture attachment bytes");

    // A marker that was deleted does not count.
    SyncEngineDevice c{server, "device-C", clock};
    const auto deletedMarker = c.repositories.accountState->insert(
        AccountStateEntry::make(std::string(SyncFixtureCorpus::markerKey), std::string("1")));
    c.repositories.accountState->softDelete(deletedMarker.id);
    EXPECT_EQ(plant(c).size(), 20u);
}

}  // namespace cloudkit_sync_engine_test
}  // namespace TembraCore
