#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::AccountDatabase;

class TableBindingsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    template <class Repository>
    Repository repository() {
        return Repository(database.pool, Testing::testIdentity(),
                          std::make_shared<PermissiveLoggingPolicy>(), database.telemetry());
    }

    std::string recording() {
        return repository<TranscriptionRepository>().insert(Transcription()).id;
    }

    // Stores a live and a soft-deleted row for `mine` and a live row for `other`, and checks that
    // the query of `mine` returns exactly the live one.
    template <class Repository, class Record>
    void expectOnlyLiveRowsOf(std::function<Record(const std::string&, int)> make,
                              std::function<std::vector<Record>(Repository&, std::string)> query) {
        auto repo = repository<Repository>();
        const auto mine = recording();
        const auto other = recording();
        const auto live = repo.insert(make(mine, 1));
        const auto gone = repo.insert(make(mine, 2));
        repo.softDelete(gone.id);
        repo.insert(make(other, 3));

        std::vector<std::string> ids;
        for (const auto& record : query(repo, mine))
            ids.push_back(record.id);
        EXPECT_EQ(ids, std::vector<std::string>{live.id}) << repo.tableName();
        EXPECT_TRUE(query(repo, "no-such-recording").empty());
    }

    AccountDatabase database;
};

TEST_F(TableBindingsTest, ARemoteSummaryIsSearchableAtOnceWhileCompleted) {
    auto summaries = repository<SummaryRepository>();
    Summary remote(recording(), "completed");
    remote.id = "0190a8c2-0000-7000-8000-000000000001";
    remote.userSub = "other-user";
    remote.originDeviceId = "other-device";
    remote.version = 3;
    remote.bodyJson = R"({"summary":"Quarterly budget review","sections":[{"heading":"Hiring",)"
                      R"("bullets":[{"text":"Two engineers","children":["start in March"]}]}]})";
    summaries.applyRemote(remote, false);

    auto hits = [&](const std::string& query) {
        return database.pool->read([&](SQLite::Connection& db) {
            return db
                .fetchAll(
                    "SELECT s.id FROM summary_fts JOIN summaries s ON s.rowid = summary_fts.rowid "
                    "WHERE summary_fts MATCH ?",
                    {query})
                .size();
        });
    };
    EXPECT_EQ(hits("budget"), 1u);
    EXPECT_EQ(hits("march"), 1u);

    remote.status = "failed";
    remote.version = 4;
    summaries.applyRemote(remote, false);
    EXPECT_EQ(hits("budget"), 0u);
}

TEST_F(TableBindingsTest, RecordingQueriesReturnOnlyLiveRowsOfThatRecording) {
    expectOnlyLiveRowsOf<SummaryRepository, Summary>(
        [](const std::string& id, int) { return Summary(id, "completed"); },
        [](SummaryRepository& repo, std::string id) { return repo.summaries(id); });
    expectOnlyLiveRowsOf<ActionItemRepository, ActionItem>(
        [](const std::string& id, int n) {
            ActionItem item("task " + std::to_string(n));
            item.transcriptionId = id;
            return item;
        },
        [](ActionItemRepository& repo, std::string id) { return repo.actionItems(id); });
    expectOnlyLiveRowsOf<SpeakerAttributionRepository, SpeakerAttribution>(
        [](const std::string& id, int n) {
            return SpeakerAttribution(id, "voice-" + std::to_string(n), "person");
        },
        [](SpeakerAttributionRepository& repo, std::string id) { return repo.attributions(id); });
}

TEST_F(TableBindingsTest, AttributionOfOneVoiceIsTheLiveRowOnly) {
    auto repo = repository<SpeakerAttributionRepository>();
    const auto id = recording();
    const auto stored = repo.insert(SpeakerAttribution(id, "seed-1", "person-1"));
    repo.insert(SpeakerAttribution(id, "seed-10", "person-2"));

    EXPECT_EQ(repo.attribution(id, "seed-1"), stored);
    EXPECT_EQ(repo.attribution(id, "seed"), std::nullopt);
    EXPECT_EQ(repo.attribution("other", "seed-1"), std::nullopt);

    repo.softDelete(stored.id);
    EXPECT_EQ(repo.attribution(id, "seed-1"), std::nullopt);
    // With the old row tombstoned, the voice can be attributed anew.
    const auto again = repo.insert(SpeakerAttribution(id, "seed-1", "person-3"));
    EXPECT_EQ(repo.attribution(id, "seed-1"), again);
}

TEST_F(TableBindingsTest, SegmentsAreStampedAndQueuedThroughTheirBinding) {
    auto repo = repository<TranscriptSegmentRepository>();
    TranscriptSegment segment(recording(), "hello");
    segment.confidence = 0.5;
    const auto stored = repo.insert(segment);
    EXPECT_EQ(stored.version, 1);
    EXPECT_EQ(stored.userSub, "user-sub");
    EXPECT_EQ(repo.fetch(stored.id), stored);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = ? AND row_id = ?",
                             {"transcript_segments", stored.id}),
              1);
}

TEST_F(TableBindingsTest, DeleteAllRemovesEveryVoiceprintAndCountsThem) {
    auto repo = KnownSpeakerRepository(database.pool, Testing::testIdentity(),
                                       std::make_shared<PermissiveLoggingPolicy>(), false,
                                       database.telemetry());
    EXPECT_EQ(repo.deleteAll(), 0);

    repo.insert(KnownSpeaker("k1", "Ana", SQLite::Blob(1024, 0), std::nullopt));
    repo.insert(KnownSpeaker("k2", "Ben", SQLite::Blob(1024, 1), "person-1"));
    EXPECT_EQ(repo.deleteAll(), 2);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM known_speakers"), 0);
    EXPECT_EQ(repo.deleteAll(), 0);
}

TEST_F(TableBindingsTest, ScheduledRemindersAreStampedButNeverQueued) {
    auto repo = repository<ScheduledReminderRepository>();
    auto stored = repo.insert(ScheduledReminder::make("event-1", 1000, "reminder-1", 10));
    EXPECT_FALSE(stored.id.empty());
    EXPECT_EQ(stored.version, 1);
    EXPECT_EQ(stored.userSub, "user-sub");
    EXPECT_EQ(stored.originDeviceId, "device-1");
    EXPECT_EQ(stored.schemaVersion, currentSyncSchemaVersion());

    stored.leadMinutes = 5;
    const auto updated = repo.insert(stored);
    EXPECT_EQ(updated.version, 2);
    repo.softDelete(updated.id);
    EXPECT_EQ(repo.fetch(updated.id), std::nullopt);
    EXPECT_EQ(repo.fetchIncludingDeleted(updated.id)->version, 3);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace
}  // namespace TembraCore
