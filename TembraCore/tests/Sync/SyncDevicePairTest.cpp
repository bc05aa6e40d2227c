#include <gtest/gtest.h>

#include "TembraCore/Sync/NaturalKeyDedupSweep.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace TembraCore {
namespace sync_device_pair_test {

using Testing::SyncDevice;

// The payload of every row of every synced table, as the seeder would read them, per table.
std::map<std::string, std::vector<std::string>> everyRow(SyncDevice& device) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& table : device.registry.orderedTableNames()) {
        auto& payloads = rows[table];
        for (const auto& row : device.registry.binding(table)->enumerateAll(std::nullopt, 10'000))
            payloads.push_back(row.payloadJSON);
    }
    return rows;
}

// One row in each of the twenty tables, written through the device's own repositories.
void writeOneOfEach(SyncDevice& device) {
    auto& r = device.repositories;
    Transcription meeting;
    meeting.state = "completed";
    meeting = r.transcriptions->insert(meeting);
    r.segments->upsert(TranscriptSegment(meeting.id, "the zanzibar plan"));
    Summary summary(meeting.id, "completed");
    summary.bodyJson = R"({"summary":"quokka budget"})";
    summary = r.summaries->insert(summary);
    ActionItem item;
    item.transcriptionId = meeting.id;
    item.description = "send the deck";
    r.actionItems->insert(item);
    auto person = r.persons->insert(Person::make("pat@example.com", 1));
    auto participation = PersonParticipation::make(person.id);
    participation.icalUid = "uid-1";
    r.participations->insert(participation);
    WikiEntry wiki;
    wiki.title = "Glossary";
    r.wikiEntries->insert(wiki);
    r.reminderPreferences->insert(ReminderPreferences::make(true, 5, true, std::string("chime")));
    auto reminderOverride =
        r.eventReminderOverrides->insert(EventReminderOverride::make(std::string("event-1"), true));
    r.eventReminderLeadTimes->insert(EventReminderLeadTime::make(reminderOverride.id, 10));
    r.accountState->insert(AccountStateEntry::make("theme", std::string("dark")));
    auto term = r.terms->insert(Term("Fall", TermKind::semester, 1000, 2000));
    auto course = r.courses->insert(Course(term.id, "Biology", "sage"));
    r.classSessions->insert(ClassSession(course.id, 1500, 1600));
    r.coursework->insert(Coursework(course.id, "Essay", CourseworkKind::assignment));
    const auto notebook = r.notebooks->ensureDefaultNotebook("Notes", "graphite");
    auto note = r.notes->createNote(notebook, std::string("Trip"), std::string("a wombat here"));
    auto attachment =
        r.noteAttachments->insert(NoteAttachment::make(note.id, "a.png", "image/png", "a.png", 3));
    r.notes->updateBody(note.id, "a wombat here ![a](tembra-attachment://" + attachment.id + ")");
    r.speakerAttributions->insert(SpeakerAttribution(meeting.id, "s1", person.id));
    r.actionItemPrefs->insert(ActionItemPref("uid-9", true));
}

class SyncDevicePairTest : public ::testing::Test {
  protected:
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    SyncDevice a{server, "device-A"};
    SyncDevice b{server, "device-B"};

    // Both devices send what they queued and take in what the other sent, until neither has
    // anything left to send.
    void converge() {
        for (int round = 0; round < 6; ++round) {
            a.drain();
            b.pull();
            b.drain();
            a.pull();
            if (a.outbox().empty() && b.outbox().empty())
                return;
        }
        ADD_FAILURE() << "the devices did not settle";
    }
};

TEST_F(SyncDevicePairTest, EveryTableArrivesWholeAndSearchable) {
    writeOneOfEach(a);
    a.drain();
    const auto summary = b.pull();

    const auto sent = everyRow(a);
    const auto received = everyRow(b);
    for (const auto& table : a.registry.orderedTableNames()) {
        ASSERT_EQ(sent.at(table).size(), 1u) << table;
        EXPECT_EQ(received.at(table), sent.at(table)) << table;
    }
    EXPECT_EQ(summary.ingested, 20);
    EXPECT_TRUE(summary.deferredCounts.empty());
    EXPECT_TRUE(b.outbox().empty());

    EXPECT_EQ(b.repositories.segments->searchSegments("zanzibar").size(), 1u);
    EXPECT_EQ(b.database.count("SELECT COUNT(*) FROM summary_fts WHERE summary_fts MATCH 'quokka'"),
              1);
    EXPECT_EQ(b.database.count("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'wombat'"), 1);
}

TEST_F(SyncDevicePairTest, ConcurrentEditsEndWithOneWinnerOnBoth) {
    auto remoteWins = a.repositories.wikiEntries->insert(WikiEntry{});
    auto localWins = a.repositories.wikiEntries->insert(WikiEntry{});
    auto deleted = a.repositories.wikiEntries->insert(WikiEntry{});
    converge();

    // A writes remoteWins twice, B once; B writes localWins twice, A once; B deletes `deleted`
    // while A edits it at the same version.
    const auto edit = [](SyncDevice& device, const WikiEntry& row, const std::string& title) {
        auto copy = *device.repositories.wikiEntries->fetch(row.id);
        copy.title = title;
        device.repositories.wikiEntries->insert(copy);
    };
    edit(a, remoteWins, "a1");
    edit(a, remoteWins, "a2");
    edit(b, remoteWins, "b1");
    edit(b, localWins, "b1");
    edit(b, localWins, "b2");
    edit(a, localWins, "a1");
    edit(a, deleted, "a1");
    b.repositories.wikiEntries->softDelete(deleted.id);

    converge();
    for (const auto& id : {remoteWins.id, localWins.id, deleted.id}) {
        const auto onA = a.repositories.wikiEntries->fetchIncludingDeleted(id);
        const auto onB = b.repositories.wikiEntries->fetchIncludingDeleted(id);
        EXPECT_EQ(onA, onB) << id;
    }
    EXPECT_EQ(a.repositories.wikiEntries->fetch(remoteWins.id)->title, "a2");
    EXPECT_EQ(a.repositories.wikiEntries->fetch(localWins.id)->title, "b2");
    EXPECT_TRUE(a.repositories.wikiEntries->fetchIncludingDeleted(deleted.id)->deletedAt);
    EXPECT_TRUE(a.outbox().empty());
    EXPECT_TRUE(b.outbox().empty());
}

// A local edit of a row of any table, as the device's own write would leave it: the envelope
// moves to the given values, the device becomes its origin, and the row is queued for push.
void editEnvelope(SyncDevice& device, const std::string& table, const std::string& id,
                  std::int64_t version, std::int64_t updatedAt, bool deleted) {
    const auto& binding = *device.registry.binding(table);
    auto row = *binding.fetchLocalAny(id);
    auto& envelope = row.envelope();
    envelope.version = version;
    envelope.updatedAt = updatedAt;
    envelope.originDeviceId = device.identity.deviceId;
    envelope.deletedAt = deleted ? std::optional<std::int64_t>(updatedAt) : std::nullopt;
    binding.applyResolvedWinner(row);
}

// One concurrent edit of a row on both devices, from the same version: what each side writes and
// who must end as the winner.
struct ConcurrentEdit {
    const char* branch;
    std::int64_t versionStepOnA;
    std::int64_t updatedAtOnA;
    std::int64_t versionStepOnB;
    std::int64_t updatedAtOnB;
    bool deletedOnB;
    const char* winner;
};

TEST_F(SyncDevicePairTest, ConcurrentEditsOfEveryTableEndWithOneWinnerOnBoth) {
    Testing::LogCapture logs;
    writeOneOfEach(a);
    converge();

    const std::vector<ConcurrentEdit> edits = {
        {"versionWin", 2, 1000, 1, 2000, false, "device-A"},
        {"versionWin", 1, 2000, 2, 1000, false, "device-B"},
        {"tombstonePrecedence", 1, 2000, 1, 1000, true, "device-B"},
        {"tieBreakUpdatedAt", 1, 2000, 1, 1000, false, "device-A"},
        {"tieBreakOriginDevice", 1, 1500, 1, 1500, false, "device-B"},
    };
    const auto& tables = a.registry.orderedTableNames();
    std::map<std::string, std::string> rowOf;
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const auto& table = tables[index];
        const auto& edit = edits[index % edits.size()];
        const auto row = a.registry.binding(table)->enumerateAll(std::nullopt, 1).at(0);
        const auto version = a.registry.binding(table)->fetchLocalAny(row.id)->envelope().version;
        rowOf[table] = row.id;
        editEnvelope(a, table, row.id, version + edit.versionStepOnA, edit.updatedAtOnA, false);
        editEnvelope(b, table, row.id, version + edit.versionStepOnB, edit.updatedAtOnB,
                     edit.deletedOnB);
    }
    converge();

    const auto onA = everyRow(a);
    EXPECT_EQ(onA, everyRow(b));
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const auto& table = tables[index];
        const auto& edit = edits[index % edits.size()];
        const auto stored = a.registry.binding(table)->fetchLocalAny(rowOf[table]);
        EXPECT_EQ(stored->envelope().originDeviceId, edit.winner) << table << " " << edit.branch;
        EXPECT_EQ(stored->isTombstone(), edit.deletedOnB) << table;
        EXPECT_EQ(onA.at(table).size(), 1u) << table;
    }
    const auto text = logs.text();
    for (const auto& edit : edits)
        EXPECT_NE(text.find(std::string("branch=") + edit.branch), std::string::npos)
            << edit.branch;

    // Both sides now hold the same copies: reading the whole zone again changes nothing.
    const auto again = Async::blockOn([&] { return b.pullService->pullFromScratch(); });
    EXPECT_TRUE(again.summary.appliedCounts.empty());
    EXPECT_EQ(again.summary.ingested, 20);
    EXPECT_TRUE(b.outbox().empty());
    EXPECT_EQ(everyRow(b), onA);
}

TEST_F(SyncDevicePairTest, AStaleRePullWaitsForTheQueuedEditAndHealsWithoutIt) {
    Testing::LogCapture logs;
    auto wiki = a.repositories.wikiEntries->insert(WikiEntry{});
    converge();
    auto edited = *b.repositories.wikiEntries->fetch(wiki.id);
    edited.title = "b1";
    edited = b.repositories.wikiEntries->insert(edited);
    const auto pullAll = [&] { Async::blockOn([&] { return b.pullService->pullFromScratch(); }); };

    // The zone still holds the older copy while B's edit waits in the outbox.
    pullAll();
    // Log lines carry ids redacted, so the lines are matched around them.
    EXPECT_NE(logs.text().find("stale re-pull no-op id="), std::string::npos);
    EXPECT_EQ(*b.repositories.wikiEntries->fetch(wiki.id), edited);
    EXPECT_EQ(b.outbox(), (std::vector<std::string>{"wiki_entries/update/" + wiki.id}));

    // The edit's entry went without reaching the zone: the next re-pull queues the row again,
    // above the zone's version.
    std::vector<std::int64_t> sent;
    for (const auto& row : b.queue->pending(10))
        sent.push_back(*row.id);
    b.queue->deleteDrained(sent);
    pullAll();
    const auto text = logs.text();
    EXPECT_NE(text.find("stale re-pull heal id="), std::string::npos);
    EXPECT_NE(text.find(" table=wiki_entries local=" + std::to_string(edited.version) +
                        " server=" + std::to_string(wiki.version)),
              std::string::npos);
    EXPECT_EQ(b.repositories.wikiEntries->fetch(wiki.id)->version, edited.version + 1);
    EXPECT_EQ(b.outbox(), (std::vector<std::string>{"wiki_entries/update/" + wiki.id}));

    converge();
    EXPECT_EQ(a.repositories.wikiEntries->fetch(wiki.id)->title, "b1");
    EXPECT_EQ(a.repositories.wikiEntries->fetch(wiki.id),
              b.repositories.wikiEntries->fetch(wiki.id));
}

TEST_F(SyncDevicePairTest, TwinsCreatedApartEndIdenticalAfterTheSweep) {
    auto reminderOverride = a.repositories.eventReminderOverrides->insert(
        EventReminderOverride::make(std::string("event-1"), true));
    converge();

    for (SyncDevice* device : {&a, &b}) {
        auto& r = device->repositories;
        r.persons->insert(Person::make("sam@example.com", 1));
        r.accountState->insert(AccountStateEntry::make("layout", device->identity.deviceId));
        r.eventReminderOverrides->insert(EventReminderOverride::make(std::string("event-2"), true));
        r.eventReminderLeadTimes->insert(EventReminderLeadTime::make(reminderOverride.id, 15));
        r.actionItemPrefs->insert(ActionItemPref("uid-7", true));
    }
    converge();
    NaturalKeyDedupSweep(b.registry).run();
    NaturalKeyDedupSweep(a.registry).run();
    converge();

    const auto onA = everyRow(a);
    const auto onB = everyRow(b);
    for (const auto& table : a.registry.orderedTableNames())
        EXPECT_EQ(onA.at(table), onB.at(table)) << table;
    const auto live = [&](const std::string& sql) { return a.database.count(sql); };
    EXPECT_EQ(live("SELECT COUNT(*) FROM persons WHERE canonical_email = 'sam@example.com' AND "
                   "deleted_at IS NULL AND merged_into_person_id IS NULL"),
              1);
    EXPECT_EQ(
        live("SELECT COUNT(*) FROM account_state WHERE key = 'layout' AND deleted_at IS NULL"), 1);
    EXPECT_EQ(live("SELECT COUNT(*) FROM event_reminder_overrides WHERE calendar_event_id = "
                   "'event-2' AND deleted_at IS NULL"),
              1);
    EXPECT_EQ(live("SELECT COUNT(*) FROM event_reminder_lead_times WHERE lead_minutes = 15 AND "
                   "deleted_at IS NULL"),
              1);
    EXPECT_EQ(live("SELECT COUNT(*) FROM action_item_prefs WHERE ical_uid = 'uid-7' AND deleted_at "
                   "IS NULL"),
              1);
}

TEST_F(SyncDevicePairTest, ADeletionInTheZoneArrivesAsAQueuedTombstone) {
    auto wiki = a.repositories.wikiEntries->insert(WikiEntry{});
    converge();
    Testing::placeInZone(server, {}, {wiki.id});

    const auto summary = b.pull();
    const auto stored = b.repositories.wikiEntries->fetchIncludingDeleted(wiki.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->deletedAt);
    EXPECT_EQ(stored->version, wiki.version + 1);
    EXPECT_EQ(summary.appliedCounts.at("wiki_entries"), 1);
    EXPECT_EQ(b.outbox(), (std::vector<std::string>{"wiki_entries/soft_delete/" + wiki.id}));
}

}  // namespace sync_device_pair_test
}  // namespace TembraCore
