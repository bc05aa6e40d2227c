#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace {

using Outbox = std::map<std::pair<std::string, std::string>, std::int64_t>;

// A meeting with something in every child table, some of it already deleted on its own.
struct Meeting {
    std::string id;
    std::string segmentGone;
    std::string liveItem;
    std::string userDeletedItem;
    std::string keptPerson;     // another live participation in the same series: count unchanged
    std::string leavingPerson;  // only this meeting: count drops to 0 and comes back
    std::string mergedPerson;   // merged into another: never recounted
};

class RecordingLifecycleTest : public ::testing::Test {
  protected:
    Meeting meeting() {
        Meeting m;
        m.id = store.recording([](Transcription& value) {
            value.sourceEventId = "event-1";
            value.icalUid = "series-1";
            value.eventSnapshotTitle = "Weekly";
        });
        store.segment(m.id, "alpha budget", 0);
        store.segment(m.id, "beta roadmap", 1);
        m.segmentGone = store.segment(m.id, "gamma gone", 2);
        store.segments.softDelete(m.segmentGone);
        store.summary(m.id, "completed", R"({"summary":"s","key_topics":[],"action_items":[]})");
        store.summary(m.id, "pending");
        m.liveItem = store.actionItem(m.id);
        m.userDeletedItem = store.actionItem(m.id);
        store.actionItems.softDelete(m.userDeletedItem);
        store.set("action_items", "deleted_source = 'user'", m.userDeletedItem);
        store.attribution(m.id, "speaker-1", "nobody");
        const auto n = std::to_string(++meetings);
        m.keptPerson = store.person("Kept", "kept" + n + "@example.com", 1);
        m.leavingPerson = store.person("Leaving", "leaving" + n + "@example.com", 1);
        m.mergedPerson = store.person("Merged", "merged" + n + "@example.com", 1);
        store.set("persons", "merged_into_person_id = 'elsewhere'", m.mergedPerson);
        const auto other = store.recording();
        store.participation(m.keptPerson, [&](PersonParticipation& value) {
            value.transcriptionId = m.id;
            value.icalUid = "series-1";
        });
        store.participation(m.keptPerson, [&](PersonParticipation& value) {
            value.transcriptionId = other;
            value.icalUid = "series-1";
        });
        store.participation(m.leavingPerson,
                            [&](PersonParticipation& value) { value.transcriptionId = m.id; });
        store.participation(m.mergedPerson,
                            [&](PersonParticipation& value) { value.transcriptionId = m.id; });
        store.clearOutbox();
        return m;
    }

    MeetingDeleteCounts remove(const std::string& id, bool keepItems = false) {
        return Async::blockOn(
            [&] { return store.transcriptions.deleteMeetingCascade(id, keepItems); });
    }

    MeetingRestoreCounts restore(const std::string& id,
                                 std::optional<std::string> calendarEventId = std::nullopt) {
        return Async::blockOn(
            [&] { return store.transcriptions.restoreMeetingCascade(id, calendarEventId); });
    }

    std::vector<std::string> purge(std::vector<std::string> ids) {
        return Async::blockOn([&] { return store.transcriptions.purgeRecordingsAsync(ids); });
    }

    Outbox outbox() {
        Outbox result;
        for (const auto& row : store.database.rows(
                 "SELECT table_name, operation, COUNT(*) AS n FROM sync_queue GROUP BY 1, 2"))
            result[{row.text("table_name"), row.text("operation")}] = row.integer("n");
        return result;
    }

    std::int64_t meetingCount(const std::string& personId) {
        return store.count("SELECT meeting_count FROM persons WHERE id = ?", {personId});
    }

    // Every row of the database's user tables, to show that a failed call changed nothing.
    std::string snapshot() {
        std::string text;
        for (const auto* table :
             {"transcriptions", "transcript_segments", "summaries", "action_items", "persons",
              "person_participations", "speaker_attributions", "sync_queue",
              "authorization_audit_log", "segment_fts"}) {
            for (const auto& row :
                 store.database.rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
                for (const auto& value : row.values())
                    text += std::visit(
                                [](const auto& v) -> std::string {
                                    using V = std::decay_t<decltype(v)>;
                                    if constexpr (std::is_same_v<V, std::string>)
                                        return v;
                                    else if constexpr (std::is_same_v<V, std::int64_t> ||
                                                       std::is_same_v<V, double>)
                                        return std::to_string(v);
                                    else
                                        return "~";
                                },
                                value) +
                            "|";
                text += "\n";
            }
        }
        return text;
    }

    void expectIndexIntact() {
        EXPECT_NO_THROW(store.database.pool->write([](SQLite::Connection& db) {
            db.execute("INSERT INTO segment_fts(segment_fts) VALUES('integrity-check')");
        }));
    }

    Testing::RecordingStore store;
    int meetings = 0;
};

TEST_F(RecordingLifecycleTest, DeleteThenRestoreRevivesExactlyTheRowsTheDeleteTook) {
    const auto m = meeting();

    const auto deleted = remove(m.id);

    EXPECT_EQ(deleted, (MeetingDeleteCounts{2, 2, 1, 3, 1, 1, true}));
    const auto recording = store.transcriptions.fetchIncludingDeleted(m.id);
    ASSERT_TRUE(recording && recording->deletedAt);
    EXPECT_EQ(recording->deletedSource, "user");
    const auto instant = *recording->deletedAt;
    const std::map<std::string, std::int64_t> atTheInstant{{"transcript_segments", 2},
                                                           {"summaries", 2},
                                                           {"action_items", 1},
                                                           {"person_participations", 3},
                                                           {"speaker_attributions", 1}};
    for (const auto& [table, expected] : atTheInstant)
        EXPECT_EQ(store.count("SELECT COUNT(*) FROM " + table +
                                  " WHERE transcription_id = ? AND deleted_at = ?",
                              {m.id, instant}),
                  expected)
            << table;
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items WHERE deleted_source = "
                          "'meeting_delete'"),
              1);
    EXPECT_EQ(meetingCount(m.leavingPerson), 0);
    EXPECT_EQ(meetingCount(m.keptPerson), 1);
    EXPECT_EQ(outbox(), (Outbox{{{"transcriptions", "soft_delete"}, 1},
                                {{"transcript_segments", "soft_delete"}, 2},
                                {{"summaries", "soft_delete"}, 2},
                                {{"action_items", "soft_delete"}, 1},
                                {{"person_participations", "soft_delete"}, 3},
                                {{"speaker_attributions", "soft_delete"}, 1},
                                {{"persons", "update"}, 1}}));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM authorization_audit_log WHERE operation = "
                          "'soft_delete' AND table_name = 'speaker_attributions'"),
              1);

    // The trash shows it with everyone who took part, tombstoned participations included.
    const auto page = Async::blockOn([&] {
        return store.transcriptions.trashedRecordings(RecordingTrashScope::meetings, std::nullopt,
                                                      50);
    });
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].transcription.id, m.id);
    EXPECT_EQ(page.rows[0].participantCount, 3);

    // A second delete finds nothing live and queues nothing.
    store.clearOutbox();
    EXPECT_EQ(remove(m.id), MeetingDeleteCounts{});
    EXPECT_TRUE(outbox().empty());

    const auto restored = restore(m.id, std::string("calendar-7"));

    EXPECT_EQ(restored.segments, 2);
    EXPECT_EQ(restored.summaries, 2);
    EXPECT_EQ(restored.actionItems, 1);
    EXPECT_EQ(restored.participations, 3);
    EXPECT_EQ(restored.speakerAttributions, 1);
    EXPECT_EQ(restored.personsRecounted, 1);
    ASSERT_TRUE(restored.parent);
    EXPECT_FALSE(restored.parent->deletedAt);
    EXPECT_FALSE(restored.parent->deletedSource);
    EXPECT_EQ(restored.parent->calendarEventId, "calendar-7");
    EXPECT_EQ(store.transcriptions.fetch(m.id), restored.parent);
    EXPECT_EQ(meetingCount(m.leavingPerson), 1);
    // What was deleted on its own before stays deleted.
    EXPECT_FALSE(store.segments.fetch(m.segmentGone));
    EXPECT_FALSE(store.actionItems.fetch(m.userDeletedItem));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items WHERE deleted_source IS NOT NULL AND "
                          "deleted_at IS NULL"),
              0);
    EXPECT_EQ(outbox(), (Outbox{{{"transcriptions", "update"}, 1},
                                {{"transcript_segments", "update"}, 2},
                                {{"summaries", "update"}, 2},
                                {{"action_items", "update"}, 1},
                                {{"person_participations", "update"}, 3},
                                {{"speaker_attributions", "update"}, 1},
                                {{"persons", "update"}, 1}}));
    EXPECT_EQ(restore(m.id), MeetingRestoreCounts{});
}

TEST_F(RecordingLifecycleTest, DeleteKeepsItemsOnRequestAndQueuesNothingWithoutAnEngine) {
    const auto m = meeting();
    const auto item = m.liveItem;
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, "
            "enqueued_at_ms, attempts) VALUES ('transcriptions', ?, 'asset_upload', '{}', 1, 0), "
            "('transcriptions', ?, 'update', '{}', 1, 0)",
            {m.id, m.id});
    });
    const auto withEngine = remove(m.id, true);
    EXPECT_EQ(withEngine.actionItems, 0);
    EXPECT_TRUE(store.actionItems.fetch(item));
    // A pending asset upload survives; the pending update is replaced by the soft delete.
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = 'transcriptions'"),
              2);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = 'transcriptions' "
                          "AND operation = 'update'"),
              0);

    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    store.clearOutbox();
    const auto other = store.recording();
    store.segment(other, "words");
    EXPECT_EQ(remove(other).segments, 1);
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(restore(other).segments, 1);
    EXPECT_TRUE(outbox().empty());
}

// A failure in the last step of each cascade (or an authorisation refusal midway) leaves the file
// exactly as it was: no child, person, audit, outbox or index change survives.
TEST_F(RecordingLifecycleTest, AFailingCascadeRollsBackWhole) {
    struct Case {
        const char* name;
        bool deleteFirst;
        const char* trigger;
        std::function<void(const std::string&)> run;
    };
    const std::vector<Case> cases = {
        {"delete", false,
         "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON transcriptions WHEN NEW.deleted_at "
         "IS NOT NULL BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [this](const std::string& id) { remove(id); }},
        {"restore", true,
         "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON transcriptions WHEN NEW.deleted_at "
         "IS NULL BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [this](const std::string& id) { restore(id); }},
        {"retention", false,
         "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON transcriptions WHEN NEW.deleted_at "
         "IS NOT NULL BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [this](const std::string& id) { store.transcriptions.tombstoneForRetention(id); }},
        {"purge", true,
         "CREATE TRIGGER fail BEFORE DELETE ON transcriptions BEGIN SELECT RAISE(ABORT, "
         "'injected'); END",
         [this](const std::string& id) { purge({id}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = meeting();
        if (c.deleteFirst)
            remove(m.id);
        store.database.pool->write([&](SQLite::Connection& db) { db.execute(c.trigger); });
        const auto before = snapshot();
        EXPECT_THROW(c.run(m.id), TembraDatabaseError);
        EXPECT_EQ(snapshot(), before);
        expectIndexIntact();
        store.database.pool->write([](SQLite::Connection& db) { db.execute("DROP TRIGGER fail"); });
    }
}

// Refuses soft deletes of one child table only, as a policy might.
class RefusingPolicy final : public AuthorizationPolicy {
  public:
    void authorize(const AuthorizationRequest& request) const override {
        if (request.table == "speaker_attributions")
            throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    }
    void record(const AuthorizationRequest& request, AuthorizationDecision decision,
                SQLite::Connection& db) const override {
        permissive.record(request, decision, db);
    }
    PermissiveLoggingPolicy permissive;
};

TEST_F(RecordingLifecycleTest, ARefusedChildTableRollsBackTheTablesBeforeIt) {
    const auto m = meeting();
    TranscriptionRepository refusing(store.database.pool, Testing::testIdentity(),
                                     std::make_shared<RefusingPolicy>(),
                                     store.database.telemetry());
    const auto before = snapshot();
    EXPECT_THROW(Async::blockOn([&] { return refusing.deleteMeetingCascade(m.id, false); }),
                 TembraDatabaseError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecordingLifecycleTest, RestoreBringsBackOnlyRowsOfTheDeletionInstant) {
    const auto m = meeting();
    remove(m.id);
    const auto instant = *store.transcriptions.fetchIncludingDeleted(m.id)->deletedAt;
    // A segment tombstoned a millisecond apart belongs to another operation.
    store.set("transcript_segments", "deleted_at = deleted_at + 1",
              store.database
                  .rows("SELECT id FROM transcript_segments WHERE transcription_id = ? "
                        "AND deleted_at = ? LIMIT 1",
                        {m.id, instant})
                  .at(0)
                  .text("id"));
    EXPECT_EQ(restore(m.id).segments, 1);

    // A retired recording comes back without its retention-tombstoned action items.
    const auto retired = store.recording();
    store.segment(retired, "kept words");
    store.actionItem(retired);
    const auto retention = store.transcriptions.tombstoneForRetention(retired);
    EXPECT_EQ(retention.actionItems, 1);
    const auto revived = restore(retired);
    EXPECT_EQ(revived.segments, 1);
    EXPECT_EQ(revived.actionItems, 0);
    EXPECT_TRUE(revived.parent);
}

TEST_F(RecordingLifecycleTest, RepairRevivesStrandedChildrenOfLiveRecordingsOnly) {
    const auto live = store.recording();
    const auto person = store.person("P", "p@example.com", 0);
    const auto stranded = store.summary(live, "completed");
    const auto settled = store.summary(live, "completed");
    const auto meetingItem = store.actionItem(live);
    const auto userItem = store.actionItem(live);
    const auto participation = store.participation(
        person, [&](PersonParticipation& value) { value.transcriptionId = live; });
    // Tombstoned at 100 and written since (at 200), except `settled`, as a delete leaves it.
    for (const auto& [table, id] :
         std::vector<std::pair<std::string, std::string>>{{"summaries", stranded},
                                                          {"action_items", meetingItem},
                                                          {"action_items", userItem},
                                                          {"person_participations", participation}})
        store.set(table, "deleted_at = 100, updated_at = 200", id);
    store.set("summaries", "deleted_at = 100, updated_at = 100", settled);
    store.set("action_items", "deleted_source = 'meeting_delete'", meetingItem);
    store.set("action_items", "deleted_source = 'user'", userItem);
    // Children of a trashed recording are not stranded.
    const auto trashed = store.recording();
    const auto trashedSummary = store.summary(trashed, "completed");
    remove(trashed);
    store.set("summaries", "updated_at = updated_at + 5", trashedSummary);

    const std::map<std::string, std::int64_t> expected{
        {"summaries", 1}, {"action_items", 1}, {"person_participations", 1}};
    EXPECT_EQ(store.transcriptions.restoreRepairCandidates(), expected);

    const auto counts =
        Async::blockOn([&] { return store.transcriptions.repairRestoredRecordings(); });

    EXPECT_EQ(counts, (RestoreRepairCounts{0, 1, 1, 1, 0, 1}));
    EXPECT_TRUE(store.summaries.fetch(stranded));
    EXPECT_FALSE(store.summaries.fetch(settled));
    EXPECT_TRUE(store.actionItems.fetch(meetingItem));
    EXPECT_FALSE(store.actionItems.fetch(userItem));
    EXPECT_FALSE(store.summaries.fetch(trashedSummary));
    EXPECT_EQ(meetingCount(person), 1);
    EXPECT_TRUE(store.transcriptions.restoreRepairCandidates().empty());
    EXPECT_EQ(Async::blockOn([&] { return store.transcriptions.repairRestoredRecordings(); }),
              RestoreRepairCounts{});
}

TEST_F(RecordingLifecycleTest, RetentionCandidatesFollowTheCutoffAndSkipCapturesInProgress) {
    constexpr std::int64_t cutoff = 1'000'000;
    struct Case {
        const char* name;
        std::optional<std::int64_t> endedAtMs;
        std::int64_t createdAt;
        const char* state;
        bool candidate;
    };
    const std::vector<Case> cases = {
        {"ended 1 ms before", cutoff - 1, cutoff + 50, "completed", true},
        {"ended at the cutoff", cutoff, 1, "completed", false},
        {"never ended, created before", std::nullopt, cutoff - 10, "completed", true},
        {"never ended, created at", std::nullopt, cutoff, "completed", false},
        {"still capturing", std::nullopt, 5, "recording", false},
        {"capture ended but state stuck", cutoff - 7, 5, "recording", false},
        {"no state", cutoff - 5, 5, nullptr, true},
    };
    std::map<std::string, std::string> names;
    for (const auto& c : cases) {
        const auto id = store.recording([&](Transcription& value) {
            value.endedAtMs = c.endedAtMs;
            value.state = c.state ? std::optional<std::string>(c.state) : std::nullopt;
        });
        store.set("transcriptions", "created_at = ?", id, {c.createdAt});
        names[id] = c.name;
    }
    std::vector<std::string> found;
    for (const auto& recording : store.transcriptions.retentionCandidates(cutoff))
        found.push_back(names[recording.id]);
    // Oldest age first: ended or created time, whichever judges the row.
    EXPECT_EQ(found, (std::vector<std::string>{"never ended, created before", "no state",
                                               "ended 1 ms before"}));
}

TEST_F(RecordingLifecycleTest, RetentionRetiresOutOfTheTrashAndLeavesCapturesAlone) {
    const auto m = meeting();
    const auto counts = store.transcriptions.tombstoneForRetention(m.id);
    EXPECT_EQ(counts, (RetentionCascadeCounts{2, 2, 1, 1, true}));
    EXPECT_EQ(store.transcriptions.fetchIncludingDeleted(m.id)->deletedSource, "retention");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM person_participations WHERE transcription_id = ? "
                          "AND deleted_at IS NULL",
                          {m.id}),
              3);
    EXPECT_EQ(meetingCount(m.leavingPerson), 1);
    EXPECT_EQ(outbox().count({"persons", "update"}), 0u);
    for (const auto scope : allRecordingTrashScopes)
        EXPECT_EQ(Async::blockOn([&] {
                      return store.transcriptions.trashedRecordings(scope, std::nullopt, 50);
                  }).totalCount,
                  0);
    EXPECT_TRUE(Async::blockOn([&] {
                    return store.transcriptions.trashedRecordingIds(
                        std::numeric_limits<std::int64_t>::max(), 500);
                }).empty());

    const auto capturing = store.recording([](Transcription& value) { value.state = "recording"; });
    store.segment(capturing, "still talking");
    EXPECT_EQ(store.transcriptions.tombstoneForRetention(capturing), RetentionCascadeCounts{});
    EXPECT_TRUE(store.transcriptions.fetch(capturing));
    EXPECT_EQ(store.segments.segments(capturing).size(), 1u);
}

TEST_F(RecordingLifecycleTest, RetiredRecordingsLeaveTheFileOnceTheirTombstonesHaveSynced) {
    const auto m = meeting();
    store.transcriptions.tombstoneForRetention(m.id);
    const auto trashed = store.recording();
    remove(trashed);
    store.clearOutbox();
    const auto pending = store.recording();
    store.segment(pending, "pending words");
    store.transcriptions.tombstoneForRetention(pending);

    // The second retirement still waits in the outbox; the user's trash is not retention's.
    EXPECT_EQ(store.transcriptions.purgeRetiredRecordings(500), std::vector<std::string>{m.id});
    EXPECT_FALSE(store.transcriptions.fetchIncludingDeleted(m.id));
    EXPECT_TRUE(store.transcriptions.fetchIncludingDeleted(pending));
    EXPECT_TRUE(store.transcriptions.fetchIncludingDeleted(trashed));
    EXPECT_EQ(
        store.count("SELECT COUNT(*) FROM transcript_segments WHERE transcription_id = ?", {m.id}),
        0);
    expectIndexIntact();

    // Without a sync engine nothing ever drains, so retirement leaves the file at once.
    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    EXPECT_EQ(store.transcriptions.purgeRetiredRecordings(500), std::vector<std::string>{pending});
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM segment_fts WHERE segment_fts MATCH 'pending'"), 0);
    expectIndexIntact();
    // The freed pages go back to the file system; a negative count frees none and is no error.
    EXPECT_NO_THROW(store.transcriptions.incrementalVacuum(-5));
    EXPECT_NO_THROW(store.transcriptions.incrementalVacuum(1000));
}

TEST_F(RecordingLifecycleTest, TrashPagesByDeletionTimeWithinItsScope) {
    std::vector<std::string> meetings;
    for (int index = 0; index < 3; ++index) {
        meetings.push_back(store.recording());
        remove(meetings.back());
    }
    const auto lecture =
        store.recording([](Transcription& value) { value.classSessionId = "session-1"; });
    remove(lecture);
    const auto retired = store.recording();
    store.transcriptions.tombstoneForRetention(retired);
    // Two deleted in the same millisecond are told apart by id.
    store.set("transcriptions", "deleted_at = 500", meetings[0]);
    store.set("transcriptions", "deleted_at = 900", meetings[1]);
    store.set("transcriptions", "deleted_at = 900", meetings[2]);
    std::vector<std::string> newestFirst{std::max(meetings[1], meetings[2]),
                                         std::min(meetings[1], meetings[2]), meetings[0]};

    auto page = Async::blockOn([&] {
        return store.transcriptions.trashedRecordings(RecordingTrashScope::meetings, std::nullopt,
                                                      2);
    });
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].transcription.id, newestFirst[0]);
    EXPECT_EQ(page.rows[1].transcription.id, newestFirst[1]);
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.nextCursor, (TrashCursor{900, newestFirst[1]}));
    EXPECT_EQ(page.totalCount, 3);
    const auto cursor = page.nextCursor;
    page = Async::blockOn([&] {
        return store.transcriptions.trashedRecordings(RecordingTrashScope::meetings, cursor, 2);
    });
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].transcription.id, meetings[0]);
    EXPECT_FALSE(page.hasMore);
    EXPECT_FALSE(page.nextCursor);
    EXPECT_EQ(page.totalCount, 3);

    const auto lectures = Async::blockOn([&] {
        return store.transcriptions.trashedRecordings(RecordingTrashScope::lectures, std::nullopt,
                                                      50);
    });
    ASSERT_EQ(lectures.rows.size(), 1u);
    EXPECT_EQ(lectures.rows[0].transcription.id, lecture);
    EXPECT_EQ(Async::blockOn([&] { return store.transcriptions.trashedRecordingIds(901, 500); }),
              (std::vector<std::string>{meetings[0], newestFirst[1], newestFirst[0]}));
    EXPECT_EQ(recordingTrashScopeFromRawValue("lectures"), RecordingTrashScope::lectures);
    EXPECT_EQ(recordingTrashScopeFromRawValue("Lectures"), std::nullopt);
}

TEST_F(RecordingLifecycleTest, PurgeRemovesTheRecordingAndKeepsTheUsersItems) {
    const auto m = meeting();
    const auto liveItem = store.actionItem(m.id);
    for (const auto* source : {"meeting_delete", "regeneration", "retention"})
        store.set("action_items", "deleted_at = 5, deleted_source = ?", store.actionItem(m.id),
                  {std::string(source)});
    const auto unsourced = store.actionItem(m.id);
    store.set("action_items", "deleted_at = 5", unsourced);
    remove(m.id, true);
    const auto otherTrashed = store.recording();
    store.segment(otherTrashed, "alpha elsewhere");
    remove(otherTrashed);

    EXPECT_EQ(purge({m.id, m.id, "no-such-recording"}), std::vector<std::string>{m.id});

    for (const auto* table : {"transcriptions", "transcript_segments", "summaries",
                              "person_participations", "speaker_attributions"})
        EXPECT_EQ(
            store.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " +
                            (std::string(table) == "transcriptions" ? "id" : "transcription_id") +
                            " = ?",
                        {m.id}),
            0)
            << table;
    std::set<std::string> left;
    for (const auto& row :
         store.database.rows("SELECT id FROM action_items WHERE transcription_id = ?", {m.id}))
        left.insert(row.text("id"));
    EXPECT_EQ(left, (std::set<std::string>{m.liveItem, liveItem, m.userDeletedItem, unsourced}));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM summary_fts"), 0);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM segment_fts WHERE segment_fts MATCH 'gamma'"), 0);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM segment_fts WHERE segment_fts MATCH 'alpha'"), 1);
    expectIndexIntact();
}

TEST_F(RecordingLifecycleTest, PurgeIsAllOrNothingAndOnlyForTombstonedRecordings) {
    const auto trashed = store.recording();
    store.segment(trashed, "trashed words");
    remove(trashed);
    const auto live = store.recording();
    store.segment(live, "live words");
    const auto before = snapshot();
    try {
        purge({trashed, live});
        FAIL() << "a live recording was purged";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
    }
    EXPECT_EQ(snapshot(), before);

    const auto eventsBefore = store.database.events.size();
    EXPECT_TRUE(purge({}).empty());
    EXPECT_EQ(store.database.events.size(), eventsBefore);
}

TEST_F(RecordingLifecycleTest, EmptyingATrashLeavesTheOtherScopeAndRetiredRecordings) {
    const auto meetingId = store.recording();
    const auto lecture =
        store.recording([](Transcription& value) { value.classSessionId = "session-1"; });
    const auto retired = store.recording();
    remove(meetingId);
    remove(lecture);
    store.transcriptions.tombstoneForRetention(retired);

    EXPECT_EQ(Async::blockOn([&] {
                  return store.transcriptions.purgeTrashedAsync(RecordingTrashScope::meetings);
              }),
              std::vector<std::string>{meetingId});
    EXPECT_TRUE(store.transcriptions.fetchIncludingDeleted(lecture));
    EXPECT_TRUE(store.transcriptions.fetchIncludingDeleted(retired));
    Async::blockOn([&] { return store.transcriptions.purgeRecordingAsync(lecture); });
    EXPECT_FALSE(store.transcriptions.fetchIncludingDeleted(lecture));
}

TEST_F(RecordingLifecycleTest, MintedSubSpeakerIdsAreFreshAndRecognised) {
    const auto first = SubSpeakerMint::mint();
    const auto second = SubSpeakerMint::mint();
    EXPECT_NE(first, second);
    for (const auto& id : {first, second}) {
        EXPECT_EQ(id.size(), 42u);
        EXPECT_TRUE(id.starts_with("split-"));
        EXPECT_EQ(id, [&] {
            std::string lower = id;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower;
        }());
    }
    const std::vector<std::pair<std::string, bool>> cases = {
        {"split-", true},  {"split-x", true},   {"Split-x", false},
        {"seed-1", false}, {"import-2", false}, {"speaker_0", false}};
    for (const auto& [id, minted] : cases)
        EXPECT_EQ(SubSpeakerMint::isMinted(id), minted) << id;
}

TEST_F(RecordingLifecycleTest, ReclusterSplitsAllLinesOrNone) {
    const auto recording = store.recording();
    const auto a = store.segment(recording, "first line", 0);
    const auto b = store.segment(recording, "second line", 1);
    const auto foreign = store.segment(store.recording(), "other recording", 0);
    const auto deleted = store.segment(recording, "deleted line", 2);
    store.segments.softDelete(deleted);

    const std::vector<std::pair<std::vector<std::string>, TembraDatabaseError::Kind>> refusals = {
        {{}, TembraDatabaseError::Kind::invariantViolation},
        {{a, "missing"}, TembraDatabaseError::Kind::notFound},
        {{a, deleted}, TembraDatabaseError::Kind::notFound},
        {{a, foreign}, TembraDatabaseError::Kind::invariantViolation},
    };
    const auto before = snapshot();
    for (const auto& [ids, kind] : refusals) {
        try {
            store.segments.reclusterSubSpeakers(recording, ids);
            ADD_FAILURE() << "accepted " << ids.size() << " ids";
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
    EXPECT_EQ(snapshot(), before);

    // A row that cannot be written leaves every line with its old voice.
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("CREATE TRIGGER fail BEFORE UPDATE ON transcript_segments WHEN NEW.id = '" + b +
                   "' BEGIN SELECT RAISE(ABORT, 'injected'); END");
    });
    EXPECT_THROW(store.segments.reclusterSubSpeakers(recording, {a, b}), TembraDatabaseError);
    EXPECT_EQ(snapshot(), before);
    store.database.pool->write([](SQLite::Connection& db) { db.execute("DROP TRIGGER fail"); });

    store.clearOutbox();
    const auto minted = store.segments.reclusterSubSpeakers(recording, {b, a, b});
    EXPECT_TRUE(SubSpeakerMint::isMinted(minted));
    for (const auto& segment : store.segments.segments(recording))
        EXPECT_EQ(segment.subSpeakerId, minted);
    EXPECT_EQ(outbox(), (Outbox{{{"transcript_segments", "update"}, 2}}));
    EXPECT_NE(store.segments.reclusterSubSpeakers(recording, {a}), minted);
    expectIndexIntact();
}

}  // namespace
}  // namespace TembraCore
