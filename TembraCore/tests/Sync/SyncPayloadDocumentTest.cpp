#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Models/WikiRecords.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"

namespace TembraCore {
namespace sync_payload_document_test {

std::string golden(const std::string& name) {
    std::ifstream file(std::string(TEMBRA_SOURCE_DIR) + "/TembraCore/tests/Sync/golden/" + name,
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

template <class Record>
void stampEnvelope(Record& record, std::string id, std::int64_t version) {
    record.id = std::move(id);
    record.userSub = "user-sub";
    record.originDeviceId = "device-1";
    record.createdAt = 1'765'929'600'000;
    record.updatedAt = 1'765'929'600'000;
    record.version = version;
    record.schemaVersion = 43;
}

TEST(SyncPayloadDocumentTest, DocumentsEqualTheGoldenFilesByteForByte) {
    auto note = Note::make("nb-1", std::nullopt,
                           "Agenda:\n- \"budget\" review\tcaf\xC3\xA9 \xE2\x9C\x93\\end");
    stampEnvelope(note, "0193d2a0-0000-7000-8000-0000000000a1", 3);
    note.updatedAt = 1'765'929'601'000;
    note.editedAtMs = 1'765'929'600'123;
    note.isPinned = true;
    EXPECT_EQ(syncPayloadJSON(note), golden("note.json"));

    ActionItemPref pref("uid-1@example.com", true);
    stampEnvelope(pref, "0193d2a0-0000-7000-8000-0000000000b2", 1);
    EXPECT_EQ(syncPayloadJSON(pref), golden("action_item_pref.json"));

    auto linked = Note::make("nb/2", "Links", "See https://example.com/a/b?q=1");
    stampEnvelope(linked, "0193d2a0-0000-7000-8000-0000000000c3", 1);
    linked.isFavorite = true;
    linked.snippet = "https://example.com";
    linked.deletedSource = "";
    EXPECT_EQ(syncPayloadJSON(linked), golden("note_with_url.json"));
    EXPECT_EQ(syncPayloadJSON(linked), syncPayloadJSON(linked));
}

TEST(SyncPayloadDocumentTest, ANonFiniteCostFailsTheDocument) {
    Summary summary("rec-1", "completed");
    summary.costUsd = std::numeric_limits<double>::infinity();
    EXPECT_THROW(syncPayloadJSON(summary), std::invalid_argument);
    summary.costUsd = 0.125;
    EXPECT_NE(syncPayloadJSON(summary).find("\"cost_usd\":0.125"), std::string::npos);
}

// The columns a record reads back as a flag: an integer column whose 2 comes back as 1.
template <class Record>
std::set<std::string> flagColumns() {
    const auto columns = Record{}.columnValues();
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<SQLite::Value> values;
    for (const auto& [name, value] : columns) {
        names->push_back(name);
        values.push_back(value);
    }
    std::set<std::string> flags;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!std::holds_alternative<std::int64_t>(values[i]))
            continue;
        auto probe = values;
        probe[i] = std::int64_t{2};
        const auto readBack = Record::fromRow(SQLite::Row(names, probe)).columnValues();
        if (readBack[i].second == SQLite::Value(std::int64_t{1}))
            flags.insert(columns[i].first);
    }
    return flags;
}

template <class Record>
void expectBooleansWrittenAsBooleans() {
    const auto table = std::string(Record::databaseTableName);
    const auto listed = syncPayloadBooleanColumns(table);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), flagColumns<Record>()) << table;
    const auto document = syncPayloadJSON(Record{});
    for (const auto& column : listed)
        EXPECT_TRUE(document.find("\"" + std::string(column) + "\":true") != std::string::npos ||
                    document.find("\"" + std::string(column) + "\":false") != std::string::npos)
            << table << "." << column;
}

TEST(SyncPayloadDocumentTest, EverySyncedRecordWritesItsFlagsAsBooleans) {
    expectBooleansWrittenAsBooleans<AccountStateEntry>();
    expectBooleansWrittenAsBooleans<ActionItem>();
    expectBooleansWrittenAsBooleans<ActionItemPref>();
    expectBooleansWrittenAsBooleans<ClassSession>();
    expectBooleansWrittenAsBooleans<Course>();
    expectBooleansWrittenAsBooleans<Coursework>();
    expectBooleansWrittenAsBooleans<EventReminderLeadTime>();
    expectBooleansWrittenAsBooleans<EventReminderOverride>();
    expectBooleansWrittenAsBooleans<Note>();
    expectBooleansWrittenAsBooleans<NoteAttachment>();
    expectBooleansWrittenAsBooleans<Notebook>();
    expectBooleansWrittenAsBooleans<Person>();
    expectBooleansWrittenAsBooleans<PersonParticipation>();
    expectBooleansWrittenAsBooleans<ReminderPreferences>();
    expectBooleansWrittenAsBooleans<ScheduledReminder>();
    expectBooleansWrittenAsBooleans<SpeakerAttribution>();
    expectBooleansWrittenAsBooleans<Summary>();
    expectBooleansWrittenAsBooleans<Term>();
    expectBooleansWrittenAsBooleans<Transcription>();
    expectBooleansWrittenAsBooleans<TranscriptSegment>();
    expectBooleansWrittenAsBooleans<WikiEntry>();
}

}  // namespace sync_payload_document_test
}  // namespace TembraCore
