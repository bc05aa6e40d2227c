#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Models/RecordRowReading.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore {
namespace {

const std::set<std::string> envelopeRequired{
    "id",         "user_sub", "origin_device_id", "created_at",
    "updated_at", "version",  "schema_version",   "role"};

template <UserOwnedRecord Record>
Record stamped(Record record, const std::string& id) {
    record.id = id;
    record.userSub = "user-sub";
    record.originDeviceId = "device-1";
    record.createdAt = 1'700'000'000'000;
    record.updatedAt = 1'700'000'000'500;
    record.deletedAt = 1'700'000'000'900;
    record.version = 3;
    record.schemaVersion = 41;
    record.role = "editor";
    return record;
}

// Per record type: one value with every field set, one with only what may not be absent, and the
// columns a row must hold.
template <class Record>
struct Sample;

template <>
struct Sample<Transcription> {
    static Transcription full() {
        Transcription t;
        t.sourceSub = "src";
        t.sourceEventId = "ev";
        t.icalUid = "uid";
        t.eventSnapshotTitle = "Weekly";
        t.eventSnapshotStartMs = 10;
        t.eventSnapshotOrganizerEmail = "o@example.com";
        t.calendarEventId = "ce";
        t.classSessionId = "cs";
        t.startedAtMs = 11;
        t.endedAtMs = 12;
        t.state = "completed";
        t.modelId = "model";
        t.language = "de";
        t.durationSeconds = 1;
        t.captureMode = "dualStream";
        t.deletedSource = "user";
        t.origin = "imported";
        t.importSource = "vtt";
        t.importFingerprint = "fp";
        return stamped(t, "t-full");
    }
    static Transcription sparse() { return stamped(Transcription(), "t-sparse"); }
    static std::set<std::string> required() { return envelopeRequired; }
};

template <>
struct Sample<TranscriptSegment> {
    static TranscriptSegment full() {
        TranscriptSegment s("t-parent", "hello");
        s.startMs = 0;
        s.endMs = 900;
        s.startWallMs = 5;
        s.endWallMs = 905;
        s.speaker = "mic";
        s.subSpeakerId = "split-2";
        s.sequence = 4;
        s.confidence = 0.25;
        s.isFinal = false;
        return stamped(s, "s-full");
    }
    static TranscriptSegment sparse() {
        TranscriptSegment s;
        s.transcriptionId = "t-parent";
        return stamped(s, "s-sparse");
    }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"transcription_id", "is_final"});
        return keys;
    }
};

template <>
struct Sample<Summary> {
    static Summary full() {
        Summary s("t-parent", "completed");
        s.model = "m";
        s.bodyJson = R"({"summary":"x"})";
        s.promptTokens = 100;
        s.completionTokens = 20;
        s.costUsd = 0.125;
        s.redactionCount = 2;
        s.generationMode = "map_reduce";
        s.generationAttempt = 1;
        s.generatedAtMs = 99;
        return stamped(s, "sum-full");
    }
    static Summary sparse() { return stamped(Summary(std::nullopt, "pending"), "sum-sparse"); }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert("status");
        return keys;
    }
};

template <>
struct Sample<ActionItem> {
    static ActionItem full() {
        ActionItem a("Send notes");
        a.summaryId = "sum";
        a.transcriptionId = "t-parent";
        a.assigneeType = "someone else";
        a.assigneeName = "Ana";
        a.dueDateMs = 7;
        a.dueDateText = "Friday";
        a.completedAtMs = 8;
        a.displayOrder = 0;
        a.personId = "p";
        a.userModifiedAtMs = 9;
        a.deletedSource = "regeneration";
        a.owedToPersonId = "q";
        return stamped(a, "ai-full");
    }
    static ActionItem sparse() { return stamped(ActionItem(std::nullopt), "ai-sparse"); }
    static std::set<std::string> required() { return envelopeRequired; }
};

template <>
struct Sample<ActionItemPref> {
    static ActionItemPref full() { return stamped(ActionItemPref("uid-1", false), "pref-full"); }
    static ActionItemPref sparse() {
        auto pref = stamped(ActionItemPref("uid-2", true), "pref-sparse");
        pref.deletedAt.reset();
        return pref;
    }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"ical_uid", "suppress_extraction"});
        return keys;
    }
};

template <>
struct Sample<SummaryMeetingConsent> {
    static SummaryMeetingConsent full() { return {"t-parent", 1234}; }
    static SummaryMeetingConsent sparse() { return {"t-other", 0}; }
    static std::set<std::string> required() { return {"transcription_id", "granted_at_ms"}; }
};

template <>
struct Sample<SpeakerAttribution> {
    static SpeakerAttribution full() {
        return stamped(SpeakerAttribution("t-parent", "seed-1", "person-1"), "sa-full");
    }
    static SpeakerAttribution sparse() {
        return stamped(SpeakerAttribution("t-parent", "import-2", std::nullopt), "sa-sparse");
    }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"transcription_id", "sub_speaker_id"});
        return keys;
    }
};

template <>
struct Sample<KnownSpeaker> {
    static KnownSpeaker full() {
        KnownSpeaker k("ks-full", "Ana", SQLite::Blob{0x00, 0x80, 0xff, 0x3f}, "person-1");
        k.createdAtMs = 1;
        k.updatedAtMs = 2;
        return k;
    }
    static KnownSpeaker sparse() {
        return KnownSpeaker("ks-sparse", "", SQLite::Blob(1024, 0x01), std::nullopt);
    }
    static std::set<std::string> required() {
        return {"id", "name", "embedding", "created_at_ms", "updated_at_ms"};
    }
};

template <>
struct Sample<Term> {
    static Term full() {
        Term t("Fall", TermKind::quarter, 100, 200);
        t.isArchived = true;
        t.displayOrder = 3;
        return stamped(t, "term-full");
    }
    static Term sparse() {
        Term t("", TermKind::semester, 0, 0);
        t.termKind = "Quarter";
        return stamped(t, "term-sparse");
    }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"name", "term_kind", "starts_on", "ends_on", "is_archived", "display_order"});
        return keys;
    }
};

template <>
struct Sample<Course> {
    static Course full() {
        Course c("term", "Algebra", "indigo");
        c.code = "MA101";
        c.instructor = "Prof";
        c.meetingPatternJSON = "not json";
        c.instructorPermissionAckAt = 5;
        return stamped(c, "course-full");
    }
    static Course sparse() { return stamped(Course("term", "Algebra", "blue"), "course-sparse"); }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"term_id", "title", "color_hue"});
        return keys;
    }
};

template <>
struct Sample<ClassSession> {
    static ClassSession full() {
        ClassSession s("course", 10, 20);
        s.location = "Room 1";
        s.sessionIndex = 3;
        s.isCanceled = true;
        return stamped(s, "cs-full");
    }
    static ClassSession sparse() { return stamped(ClassSession("course", 0, 0), "cs-sparse"); }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"course_id", "starts_at_ms", "ends_at_ms", "session_index", "is_canceled"});
        return keys;
    }
};

template <>
struct Sample<Coursework> {
    static Coursework full() {
        Coursework c("course", "Essay", CourseworkKind::project);
        c.dueAtMs = 1;
        c.completedAtMs = 0;
        c.notes = "n";
        c.weight = 0.3;
        return stamped(c, "cw-full");
    }
    static Coursework sparse() {
        Coursework c("course", "", CourseworkKind::assignment);
        c.kind = "quiz";
        return stamped(c, "cw-sparse");
    }
    static std::set<std::string> required() {
        auto keys = envelopeRequired;
        keys.insert({"course_id", "title", "kind"});
        return keys;
    }
};

template <class Record>
class RecordingRecordsRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        pool_ = SQLite::Pool::open(folder_.path() / "tembra.sqlite",
                                   DatabaseConfiguration::standard("tembra.account"));
        migrate(DatabaseTier::account, *pool_);
        // The recording the child rows point at, for tables with a foreign key to it.
        pool_->write([](SQLite::Connection& db) {
            db.insert("transcriptions", stamped(Transcription(), "t-parent").columnValues());
        });
    }

    void store(const Record& record) {
        pool_->write([&](SQLite::Connection& db) {
            db.insert(Record::databaseTableName, record.columnValues());
        });
    }

    // The row of `key` read through a projection of the given columns.
    Record readBack(const std::vector<std::string>& columns, const SQLite::Value& key) {
        std::string list;
        for (const auto& column : columns)
            list += (list.empty() ? "" : ", ") + (column == "*" ? column : "\"" + column + "\"");
        const auto keyColumn = std::string(TableDescription<Record>::primaryKeyColumn());
        return pool_->read([&](SQLite::Connection& db) {
            auto row =
                db.fetchOne("SELECT " + list + " FROM \"" + std::string(Record::databaseTableName) +
                                "\" WHERE \"" + keyColumn + "\" = ?",
                            {key});
            EXPECT_TRUE(row.has_value());
            return Record::fromRow(*row);
        });
    }

    static std::vector<std::string> columnNames(const Record& record) {
        std::vector<std::string> names;
        for (const auto& [name, value] : record.columnValues())
            names.push_back(name);
        return names;
    }

    static SQLite::Value key(const Record& record) {
        const auto keyColumn = TableDescription<Record>::primaryKeyColumn();
        for (const auto& [name, value] : record.columnValues())
            if (name == keyColumn)
                return value;
        ADD_FAILURE() << "no key column";
        return nullptr;
    }

    Testing::TemporaryFolder folder_;
    std::shared_ptr<SQLite::Pool> pool_;
};

using RecordTypes = ::testing::Types<Transcription, TranscriptSegment, Summary, ActionItem,
                                     ActionItemPref, SummaryMeetingConsent, SpeakerAttribution,
                                     KnownSpeaker, Term, Course, ClassSession, Coursework>;
TYPED_TEST_SUITE(RecordingRecordsRoundTrip, RecordTypes);

// Every column of the table is a field of the record: a full value and a value with every
// optional field absent come back column for column from "SELECT *".
TYPED_TEST(RecordingRecordsRoundTrip, EveryFieldSurvivesItsTable) {
    using Record = TypeParam;
    for (const auto& record : {Sample<Record>::full(), Sample<Record>::sparse()}) {
        this->store(record);
        const auto back = this->readBack({"*"}, this->key(record));
        EXPECT_EQ(back.columnValues(), record.columnValues());
    }
}

// A projection without a column fails naming that key when the field may not be absent, and
// reads the field as absent otherwise.
TYPED_TEST(RecordingRecordsRoundTrip, MissingColumnsFailOnlyForRequiredFields) {
    using Record = TypeParam;
    const auto record = Sample<Record>::full();
    this->store(record);
    const auto names = this->columnNames(record);
    const auto required = Sample<Record>::required();
    for (const auto& key : required)
        EXPECT_EQ(std::ranges::count(names, key), 1) << key;

    for (const auto& omitted : names) {
        if (omitted == TableDescription<Record>::primaryKeyColumn())
            continue;
        std::vector<std::string> kept;
        std::ranges::copy_if(names, std::back_inserter(kept),
                             [&](const auto& name) { return name != omitted; });
        if (required.contains(omitted)) {
            try {
                this->readBack(kept, this->key(record));
                ADD_FAILURE() << "read without " << omitted;
            } catch (const RowDecodingError& error) {
                EXPECT_EQ(error.key(), omitted);
            }
            continue;
        }
        auto expected = record.columnValues();
        for (auto& [name, value] : expected)
            if (name == omitted)
                value = nullptr;
        EXPECT_EQ(this->readBack(kept, this->key(record)).columnValues(), expected) << omitted;
    }
}

TEST(RecordingRecordsTest, ConstructorsLeaveTheEnvelopeUnset) {
    auto check = [](const auto& record, const char* what) {
        EXPECT_EQ(record.id, "") << what;
        EXPECT_EQ(record.version, 0) << what;
        EXPECT_EQ(record.schemaVersion, 0) << what;
        EXPECT_EQ(record.createdAt, 0) << what;
        EXPECT_EQ(record.updatedAt, 0) << what;
        EXPECT_EQ(record.deletedAt, std::nullopt) << what;
        EXPECT_EQ(record.role, "owner") << what;
    };
    check(Transcription(), "transcription");
    check(TranscriptSegment("t", "x"), "segment");
    check(Summary("t", "pending"), "summary");
    check(ActionItem("x"), "action item");
    check(ActionItemPref("uid", true), "pref");
    check(SpeakerAttribution("t", "s", std::nullopt), "attribution");
    check(Term("n", TermKind::trimester, 0, 1), "term");
    check(Course("t", "c", "indigo"), "course");
    check(ClassSession("c", 0, 1), "session");
    check(Coursework("c", "t", CourseworkKind::exam), "coursework");

    const TranscriptSegment segment("t", "x");
    EXPECT_TRUE(segment.isFinal);
    EXPECT_EQ(segment.sequence, std::nullopt);
    const ClassSession session("c", 0, 1);
    EXPECT_EQ(session.sessionIndex, 0);
    EXPECT_FALSE(session.isCanceled);
    const Course course("t", "c", "indigo");
    EXPECT_EQ(course.colorHue, "indigo");
    EXPECT_EQ(course.meetingPatternJSON, std::nullopt);
}

TEST(RecordingRecordsTest, SegmentColumnsPutTheVoiceLabelAfterConfidence) {
    std::vector<std::string> names;
    for (const auto& [name, value] : TranscriptSegment("t", "x").columnValues())
        names.push_back(name);
    const std::vector<std::string> expected{
        "transcription_id", "start_ms",   "end_ms",   "start_wall_ms",    "end_wall_ms",
        "speaker",          "text",       "sequence", "confidence",       "sub_speaker_id",
        "is_final",         "id",         "user_sub", "origin_device_id", "created_at",
        "updated_at",       "deleted_at", "version",  "schema_version",   "role"};
    EXPECT_EQ(names, expected);
}

TEST(RecordingRecordsTest, AbsentNeverEqualsPresent) {
    TranscriptSegment a("t", "x");
    auto b = a;
    b.confidence = 0.0;
    EXPECT_NE(a, b);
    SpeakerAttribution c("t", "s", std::nullopt);
    auto d = c;
    d.personId = "p";
    EXPECT_NE(c, d);
    d = c;
    d.schemaVersion = 1;
    EXPECT_NE(c, d);
    KnownSpeaker e("k", "n", SQLite::Blob(1024, 0), std::nullopt);
    auto f = e;
    f.embedding[1023] = 1;
    EXPECT_NE(e, f);
    EXPECT_NE((SummaryMeetingConsent{"t", 1}), (SummaryMeetingConsent{"t", 2}));
}

TEST(StudentRecordsTest, KindsReadLenientlyAndKeepTheirText) {
    struct Case {
        std::string text;
        TermKind term;
        CourseworkKind coursework;
    };
    const Case cases[] = {
        {"", TermKind::semester, CourseworkKind::assignment},
        {"Quarter", TermKind::semester, CourseworkKind::assignment},
        {"quarter", TermKind::quarter, CourseworkKind::assignment},
        {"trimester", TermKind::trimester, CourseworkKind::assignment},
        {"reading", TermKind::semester, CourseworkKind::reading},
        {"project", TermKind::semester, CourseworkKind::project},
    };
    for (const auto& c : cases) {
        Term term("n", TermKind::semester, 0, 0);
        term.termKind = c.text;
        EXPECT_EQ(term.kind(), c.term) << c.text;
        EXPECT_EQ(term.termKind, c.text);
        Coursework work("c", "t", CourseworkKind::exam);
        work.kind = c.text;
        EXPECT_EQ(work.courseworkKind(), c.coursework) << c.text;
    }
    for (const auto kind : allTermKinds)
        EXPECT_EQ(termKindFromRawValue(rawValue(kind)), kind);
    for (const auto kind : allCourseworkKinds)
        EXPECT_EQ(courseworkKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(termKindFromRawValue("Semester"), std::nullopt);
}

TEST(StudentRecordsTest, CourseworkIsCompletedOnceAnyTimeIsSet) {
    Coursework work("c", "t", CourseworkKind::exam);
    EXPECT_FALSE(work.isCompleted());
    work.completedAtMs = 0;
    EXPECT_TRUE(work.isCompleted());
}

TEST(StudentRecordsTest, MeetingPatternDecodesOnlyCompleteObjects) {
    const std::optional<std::string> refused[] = {
        std::nullopt,
        "",
        "{}",
        "[]",
        R"({"weekdays":[3],"startMinuteOfDay":540,"endMinuteOfDay":615})",
        R"({"weekdays":{"a":3},"startMinuteOfDay":540,"endMinuteOfDay":615,"timeZoneIdentifier":"UTC"})",
        R"({"weekdays":[3],"startMinuteOfDay":"9","endMinuteOfDay":615,"timeZoneIdentifier":"UTC"})",
    };
    for (const auto& text : refused)
        EXPECT_EQ(MeetingPattern::decoded(text), std::nullopt) << text.value_or("<absent>");

    const auto a = MeetingPattern::decoded(
        R"({"weekdays":[5,3],"startMinuteOfDay":540,"endMinuteOfDay":615,"timeZoneIdentifier":"Europe/Berlin","extra":1})");
    const auto b = MeetingPattern::decoded(
        R"({"timeZoneIdentifier":"Europe/Berlin","endMinuteOfDay":615,"startMinuteOfDay":540,"weekdays":[3,5,3]})");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->location, std::nullopt);
    EXPECT_EQ(a->weekdays, (std::set<std::int64_t>{3, 5}));
}

TEST(StudentRecordsTest, MeetingPatternEncodesSortedCompactMembers) {
    MeetingPattern pattern{{5, 3}, 540, 615, std::nullopt, "UTC"};
    EXPECT_EQ(
        pattern.encodedJSON(),
        R"({"endMinuteOfDay":615,"startMinuteOfDay":540,"timeZoneIdentifier":"UTC","weekdays":[3,5]})");
    pattern.location = "Hall B";
    EXPECT_EQ(MeetingPattern::decoded(pattern.encodedJSON()), pattern);
    pattern.location = std::string("\xff");
    EXPECT_EQ(pattern.encodedJSON(), std::nullopt);
}

}  // namespace
}  // namespace TembraCore
