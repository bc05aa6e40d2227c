#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/Sync/NaturalKeyDedupSweep.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace TembraCore {
namespace sync_table_bindings_test {

using Testing::cloudRecordOf;
using Testing::SyncDevice;
using Testing::withEnvelope;

class SyncTableBindingsTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    SyncDevice device{server, "device-B"};

    const SyncTableBinding& binding(const std::string& table) {
        return *device.registry.binding(table);
    }
};

// Registry.

TEST_F(SyncTableBindingsTest, TheFactoryRegistersTwentyTablesInTableOrder) {
    const std::vector<std::string> order = {"transcriptions",
                                            "transcript_segments",
                                            "summaries",
                                            "action_items",
                                            "persons",
                                            "person_participations",
                                            "wiki_entries",
                                            "reminder_preferences",
                                            "event_reminder_overrides",
                                            "event_reminder_lead_times",
                                            "account_state",
                                            "terms",
                                            "courses",
                                            "class_sessions",
                                            "coursework",
                                            "notebooks",
                                            "notes",
                                            "note_attachments",
                                            "speaker_attributions",
                                            "action_item_prefs"};
    const auto& registry = device.registry;
    EXPECT_EQ(registry.orderedTableNames(), order);
    EXPECT_EQ(registry.bindings().size(), 20u);
    EXPECT_EQ(registry.zoneName(), Testing::syncTestZone);
    EXPECT_EQ(registry.rank("transcriptions"), 0);
    EXPECT_EQ(registry.rank("action_item_prefs"), 19);
    std::set<std::string> keyed;
    for (const auto& [table, each] : registry.bindings()) {
        EXPECT_EQ(each.recordType, table);
        if (each.naturalKey)
            keyed.insert(table);
        EXPECT_EQ(static_cast<bool>(each.naturalKey && each.naturalKey->mergeTwin),
                  table == "persons");
    }
    EXPECT_EQ(keyed, (std::set<std::string>{"persons", "person_participations", "account_state",
                                            "event_reminder_overrides", "event_reminder_lead_times",
                                            "action_item_prefs"}));
    EXPECT_EQ(logs.text().find("forbidden config tables"), std::string::npos);
}

TEST_F(SyncTableBindingsTest, LookupsAndOrderingFollowTheRanks) {
    const auto& registry = device.registry;
    EXPECT_EQ(registry.sortedByRank({"zeta", "notes", "alpha", "persons"}),
              (std::vector<std::string>{"persons", "notes", "alpha", "zeta"}));
    EXPECT_EQ(registry.rankOfRecordType("mystery"), SyncTableRegistry::unranked);
    EXPECT_EQ(registry.tableName("notes"), "notes");
    EXPECT_EQ(registry.tableName("mystery"), std::nullopt);
    EXPECT_EQ(registry.binding("mystery"), nullptr);
    EXPECT_FALSE(registry.ranksBefore("notes", "notes"));
}

TEST_F(SyncTableBindingsTest, ForbiddenTablesAreReportedButServed) {
    auto tags = binding("notes");
    tags.tableName = "tags";
    tags.recordType = "tags";
    auto queue = binding("notes");
    queue.tableName = "sync_queue";
    queue.recordType = "sync_queue";
    const SyncTableRegistry registry("zone", {queue, binding("persons"), tags, tags});
    EXPECT_NE(logs.text().find("sync registry contains forbidden config tables: [\"sync_queue\", "
                               "\"tags\"]"),
              std::string::npos);
    EXPECT_NE(registry.binding("tags"), nullptr);
    EXPECT_EQ(registry.orderedTableNames(),
              (std::vector<std::string>{"sync_queue", "persons", "tags", "tags"}));
    EXPECT_EQ(registry.rank("tags"), 3);
}

// Bindings: decoding, reads and enumeration.

TEST_F(SyncTableBindingsTest, DecodeIsStrictAndIgnoresTheRecordName) {
    auto note = withEnvelope(Note::make("nb", std::string("T"), std::string("b")), "n1", 2, 5, "A");
    auto record = cloudRecordOf(note);
    record.recordName = "elsewhere";
    const auto decoded = binding("notes").decode(record);
    ASSERT_NE(decoded.as<Note>(), nullptr);
    EXPECT_EQ(*decoded.as<Note>(), note);

    const std::vector<std::pair<std::string, SyncFields>> broken = {
        {"no id",
         [&] {
             auto fields = record.fields;
             fields.erase("id");
             return fields;
         }()},
        {"mistyped version",
         [&] {
             auto fields = record.fields;
             fields.insert_or_assign("version", SyncValue::text("two"));
             return fields;
         }()},
    };
    for (const auto& [name, fields] : broken) {
        try {
            binding("notes").decode(SyncRecord{"notes", "n1", "zone", fields});
            ADD_FAILURE() << name;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::permanent) << name;
            EXPECT_EQ(error.redactedDescription(), "decode failed for notes") << name;
        }
    }
}

TEST_F(SyncTableBindingsTest, WritesOfAnotherTablesRowAreRefusedWithTheirTexts) {
    const AnyUserOwnedRecord note = withEnvelope(Note::make("nb", {}, {}), "n1", 1, 1, "A");
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { binding("notebooks").applyRemote(note); },
         "apply-remote type mismatch for notebooks"},
        {[&] { binding("notebooks").applyResolvedWinner(note); },
         "resolved-winner type mismatch for notebooks"},
        {[&] { binding("transcript_segments").applyResolvedWinner(note); },
         "resolved-winner type mismatch for transcript_segments"},
        {[&] { binding("persons").naturalKey->mergeTwin(note, {}); },
         "natural-key merge type mismatch for persons"},
    };
    for (const auto& [write, text] : cases) {
        try {
            write();
            ADD_FAILURE() << text;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.redactedDescription(), text);
        }
    }
    EXPECT_EQ(device.database.count("SELECT COUNT(*) FROM notebooks"), 0);
    EXPECT_EQ(binding("account_state").naturalKey->keyOf(note), std::nullopt);
}

TEST_F(SyncTableBindingsTest, ReadsSeeTombstonesAndPagesGoInByteOrder) {
    const auto& wiki = binding("wiki_entries");
    for (const auto* id : {"b1", "B2", "a1", "c1"})
        wiki.applyRemote(withEnvelope(WikiEntry{}, id, 1, 1, "A"));
    wiki.applyRemote(withEnvelope(WikiEntry{}, "a2", 3, 9, "A", 9));

    const auto tombstone = wiki.fetchLocalAny("a2");
    ASSERT_TRUE(tombstone);
    EXPECT_EQ(tombstone->envelope().deletedAt, 9);
    EXPECT_EQ(wiki.fetchLocalAny("nope"), std::nullopt);

    const auto ids = [](const std::vector<SyncSeedRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.id);
        return out;
    };
    const auto first = wiki.enumerateAll(std::nullopt, 3);
    EXPECT_EQ(ids(first), (std::vector<std::string>{"B2", "a1", "a2"}));
    EXPECT_TRUE(first[2].isTombstone);
    EXPECT_NE(first[2].payloadJSON.find("\"deleted_at\":9"), std::string::npos);
    EXPECT_EQ(ids(wiki.enumerateAll(first.back().id, 3)), (std::vector<std::string>{"b1", "c1"}));
    EXPECT_EQ(ids(wiki.enumerateAll(std::string("a15"), 2)),
              (std::vector<std::string>{"a2", "b1"}));
    EXPECT_TRUE(wiki.enumerateAll(std::string("c1"), 3).empty());
    EXPECT_TRUE(wiki.enumerateAll(std::nullopt, 0).empty());
    EXPECT_TRUE(wiki.enumerateAll(std::nullopt, -5).empty());
}

// Bindings: applying remote rows and resolved winners.

TEST_F(SyncTableBindingsTest, RemoteRowsAreStoredAsReceivedAndOnlyWinnersQueued) {
    const auto& wiki = binding("wiki_entries");
    auto row = withEnvelope(WikiEntry{}, "w1", 5, 70, "device-A");
    row.title = "first";
    wiki.applyRemote(row);
    wiki.applyRemote(row);
    EXPECT_EQ(device.repositories.wikiEntries->fetch("w1"), row);
    EXPECT_TRUE(device.outbox().empty());

    auto tombstone = withEnvelope(WikiEntry{}, "w2", 2, 80, "device-A", 80);
    wiki.applyRemote(tombstone);
    EXPECT_EQ(device.repositories.wikiEntries->fetchIncludingDeleted("w2"), tombstone);

    row.version = 6;
    wiki.applyResolvedWinner(row);
    tombstone.version = 3;
    wiki.applyResolvedWinner(tombstone);
    EXPECT_EQ(device.outbox(),
              (std::vector<std::string>{"wiki_entries/update/w1", "wiki_entries/soft_delete/w2"}));
    const auto queued = device.queue->pending(10);
    EXPECT_NE(queued.front().payloadJson->find("\"version\":6"), std::string::npos);
}

// Conflict resolution through the applier, one case per branch, on real rows.

struct ApplyCase {
    const char* name;
    WikiEntry local;
    WikiEntry remote;
    bool queuedLocally;
    std::optional<std::string> storedTitle;  // nothing: nothing written, outcome nil
    std::int64_t storedVersion;
    std::vector<std::string> outbox;
    const char* logLine;
};

WikiEntry titled(WikiEntry row, const char* title) {
    row.title = title;
    return row;
}

TEST_F(SyncTableBindingsTest, TheApplierWritesTheWinnerOfEachBranch) {
    const std::vector<ApplyCase> cases = {
        {"remote newer version",
         titled(withEnvelope(WikiEntry{}, "w", 2, 5, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 3, 1, "A"), "remote"),
         false,
         "remote",
         3,
         {},
         "conflict resolved id=w winner=remote branch=versionWin"},
        {"later update",
         titled(withEnvelope(WikiEntry{}, "w", 7, 1000, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 7, 2000, "A"), "remote"),
         false,
         "remote",
         7,
         {},
         "branch=tieBreakUpdatedAt"},
        {"greater device locally",
         titled(withEnvelope(WikiEntry{}, "w", 7, 5, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 7, 5, "A"), "remote"),
         false,
         "local",
         8,
         {"wiki_entries/update/w"},
         "conflict resolved id=w winner=local branch=tieBreakOriginDevice"},
        {"remote tombstone",
         titled(withEnvelope(WikiEntry{}, "w", 3, 5, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 3, 1, "A", 1), "remote"),
         false,
         "remote",
         3,
         {},
         "branch=tombstonePrecedence"},
        {"identical",
         titled(withEnvelope(WikiEntry{}, "w", 4, 5, "A"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 4, 5, "A"), "remote"),
         false,
         std::nullopt,
         4,
         {},
         nullptr},
        {"stale re-pull while queued",
         titled(withEnvelope(WikiEntry{}, "w", 5, 5, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 3, 1, "A"), "remote"),
         true,
         std::nullopt,
         5,
         {"wiki_entries/update/w"},
         "stale re-pull no-op id=w table=wiki_entries"},
        {"stale re-pull heals",
         titled(withEnvelope(WikiEntry{}, "w", 5, 5, "B"), "local"),
         titled(withEnvelope(WikiEntry{}, "w", 3, 1, "A"), "remote"),
         false,
         "local",
         6,
         {"wiki_entries/update/w"},
         "stale re-pull heal id=w table=wiki_entries local=5 server=3"},
    };
    for (const auto& c : cases) {
        Testing::SyncDevice fresh{server, "device-B"};
        const auto& wiki = *fresh.registry.binding("wiki_entries");
        if (c.queuedLocally)
            wiki.applyResolvedWinner(c.local);
        else
            wiki.applyRemote(c.local);
        const auto outcome = fresh.applier->apply(cloudRecordOf(c.remote), wiki);
        const auto stored = fresh.repositories.wikiEntries->fetchIncludingDeleted("w");
        EXPECT_EQ(outcome.has_value(), c.storedTitle.has_value()) << c.name;
        EXPECT_EQ(stored->title, c.storedTitle.value_or("local")) << c.name;
        EXPECT_EQ(stored->version, c.storedVersion) << c.name;
        EXPECT_EQ(fresh.outbox(), c.outbox) << c.name;
        if (c.logLine) {
            EXPECT_NE(logs.text().find(c.logLine), std::string::npos) << c.name;
        }
    }
}

TEST_F(SyncTableBindingsTest, ARemoteTwinByNaturalKeyIsFoldedIntoTheSmallerId) {
    const auto& state = binding("account_state");
    state.applyRemote(withEnvelope(AccountStateEntry::make("theme", std::string("dark")), "s2", 4,
                                   50, "device-B"));
    const auto remote =
        withEnvelope(AccountStateEntry::make("theme", std::string("light")), "s1", 2, 90, "A");

    const auto outcome = device.applier->apply(cloudRecordOf(remote), state);
    EXPECT_EQ(outcome, (SyncApplyOutcome{"account_state", false, std::nullopt}));
    const auto merged = device.repositories.accountState->fetchIncludingDeleted("s1");
    const auto retired = device.repositories.accountState->fetchIncludingDeleted("s2");
    // The local row wins on version; its content survives under the smaller id.
    EXPECT_EQ(merged->value, "dark");
    EXPECT_EQ(merged->version, 5);
    EXPECT_FALSE(merged->deletedAt);
    EXPECT_EQ(retired->deletedAt, 90);
    EXPECT_EQ(retired->updatedAt, 90);
    EXPECT_EQ(retired->version, 5);
    EXPECT_NE(logs.text().find("natural-key collision resolved id=s1 table=account_state twins=1"),
              std::string::npos);
}

// Duplicate sweep.

TEST_F(SyncTableBindingsTest, TheSweepFoldsGroupsAndKeepsGoingPastAFailingTable) {
    const auto& leads = binding("event_reminder_lead_times");
    const auto lead = [](const char* id, std::int64_t version, std::int64_t updatedAt) {
        return withEnvelope(EventReminderLeadTime::make(std::string("o1"), 10), id, version,
                            updatedAt, "A");
    };
    leads.applyRemote(lead("A", 1, 100));
    leads.applyRemote(lead("B", 5, 50));
    leads.applyRemote(lead("C", 2, 300));
    device.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE event_reminder_overrides"); });

    const auto tables = NaturalKeyDedupSweep(device.registry).run();
    EXPECT_EQ(tables, (std::set<std::string>{"event_reminder_lead_times"}));
    auto& repo = *device.repositories.eventReminderLeadTimes;
    const auto a = repo.fetchIncludingDeleted("A");
    EXPECT_EQ(a->version, 6);
    EXPECT_EQ(a->updatedAt, 50);  // the winner B's content
    EXPECT_EQ(a->createdAt, 1);
    EXPECT_FALSE(a->deletedAt);
    for (const auto& [id, version] :
         std::vector<std::pair<std::string, std::int64_t>>{{"B", 6}, {"C", 3}}) {
        const auto twin = repo.fetchIncludingDeleted(id);
        EXPECT_EQ(twin->deletedAt, 300) << id;
        EXPECT_EQ(twin->updatedAt, 300) << id;
        EXPECT_EQ(twin->version, version) << id;
    }
    const auto text = logs.text();
    EXPECT_NE(text.find("dedup sweep skipped table=event_reminder_overrides; retry next pass"),
              std::string::npos);
    EXPECT_NE(text.find("dedup sweep resolved 1 group(s) table=event_reminder_lead_times"),
              std::string::npos);
    EXPECT_EQ(NaturalKeyDedupSweep::resolveGroup({*a}, leads), std::nullopt);
}

TEST_F(SyncTableBindingsTest, AGroupWhoseVersionCannotAdvanceIsSkipped) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const auto& leads = binding("event_reminder_lead_times");
    const auto lead = [](const char* id, const char* overrideId, std::int64_t version) {
        return withEnvelope(EventReminderLeadTime::make(std::string(overrideId), 10), id, version,
                            1, "A");
    };
    leads.applyRemote(lead("L1", "o1", 1));
    leads.applyRemote(lead("L2", "o1", largest));
    leads.applyRemote(lead("L3", "o2", 1));
    leads.applyRemote(lead("L4", "o2", 2));

    EXPECT_EQ(NaturalKeyDedupSweep(device.registry).run(),
              (std::set<std::string>{"event_reminder_lead_times"}));
    auto& repo = *device.repositories.eventReminderLeadTimes;
    EXPECT_FALSE(repo.fetchIncludingDeleted("L1")->deletedAt);
    EXPECT_EQ(repo.fetchIncludingDeleted("L2")->version, largest);
    EXPECT_TRUE(repo.fetchIncludingDeleted("L4")->deletedAt);
    const auto text = logs.text();
    EXPECT_NE(text.find("natural-key group skipped anchor=L1 table=event_reminder_lead_times"),
              std::string::npos);
    EXPECT_NE(text.find("dedup sweep resolved 1 group(s) table=event_reminder_lead_times"),
              std::string::npos);
}

TEST_F(SyncTableBindingsTest, AFailedGroupWriteLeavesTheGroupForTheNextSweep) {
    const auto& leads = binding("event_reminder_lead_times");
    leads.applyRemote(
        withEnvelope(EventReminderLeadTime::make(std::string("o1"), 10), "A", 1, 1, "A"));
    leads.applyRemote(
        withEnvelope(EventReminderLeadTime::make(std::string("o1"), 10), "B", 9, 1, "A"));
    device.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_a BEFORE UPDATE ON event_reminder_lead_times WHEN "
            "NEW.id = 'A' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_TRUE(NaturalKeyDedupSweep(device.registry).run().empty());
    // B won; had it been retired alone, its content would now live only in a tombstone.
    EXPECT_FALSE(device.repositories.eventReminderLeadTimes->fetchIncludingDeleted("B")->deletedAt);
    EXPECT_TRUE(device.outbox().empty());

    device.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TRIGGER refuse_a"); });
    EXPECT_EQ(NaturalKeyDedupSweep(device.registry).run(),
              (std::set<std::string>{"event_reminder_lead_times"}));
    EXPECT_EQ(device.repositories.eventReminderLeadTimes->fetch("A")->version, 10);
}

}  // namespace sync_table_bindings_test
}  // namespace TembraCore
