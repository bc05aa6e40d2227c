#include "TembraCore/Accounts/ExportAllUserDataJob.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TembraCore/Database/Migrations/Migrations.h"
#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/tests/Accounts/AccountDataTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace export_job_test {

using Testing::AccountDataStore;

constexpr std::int64_t exportInstantMs = 1'766'000'000'000;

// The golden document as of schema generation 41. The generation grows with every migration of
// the account file; every other byte is fixed, so only that number follows the current list.
std::string goldenDocument() {
    std::ifstream file(
        std::string(TEMBRA_SOURCE_DIR) + "/TembraCore/tests/Accounts/golden/account-export.json",
        std::ios::binary);
    std::stringstream stream;
    stream << file.rdbuf();
    auto text = stream.str();
    const std::string recorded = "\"schemaVersion\":41,";
    const auto at = text.find(recorded);
    if (at != std::string::npos)
        text.replace(at, recorded.size(),
                     "\"schemaVersion\":" +
                         std::to_string(migrationsByTier(DatabaseTier::account).size()) + ",");
    return text;
}

// A small account touching flags, escapes, fractions, NULL columns, accents, soft-deleted rows
// and a note link, with every id and time fixed.
void seedFixtureAccount(AccountDataStore& store) {
    auto& r = store.repositories;
    Transcription meeting;
    meeting.eventSnapshotTitle = "Design review / Q3";
    meeting.startedAtMs = 1'765'990'000'000;
    meeting.endedAtMs = 1'765'993'600'000;
    meeting.state = "completed";
    meeting.language = "fr";
    store.seed(r.transcriptions, meeting, "tr-1", 5'000);

    TranscriptSegment line("tr-1", "Bonjour à tous — \"on commence\"\n\tpoint 1/2");
    line.startMs = 0;
    line.endMs = 1'500;
    line.sequence = 0;
    line.confidence = 0.875;
    store.seed(r.segments, line, "seg-1", 5'001);
    store.seed(r.segments, TranscriptSegment("tr-1", "retracted"), "seg-2", 5'002, 5'003);

    auto person = Person::make("ana@example.com", 1);
    person.displayName = "Ana Müller";
    store.seed(r.persons, person, "p-1", 4'000);

    auto notebook = Notebook::make("Work", "sage", std::nullopt);
    notebook.isDefault = true;
    store.seed(r.notebooks, notebook, "nb-1", 3'000);
    auto note = Note::make("nb-1", "Links", "See https://example.com/a");
    note.isPinned = true;
    note.editedAtMs = 3'100;
    store.seed(r.notes, note, "n-1", 3'100);
    store.seed(r.notes, Note::make("nb-1", "Draft", "older"), "n-0", 3'050);
    store.seed(r.notes, Note::make("nb-1", "Gone", "deleted"), "n-2", 3'200, 3'300);
    store.exec(
        "INSERT INTO note_links (id, source_note_id, target_note_id, user_sub, origin_device_id, "
        "created_at, updated_at, version, schema_version, role) VALUES ('link-1', 'n-1', 'n-0', "
        "'user-sub', 'device-1', 1, 1, 1, 1, 'owner')");

    auto term = Term("Fall", TermKind::semester, 1'000, 2'000);
    store.seed(r.terms, term, "term-1", 2'000);
    Coursework essay("course-1", "Essay", CourseworkKind::assignment);
    essay.weight = 0.25;
    essay.notes = "Chapters 3/4";
    store.seed(r.coursework, essay, "cw-1", 2'100);
}

TEST(ExportAllUserDataJobTest, FixtureAccountMatchesTheGoldenDocumentByteForByte) {
    AccountDataStore store;
    seedFixtureAccount(store);
    Testing::LogCapture log;

    const auto document = ExportAllUserDataJob(store.tables()).run(exportInstantMs);

    EXPECT_EQ(document, goldenDocument());
    EXPECT_NE(log.text().find("[info] [account] export complete: 8 rows across 21 tables"),
              std::string::npos);
}

TEST(ExportAllUserDataJobTest, EmptyAccountListsEveryTableEmptyInRegistryOrder) {
    AccountDataStore store;
    Testing::LogCapture log;
    const auto tables = store.tables();

    std::string expected = "{\"exportedAtMs\":-5,\"format\":\"tembra.account-export.v1\"," +
                           std::string("\"schemaVersion\":") +
                           std::to_string(migrationsByTier(DatabaseTier::account).size()) +
                           ",\"tables\":{";
    for (std::size_t index = 0; index < tables.size(); ++index)
        expected += (index ? ",\"" : "\"") + tables[index].tableName + "\":[]";
    expected += "}}";

    EXPECT_EQ(ExportAllUserDataJob(tables).run(-5), expected) << "a negative instant as passed";
    EXPECT_NE(log.text().find("export complete: 0 rows across 21 tables"), std::string::npos);
}

TEST(ExportAllUserDataJobTest, AnyTableFailingFailsTheWholeExportWithoutALogLine) {
    AccountDataStore store;
    seedFixtureAccount(store);
    // SQLite keeps no NaN (it stores NULL), but an overflowing literal reads back as infinity.
    store.exec("UPDATE coursework SET weight = 9e999 WHERE id = 'cw-1'");
    Testing::LogCapture log;
    EXPECT_THROW(ExportAllUserDataJob(store.tables()).run(exportInstantMs), std::invalid_argument);

    store.exec("UPDATE coursework SET weight = 0.5 WHERE id = 'cw-1'");
    auto tables = store.tables();
    tables.emplace_back(
        "last", [] { return std::int64_t{0}; },
        []() -> std::vector<std::string> { throw std::runtime_error("unreadable"); });
    EXPECT_THROW(ExportAllUserDataJob(tables).run(exportInstantMs), std::runtime_error);
    EXPECT_EQ(log.text().find("export complete"), std::string::npos);
}

TEST(ExportAllUserDataJobTest, RowsThatAreNotUTF8AreWrittenAsEmptyObjects) {
    const std::vector<UserOwnedTable> tables = {
        {"odd", [] { return std::int64_t{0}; },
         [] {
             return std::vector<std::string>{"{\"a\":1}", "\xff\xfe"};
         }}};
    EXPECT_EQ(ExportAllUserDataJob(tables).run(0),
              "{\"exportedAtMs\":0,\"format\":\"tembra.account-export.v1\",\"schemaVersion\":" +
                  std::to_string(ExportAllUserDataJob::schemaVersion()) +
                  ",\"tables\":{\"odd\":[{\"a\":1},{}]}}");
}

TEST(ExportAllUserDataJobTest, QuotedEscapesByTheDocumentRules) {
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"tembra.account-export.v1", "\"tembra.account-export.v1\""},
        {"a/b", "\"a\\/b\""},
        {"Zoë \"q\" \\", "\"Zoë \\\"q\\\" \\\\\""},
        {"line\nbreak\x01", "\"line\\nbreak\\u0001\""},
        {"\xc3\x28", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportAllUserDataJob::quoted(c.text), c.literal) << c.text;
}

}  // namespace export_job_test
}  // namespace TembraCore
