#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/RecordCoding.h"
#include "TembraCore/Models/RecordRowReading.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Models/WikiRecords.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace UserRecordsTest {

using Testing::MigratedDatabase;

const std::set<std::string> envelopeRequired = {
    "id",         "user_sub", "origin_device_id", "created_at",
    "updated_at", "version",  "schema_version",   "role"};

std::set<std::string> plusEnvelope(std::set<std::string> own) {
    own.insert(envelopeRequired.begin(), envelopeRequired.end());
    return own;
}

template <UserOwnedRecord Record>
Record stamped(Record record, std::string id) {
    record.id = std::move(id);
    record.userSub = "user-1";
    record.originDeviceId = "device-1";
    record.createdAt = 1'700'000'000'123;
    record.updatedAt = 1'700'000'000'456;
    record.deletedAt = 1'700'000'000'789;
    record.version = 3;
    record.schemaVersion = 36;
    record.role = "editor";
    return record;
}

SQLite::Row rowOf(const ColumnValues& columns) {
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<SQLite::Value> values;
    for (const auto& [name, value] : columns) {
        names->push_back(name);
        values.push_back(value);
    }
    return SQLite::Row(std::move(names), std::move(values));
}

std::set<std::string> tableColumns(SQLite::Pool& pool, std::string_view table) {
    std::set<std::string> names;
    pool.read([&](SQLite::Connection& db) {
        for (const auto& row : db.fetchAll("PRAGMA table_info(" + std::string(table) + ")"))
            names.insert(row.text("name"));
    });
    return names;
}

// Every record type is checked the same way: its columns are exactly its table's columns, it
// comes back equal from its real table and from its coded form, and that form has sorted keys
// with nulls written out.
class RecordStorageTest : public ::testing::Test {
  protected:
    SQLite::Pool& poolFor(std::string_view table) {
        if (!tableColumns(*account.pool, table).empty())
            return *account.pool;
        return *global.pool;
    }

    template <PersistableModel Record>
    void expectRoundTrip(const Record& record) {
        const std::string table(Record::databaseTableName);
        SCOPED_TRACE(table);
        auto& pool = poolFor(table);
        const auto columns = record.columnValues();

        std::set<std::string> keys;
        for (const auto& [name, value] : columns)
            keys.insert(name);
        EXPECT_EQ(keys.size(), columns.size()) << "a column written twice";
        EXPECT_EQ(keys, tableColumns(pool, table));

        const auto stored = pool.write([&](SQLite::Connection& db) {
            db.insert(table, columns);
            return db.fetchOne("SELECT * FROM " + table + " WHERE rowid = ?",
                               {db.lastInsertRowId()});
        });
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(Record::fromRow(*stored), record);

        const auto coded = encodeRecord(record);
        EXPECT_EQ(decodeRecord<Record>(coded), record);
        const auto ordered = nlohmann::ordered_json::parse(coded);
        std::vector<std::string> codedKeys;
        for (const auto& [key, member] : ordered.items()) {
            codedKeys.push_back(key);
            const auto& column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                                     return c.first == key;
                                 })->second;
            EXPECT_EQ(member.is_null(), std::holds_alternative<std::nullptr_t>(column)) << key;
        }
        EXPECT_TRUE(std::is_sorted(codedKeys.begin(), codedKeys.end()));
        EXPECT_EQ(std::set<std::string>(codedKeys.begin(), codedKeys.end()), keys);
    }

    // The columns whose absence (missing or NULL) fails decoding, each error naming its column.
    template <PersistableModel Record>
    std::set<std::string> requiredColumns(const Record& filled) {
        const auto columns = filled.columnValues();
        std::set<std::string> required;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto& name = columns[i].first;
            auto withoutColumn = columns;
            withoutColumn.erase(withoutColumn.begin() + static_cast<std::ptrdiff_t>(i));
            auto withNull = columns;
            withNull[i].second = nullptr;
            int failures = 0;
            for (const auto& variant : {withoutColumn, withNull}) {
                try {
                    Record::fromRow(rowOf(variant));
                } catch (const RowDecodingError& error) {
                    EXPECT_EQ(error.key(), name);
                    ++failures;
                }
            }
            EXPECT_NE(failures, 1) << name << ": missing and NULL must read alike";
            if (failures == 2)
                required.insert(name);
        }
        return required;
    }

    MigratedDatabase global{DatabaseTier::global};
    MigratedDatabase account{DatabaseTier::account};
};

LocalCredential filledCredential() {
    auto credential = LocalCredential::make("local-1", "pbkdf2-sha256:1000:c2FsdA==:a2V5");
    credential.createdAt = 10;
    credential.updatedAt = 20;
    return credential;
}

ConnectedAccount filledConnectedAccount() {
    auto source = ConnectedAccount::make("source-1", "a@example.com", "calendar.readonly email");
    source.syncEnabled = false;
    source.status = "revoked";
    source.visibility = "hidden";
    source.hueOverride = "sage";
    source.lastSyncAtMs = 30;
    source.createdAtMs = 40;
    source.provider = "apple";
    source.needsReconsent = 50;
    source.defaultRemindersJson = R"([{"method":"popup","minutes":10}])";
    return source;
}

Note filledNote() {
    auto note = Note::make("notebook-1", "Plan", "# Plan\n- one");
    note.isPinned = true;
    note.isFavorite = false;
    note.snippet = "one";
    note.editedAtMs = 60;
    note.deletedSource = "notebook_delete";
    return note;
}

Person filledPerson() {
    auto person = Person::make("ann@example.com", 1);
    person.rawEmail = "Ann@Example.com";
    person.displayName = "Ann";
    person.meetingCount = 4;
    person.mergedIntoPersonId = "person-0";
    person.firstSeenAtMs = 70;
    person.lastSeenAtMs = 80;
    return person;
}

PersonParticipation filledParticipation() {
    auto participation = PersonParticipation::make("person-1");
    participation.sourceEventId = "event-1";
    participation.icalUid = "uid-1";
    participation.sourceSub = "source-1";
    participation.eventSnapshotTitle = "Standup";
    participation.eventSnapshotStartMs = 90;
    participation.transcriptionId = "transcription-1";
    participation.isOrganizer = true;
    participation.isSelf = false;
    participation.isOptional = true;
    participation.responseStatus = "accepted";
    participation.participationRole = "chair";
    return participation;
}

NoteAttachment filledAttachment() {
    auto attachment = NoteAttachment::make("note-1", "a.png", "image/png", "a.png", 2048);
    attachment.width = 640;
    attachment.height = 480;
    return attachment;
}

WikiEntry filledWikiEntry() {
    WikiEntry entry;
    entry.kind = "decision";
    entry.title = "Ship Friday";
    entry.canonicalTitle = "ship friday";
    entry.bodyMarkdown = "We ship.";
    entry.isPinned = true;
    entry.sourceSummaryIds = R"(["s1","s2"])";
    return entry;
}

TEST_F(RecordStorageTest, EveryRecordRoundTripsThroughItsTableAndItsCodedForm) {
    // Filled: every field off its default, neighbouring flags unlike, so a swapped column shows.
    // Sparse: every optional field absent (parents first, for the foreign keys).
    expectRoundTrip(KnownAccount{"local-1", "local", "Ann", "a@example.com", 5, 6});
    expectRoundTrip(KnownAccount::make("local-2", "local", 5));
    expectRoundTrip(filledCredential());
    expectRoundTrip(LocalCredential::make("local-2", std::nullopt));
    expectRoundTrip(filledConnectedAccount());
    expectRoundTrip(ConnectedAccount::make("source-2", std::nullopt, std::nullopt));
    expectRoundTrip(AuthSessionEntry{7, "user-1", "google", "signin", 100});
    expectRoundTrip(AuthSessionEntry{8, std::nullopt, std::nullopt, "restore", 101});
    expectRoundTrip(
        AuthAuditEntry{7, "user-1", "insert", "notes", "allow", "permissive-default", 102});
    expectRoundTrip(
        AuthAuditEntry{8, std::nullopt, "auth.link", std::nullopt, "linked", std::nullopt, 103});
    expectRoundTrip(Account{"account-1", "user-1", "Ann", 104});
    expectRoundTrip(Account{"account-2", "user-2", std::nullopt, 105});
    expectRoundTrip(AccountIdentity{"google", "user-1", "a@example.com", true, "account-1", 106});
    expectRoundTrip(AccountIdentity{"local", "account-2", std::nullopt, false, "account-2", 107});

    expectRoundTrip(stamped(Notebook::make("Work", "indigo", "notebook-0"), "notebook-1"));
    auto defaultNotebook = Notebook::make("Notes", "graphite", std::nullopt);
    defaultNotebook.displayOrder = 2;
    defaultNotebook.isDefault = true;
    expectRoundTrip(stamped(defaultNotebook, "notebook-2"));
    expectRoundTrip(stamped(filledNote(), "note-1"));
    auto blank = stamped(Note::make("notebook-1", std::nullopt, std::nullopt), "note-2");
    blank.deletedAt = std::nullopt;
    expectRoundTrip(blank);
    expectRoundTrip(stamped(NoteLink::make("note-1", "note-2"), "link-1"));
    expectRoundTrip(stamped(filledAttachment(), "attachment-1"));
    expectRoundTrip(stamped(NoteAttachment::make("note-1", "b.pdf", "application/pdf", "b.pdf", 1),
                            "attachment-2"));
    expectRoundTrip(NoteAttachmentLocalState{"attachment-1",
                                             NoteAttachmentLocalState::ByteState::present, 108});

    expectRoundTrip(stamped(filledPerson(), "person-1"));
    expectRoundTrip(stamped(Person::make(std::nullopt, 1), "person-2"));
    expectRoundTrip(stamped(filledParticipation(), "participation-1"));
    expectRoundTrip(stamped(PersonParticipation::make("person-2"), "participation-2"));

    expectRoundTrip(stamped(AccountStateEntry::make("summary_provider", "openai"), "state-1"));
    expectRoundTrip(
        stamped(AccountStateEntry::make("enroll_voiceprints", std::nullopt), "state-2"));

    expectRoundTrip(stamped(ReminderPreferences::make(true, 15, false, "pinch"), "preferences-1"));
    expectRoundTrip(
        stamped(ReminderPreferences::make(false, 0, true, std::nullopt), "preferences-2"));
    expectRoundTrip(stamped(EventReminderOverride::make("event-1", true), "override-1"));
    expectRoundTrip(stamped(EventReminderOverride::make(std::nullopt, false), "override-2"));
    expectRoundTrip(stamped(EventReminderLeadTime::make("override-1", 10), "lead-1"));
    expectRoundTrip(stamped(EventReminderLeadTime::make(std::nullopt, 0), "lead-2"));
    expectRoundTrip(stamped(
        ScheduledReminder::make("event-1", 1'700'000'000'000, "tembra.reminder.event-1.10", 10),
        "scheduled-1"));
    expectRoundTrip(
        stamped(ScheduledReminder::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                "scheduled-2"));

    expectRoundTrip(stamped(filledWikiEntry(), "wiki-1"));
    expectRoundTrip(stamped(WikiEntry{}, "wiki-2"));
}

TEST_F(RecordStorageTest, DecodingFailsOnExactlyTheRequiredColumnsAndNamesThem) {
    EXPECT_EQ(requiredColumns(filledCredential()), (std::set<std::string>{"user_sub"}));
    EXPECT_EQ(
        requiredColumns(filledConnectedAccount()),
        (std::set<std::string>{"source_sub", "sync_enabled", "status", "visibility", "provider"}));
    EXPECT_EQ(requiredColumns(AuthSessionEntry{7, "u", "google", "signin", 1}),
              (std::set<std::string>{"event", "created_at_ms"}));
    EXPECT_EQ(requiredColumns(AuthAuditEntry{7, "u", "insert", "notes", "allow", "d", 1}),
              (std::set<std::string>{"operation", "decision", "created_at_ms"}));
    EXPECT_EQ(requiredColumns(Account{"a", "u", "Ann", 1}),
              (std::set<std::string>{"account_id", "primary_user_sub", "created_at"}));
    EXPECT_EQ(requiredColumns(AccountIdentity{"google", "u", "e", true, "a", 1}),
              (std::set<std::string>{"provider", "provider_sub", "email_verified", "account_id",
                                     "added_at"}));

    EXPECT_EQ(requiredColumns(stamped(Notebook::make("n", "sage", "p"), "i")),
              plusEnvelope({"name", "color_hue", "display_order", "is_default"}));
    EXPECT_EQ(requiredColumns(stamped(filledNote(), "i")),
              plusEnvelope({"notebook_id", "is_pinned", "is_favorite", "edited_at_ms"}));
    EXPECT_EQ(requiredColumns(stamped(NoteLink::make("a", "b"), "i")),
              plusEnvelope({"source_note_id", "target_note_id"}));
    EXPECT_EQ(requiredColumns(stamped(filledAttachment(), "i")),
              plusEnvelope({"note_id", "filename", "mime_type", "relative_path", "byte_size"}));
    EXPECT_EQ(requiredColumns(
                  NoteAttachmentLocalState{"a", NoteAttachmentLocalState::ByteState::present, 1}),
              (std::set<std::string>{"attachment_id", "byte_state", "updated_at_ms"}));

    EXPECT_EQ(requiredColumns(stamped(filledPerson(), "i")),
              plusEnvelope({"canonicalization_version", "meeting_count"}));
    EXPECT_EQ(requiredColumns(stamped(filledParticipation(), "i")),
              plusEnvelope({"person_id", "is_organizer", "is_self", "is_optional"}));
    EXPECT_EQ(requiredColumns(stamped(AccountStateEntry::make("k", "v"), "i")),
              plusEnvelope({"key"}));

    EXPECT_EQ(requiredColumns(stamped(ReminderPreferences::make(true, 2, true, "dash"), "i")),
              plusEnvelope(
                  {"meeting_detector_enabled", "meeting_detector_lead_minutes", "sound_enabled"}));
    EXPECT_EQ(requiredColumns(stamped(EventReminderOverride::make("e", true), "i")),
              plusEnvelope({"is_enabled"}));
    EXPECT_EQ(requiredColumns(stamped(EventReminderLeadTime::make("o", 5), "i")),
              plusEnvelope({"lead_minutes"}));
    EXPECT_EQ(requiredColumns(stamped(ScheduledReminder::make("e", 1, "x", 0), "i")),
              plusEnvelope({}));
    EXPECT_EQ(requiredColumns(stamped(filledWikiEntry(), "i")), plusEnvelope({"is_pinned"}));
}

TEST_F(RecordStorageTest, ValuesOfTheWrongTypeFailNamingTheColumn) {
    struct Case {
        std::string column;
        SQLite::Value value;
    };
    const Case cases[] = {
        {"byte_state", std::string("missing")},
        {"byte_state", std::string("Present")},
        {"updated_at_ms", std::string("108")},
        {"attachment_id", std::int64_t{1}},
    };
    for (const auto& c : cases) {
        auto columns =
            NoteAttachmentLocalState{"a", NoteAttachmentLocalState::ByteState::present, 1}
                .columnValues();
        for (auto& [name, value] : columns)
            if (name == c.column)
                value = c.value;
        try {
            NoteAttachmentLocalState::fromRow(rowOf(columns));
            ADD_FAILURE() << c.column << " was read";
        } catch (const RowDecodingError& error) {
            EXPECT_EQ(error.key(), c.column);
        }
    }
}

TEST_F(RecordStorageTest, AbsentAndEmptyTextStayDistinct) {
    auto empty = stamped(Note::make("notebook-1", "", ""), "note-empty");
    auto absent = stamped(Note::make("notebook-1", std::nullopt, std::nullopt), "note-absent");
    EXPECT_NE(empty, absent);
    expectRoundTrip(empty);
    expectRoundTrip(absent);

    const auto emptyJSON = nlohmann::json::parse(encodeRecord(empty));
    const auto absentJSON = nlohmann::json::parse(encodeRecord(absent));
    EXPECT_EQ(emptyJSON.at("title"), "");
    EXPECT_TRUE(absentJSON.at("title").is_null());
    EXPECT_TRUE(absentJSON.at("snippet").is_null());

    // Writing an absent value over a stored one clears the column.
    account.pool->write([&](SQLite::Connection& db) {
        auto cleared = absent;
        cleared.id = empty.id;
        db.update("notes", cleared.columnValues(), {"id"});
    });
    EXPECT_EQ(account.count("SELECT COUNT(*) FROM notes WHERE id = 'note-empty' AND title IS NULL"),
              1);

    EXPECT_NE(EventReminderOverride::make("", true),
              EventReminderOverride::make(std::nullopt, true));
}

TEST(RecordCodingTest, DecodingRefusesWhatNoRecordCouldHaveWritten) {
    EXPECT_THROW(decodeRecord<Account>("not json"), CodedFormError);
    EXPECT_THROW(decodeRecord<Account>(R"(["account_id"])"), CodedFormError);

    const auto expectKey = [](const std::string& json, const std::string& key) {
        try {
            decodeRecord<Account>(json);
            ADD_FAILURE() << json;
        } catch (const RowDecodingError& error) {
            EXPECT_EQ(error.key(), key) << json;
        }
    };
    expectKey(R"({"account_id":"a","primary_user_sub":"u","display_name":null})", "created_at");
    expectKey(R"({"account_id":"a","primary_user_sub":"u","created_at":1.5})", "created_at");
    expectKey(R"({"account_id":"a","primary_user_sub":"u","created_at":18446744073709551615})",
              "created_at");
    expectKey(R"({"account_id":{"x":1},"primary_user_sub":"u","created_at":1})", "account_id");

    // Members without a field are not the record's business; a missing optional member is absent.
    EXPECT_EQ(decodeRecord<Account>(
                  R"({"account_id":"a","primary_user_sub":"u","created_at":1,"extra":[1]})"),
              (Account{"a", "u", std::nullopt, 1}));
}

TEST(RecordConstructorsTest, LeaveTheEnvelopeAtItsDefaults) {
    const auto expectFresh = [](const auto& record) {
        EXPECT_EQ(record.id, "");
        EXPECT_EQ(record.userSub, "");
        EXPECT_EQ(record.originDeviceId, "");
        EXPECT_EQ(record.createdAt, 0);
        EXPECT_EQ(record.updatedAt, 0);
        EXPECT_EQ(record.deletedAt, std::nullopt);
        EXPECT_EQ(record.version, 0);
        EXPECT_EQ(record.schemaVersion, 0);
        EXPECT_EQ(record.role, "owner");
    };
    expectFresh(Notebook::make("n", "sage", std::nullopt));
    expectFresh(Note::make("n", std::nullopt, ""));
    expectFresh(NoteLink::make("a", "b"));
    expectFresh(NoteAttachment::make("n", "f", "m", "p", 1));
    expectFresh(Person::make(std::nullopt, 1));
    expectFresh(PersonParticipation::make("p"));
    expectFresh(AccountStateEntry::make("k", std::nullopt));
    expectFresh(ReminderPreferences::make(false, 2, true, std::nullopt));
    expectFresh(EventReminderOverride::make("e", true));
    expectFresh(EventReminderLeadTime::make("o", 0));
    expectFresh(ScheduledReminder::make("e", 1, "i", 0));
    expectFresh(WikiEntry{});
    EXPECT_EQ(WikiEntry{}, WikiEntry{});
    EXPECT_EQ(NoteConflict::titleSuffix.size(), 18u);

    const auto source = ConnectedAccount::make("s", "e", "scopes");
    EXPECT_TRUE(source.syncEnabled);
    EXPECT_EQ(source.status, "active");
    EXPECT_EQ(source.visibility, "visible");
    EXPECT_EQ(source.provider, "google");
    EXPECT_EQ(source.hueOverride, std::nullopt);
    EXPECT_EQ(source.createdAtMs, std::nullopt);
    EXPECT_EQ(source.defaultRemindersJson, std::nullopt);
}

TEST(ConnectedAccountTest, ActiveVisibleAndAppleCompareWholeTextsExactly) {
    struct Case {
        std::string status, visibility, provider;
        bool activeAndVisible, apple;
    };
    const Case cases[] = {
        {"active", "visible", "apple", true, true},   {"active", "hidden", "google", false, false},
        {"Active", "visible", "Apple", false, false}, {"revoked", "visible", "apple", false, true},
        {"active", "Hidden", "google", true, false},
    };
    for (const auto& c : cases) {
        auto source = ConnectedAccount::make("s", std::nullopt, std::nullopt);
        source.status = c.status;
        source.visibility = c.visibility;
        source.provider = c.provider;
        EXPECT_EQ(source.isActiveAndVisible(), c.activeAndVisible) << c.status << c.visibility;
        EXPECT_EQ(source.isAppleCalendar(), c.apple) << c.provider;
    }
}

TEST(AccountStateValuesTest, SpendCapIsAFiniteNumberAboveZeroOrTheDefault) {
    struct Case {
        std::optional<std::string> stored;
        double cap;
    };
    const Case cases[] = {
        {std::nullopt, 2}, {"7.5", 7.5}, {"2.0", 2},  {"0", 2},        {"-5", 2},
        {"abc", 2},        {"", 2},      {"inf", 2},  {"infinity", 2}, {"nan", 2},
        {"-inf", 2},       {"1e400", 2}, {"7.5x", 2}, {"0.25", 0.25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountStateValues::dailyCostCapUSD(c.stored), c.cap)
            << c.stored.value_or("<absent>");
}

TEST(AccountStateValuesTest, TextToBooleanReadsTheFirstSignificantCharacter) {
    for (const auto* text : {"yes", "Y", "true", "T", "1", "  +007", "-3", "9"})
        EXPECT_TRUE(AccountStateValues::boolean(text)) << text;
    for (const auto* text : {"no", "false", "0", "000", "", " ", "+", "on", "x1"})
        EXPECT_FALSE(AccountStateValues::boolean(text)) << text;
}

}  // namespace UserRecordsTest
}  // namespace TembraCore
