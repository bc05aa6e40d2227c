#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace TembraCore {
namespace pull_service_test {

using Testing::cloudRecordOf;
using Testing::placeInZone;
using Testing::SyncDevice;
using Testing::withEnvelope;

// One record per zone page, so a walk has as many pages as records.
std::shared_ptr<InMemoryCloudServer> onePerPageServer() {
    InMemoryCloudLimits limits;
    limits.zoneChangesPageSize = 1;
    return std::make_shared<InMemoryCloudServer>(limits);
}

Transcription meeting(const std::string& id, const std::string& device = "device-A",
                      std::optional<std::int64_t> deletedAt = std::nullopt) {
    Transcription row;
    row.state = "completed";
    return withEnvelope(row, id, 1, 10, device, deletedAt);
}

TranscriptSegment segment(const std::string& id, const std::string& meetingId) {
    return withEnvelope(TranscriptSegment(meetingId, "hello"), id, 1, 10, "device-A");
}

WikiEntry wiki(const std::string& id) {
    return withEnvelope(WikiEntry{}, id, 1, 10, "device-A");
}

class CloudKitPullServiceTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    std::shared_ptr<InMemoryCloudServer> server = onePerPageServer();
    SyncDevice device{server, "device-B"};

    bool hasRow(const std::string& table, const std::string& id) {
        return device.registry.binding(table)->fetchLocalAny(id).has_value();
    }
};

TEST_F(CloudKitPullServiceTest, AnEmptyZoneSavesItsTokenAfterOnePage) {
    const auto full = Async::blockOn([&] { return device.pullService->pullWithCensus(); });
    EXPECT_EQ(full.summary, SyncPullSummary{});
    EXPECT_TRUE(full.census.recordNames.empty());
    EXPECT_TRUE(device.cursors->changeToken(Testing::syncTestZone));
    EXPECT_NE(logs.text().find("pull walk ended pages=1 seen=0 deferred=0 purgeEchoes=0"),
              std::string::npos);
}

TEST_F(CloudKitPullServiceTest, AChildBeforeItsParentIsAppliedOnRetry) {
    placeInZone(server, {cloudRecordOf(segment("s1", "m1")), cloudRecordOf(meeting("m1"))});

    const auto summary = device.pull();
    EXPECT_TRUE(hasRow("transcript_segments", "s1"));
    EXPECT_TRUE(hasRow("transcriptions", "m1"));
    EXPECT_EQ(summary.deferredCounts,
              (std::map<std::string, std::int64_t>{{"transcript_segments", 1}}));
    EXPECT_EQ(summary.appliedCounts.at("transcript_segments"), 1);
    EXPECT_EQ(summary.ingested, 2);
    const auto text = logs.text();
    EXPECT_NE(text.find("pull deferred 1 FK-ordered record(s) [transcript_segments=1]; retrying "
                        "after the zone walk"),
              std::string::npos);
    EXPECT_NE(text.find("pull deferred 1 record(s) ALL applied on retry"), std::string::npos);

    // The token saved after the retry is the last page's: nothing is fetched again.
    EXPECT_EQ(device.pull().ingested, 0);
}

TEST_F(CloudKitPullServiceTest, AChildThatStillFailsKeepsTheCursorBeforeTheDeferral) {
    placeInZone(server, {cloudRecordOf(wiki("w1")), cloudRecordOf(segment("s1", "m1")),
                         cloudRecordOf(wiki("w2"))});
    EXPECT_THROW(device.pull(), TembraDatabaseError);
    EXPECT_TRUE(hasRow("wiki_entries", "w1"));
    EXPECT_TRUE(hasRow("wiki_entries", "w2"));

    // The parent arrives; the next pull starts after w1, the last page saved before the deferral.
    placeInZone(server, {cloudRecordOf(meeting("m1"))});
    const auto full = Async::blockOn([&] { return device.pullService->pullWithCensus(); });
    EXPECT_EQ(full.census.recordNames, (std::set<std::string>{"s1", "w2", "m1"}));
    EXPECT_TRUE(hasRow("transcript_segments", "s1"));
}

TEST_F(CloudKitPullServiceTest, APurgeEchoIsAppliedOnlyForAChildThatNeedsIt) {
    // This device deleted m1 and has since purged it; a segment of m1 is still in the zone.
    placeInZone(server,
                {cloudRecordOf(segment("s1", "m1")), cloudRecordOf(meeting("m1", "device-B", 50)),
                 cloudRecordOf(meeting("m2", "device-B", 50))});

    const auto summary = device.pull();
    EXPECT_TRUE(hasRow("transcript_segments", "s1"));
    EXPECT_TRUE(hasRow("transcriptions", "m1"));
    EXPECT_TRUE(hasRow("transcriptions", "m2"));
    EXPECT_TRUE(device.registry.binding("transcriptions")->fetchLocalAny("m1")->isTombstone());
    EXPECT_EQ(summary.tombstonedTranscriptionIds, (std::set<std::string>{"m1", "m2"}));
    EXPECT_NE(logs.text().find("pull applied 2 purge echo(es) for 1 deferred child(ren)"),
              std::string::npos);
}

TEST_F(CloudKitPullServiceTest, EchoesWithoutADeferredChildAreNotWrittenBack) {
    placeInZone(server, {cloudRecordOf(meeting("m1", "device-B", 50)),
                         cloudRecordOf(meeting("m2", "device-A", 50))});
    const auto summary = device.pull();
    EXPECT_FALSE(hasRow("transcriptions", "m1"));
    EXPECT_TRUE(hasRow("transcriptions", "m2"));
    EXPECT_EQ(summary.ingested, 1);
    EXPECT_NE(logs.text().find("purgeEchoes=1"), std::string::npos);
}

// Fails the second zone fetch of each walk with an expired token, as a server whose tombstone
// horizon moved during the walk.
class ExpiringCloud final : public CloudKitDatabase {
  public:
    explicit ExpiringCloud(std::shared_ptr<CloudKitDatabase> inner) : inner_(std::move(inner)) {}
    Async::Task<CloudKitAccountStatus> accountStatus() override { return inner_->accountStatus(); }
    Async::Task<std::string> currentUserRecordName() override {
        return inner_->currentUserRecordName();
    }
    Async::Task<void> ensureZone(std::string zone) override { return inner_->ensureZone(zone); }
    Async::Task<std::string> ensureZoneLineage(std::string zone, std::string candidate) override {
        return inner_->ensureZoneLineage(zone, candidate);
    }
    Async::Task<void> registerChangeSubscription() override {
        return inner_->registerChangeSubscription();
    }
    Async::Task<std::vector<std::string>> modifyRecords(
        std::vector<SyncRecord> saving, std::vector<SyncRecordID> deleting) override {
        return inner_->modifyRecords(std::move(saving), std::move(deleting));
    }
    Async::Task<DatabaseChanges> fetchDatabaseChanges(std::optional<SyncToken> since) override {
        return inner_->fetchDatabaseChanges(since);
    }
    Async::Task<ZoneChanges> fetchZoneChanges(std::string zone,
                                              std::optional<SyncToken> since) override {
        calls += 1;
        if (calls == 2)
            throw SyncError::changeTokenExpired();
        return inner_->fetchZoneChanges(zone, since);
    }
    Async::Task<void> saveAttachmentAsset(std::filesystem::path file, std::string id,
                                          std::string zone) override {
        return inner_->saveAttachmentAsset(file, id, zone);
    }
    Async::Task<std::optional<std::vector<std::uint8_t>>> fetchAttachmentAsset(
        std::string id, std::string zone) override {
        return inner_->fetchAttachmentAsset(id, zone);
    }

    int calls = 0;

  private:
    std::shared_ptr<CloudKitDatabase> inner_;
};

TEST_F(CloudKitPullServiceTest, AnExpiredTokenMidWalkRestartsWithoutResettingThePageCount) {
    placeInZone(server,
                {cloudRecordOf(wiki("w1")), cloudRecordOf(wiki("w2")), cloudRecordOf(wiki("w3"))});
    auto expiring = std::make_shared<ExpiringCloud>(device.cloud);
    CloudKitPullService service(expiring, device.cursors, device.registry, device.applier);

    const auto summary = Async::blockOn([&] { return service.pull(); });
    // One page before the expiry, then the whole zone again: w1 is taken in twice.
    EXPECT_EQ(summary.ingested, 4);
    EXPECT_EQ(summary.appliedCounts.at("wiki_entries"), 3);
    const auto text = logs.text();
    EXPECT_NE(text.find("changeTokenExpired for zone — dropping token, full re-pull"),
              std::string::npos);
    EXPECT_NE(text.find("pull walk ended pages=4 seen=4"), std::string::npos);
}

TEST_F(CloudKitPullServiceTest, AWalkPastItsPageLimitStopsAndKeepsWhatItSaved) {
    placeInZone(server,
                {cloudRecordOf(wiki("w1")), cloudRecordOf(wiki("w2")), cloudRecordOf(wiki("w3"))});
    CloudKitPullService bounded(device.cloud, device.cursors, device.registry, device.applier, 2);

    EXPECT_THROW(Async::blockOn([&] { return bounded.pull(); }), SyncError);
    EXPECT_TRUE(hasRow("wiki_entries", "w2"));
    EXPECT_FALSE(hasRow("wiki_entries", "w3"));
    // The pages applied before the stop keep their token: the next walk starts after w2.
    const auto full = Async::blockOn([&] { return device.pullService->pullWithCensus(); });
    EXPECT_EQ(full.census.recordNames, (std::set<std::string>{"w3"}));
}

TEST_F(CloudKitPullServiceTest, RecordsThatMustNotBeWrittenAreSkipped) {
    ScheduledReminder reminder;
    reminder.identifier = "tembra.reminder.x";
    auto mismatched = cloudRecordOf(wiki("w-payload"));
    mismatched.recordName = "w-name";
    placeInZone(
        server,
        {cloudRecordOf(withEnvelope(reminder, "r1", 1, 10, "device-A")),
         SyncRecord{"zone_lineage",
                    "lineage",
                    Testing::syncTestZone,
                    {{"lineage_id", SyncValue::text("abc")}}},
         SyncRecord{"note_attachment_asset",
                    "a1.asset",
                    Testing::syncTestZone,
                    {{"x", SyncValue::integer(1)}}},
         SyncRecord{"mystery_table", "q1", Testing::syncTestZone, {{"id", SyncValue::text("q1")}}},
         mismatched, cloudRecordOf(wiki("w1"))});

    const auto summary = device.pull();
    EXPECT_EQ(device.database.count("SELECT COUNT(*) FROM scheduled_reminders"), 0);
    EXPECT_FALSE(hasRow("wiki_entries", "w-payload"));
    EXPECT_FALSE(hasRow("wiki_entries", "w-name"));
    EXPECT_TRUE(hasRow("wiki_entries", "w1"));
    EXPECT_EQ(summary.appliedCounts, (std::map<std::string, std::int64_t>{{"wiki_entries", 1}}));
    const auto text = logs.text();
    EXPECT_NE(text.find("pulled record for unbound type mystery_table; skipping"),
              std::string::npos);
    EXPECT_NE(text.find("pulled record name differs from its row id table=wiki_entries "
                        "name=w-name id=w-payload; skipping"),
              std::string::npos);
}

TEST_F(CloudKitPullServiceTest, AVersionThatCannotAdvanceIsSkippedNotWrapped) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    auto local = withEnvelope(WikiEntry{}, "w1", largest, 10, "device-B");
    local.title = "kept";
    device.registry.binding("wiki_entries")->applyRemote(local);
    device.registry.binding("wiki_entries")
        ->applyRemote(withEnvelope(WikiEntry{}, "w3", largest, 10, "device-B"));
    auto remote = withEnvelope(WikiEntry{}, "w1", 3, 10, "device-A");
    remote.title = "older";
    placeInZone(server,
                {cloudRecordOf(remote), cloudRecordOf(wiki("w2")), cloudRecordOf(wiki("w3"))},
                {"w3"});

    const auto summary = device.pull();
    EXPECT_EQ(device.repositories.wikiEntries->fetch("w1")->title, "kept");
    EXPECT_EQ(device.repositories.wikiEntries->fetch("w1")->version, largest);
    EXPECT_TRUE(hasRow("wiki_entries", "w2"));
    // The deletion cannot raise w3's version, so the row stays as it was rather than wrap.
    EXPECT_EQ(device.repositories.wikiEntries->fetch("w3")->version, largest);
    EXPECT_TRUE(device.outbox().empty());
    const auto text = logs.text();
    EXPECT_NE(text.find("conflict skipped id=w1 table=wiki_entries"), std::string::npos);
    EXPECT_NE(text.find("pull deletion skipped id=w3 table=wiki_entries"), std::string::npos);
    EXPECT_EQ(summary.ingested, 3);
}

}  // namespace pull_service_test
}  // namespace TembraCore
