#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Line = TranscriptImportDraft::Line;
using Testing::AccountDatabase;

constexpr std::int64_t started = 1'700'000'000'000;
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

TranscriptImportWrite threeLineImport(std::string fingerprint = "fp-1") {
    return TranscriptImportWrite{
        "Design review",
        started,
        std::nullopt,
        ImportSource::vtt,
        std::move(fingerprint),
        {Line{1, 0, 1000, "alpha opening"}, Line{2, 1500, 4000, "bravo middle"},
         Line{std::nullopt, 5000, std::nullopt, "charlie closing"}}};
}

class TranscriptImportTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    Transcription import(TranscriptImportWrite write) {
        return Async::blockOn(
            [&] { return transcriptions.writeImportAsync(std::move(write), segments); });
    }

    std::optional<Transcription> lookup(const std::string& fingerprint) {
        return Async::blockOn(
            [&] { return transcriptions.importedTranscriptionAsync(fingerprint); });
    }

    // FTS5 compares every entry with its row's text and fails on a stale or missing token.
    void expectIndexIntact() {
        EXPECT_NO_THROW(database.pool->write([](SQLite::Connection& db) {
            db.execute("INSERT INTO segment_fts(segment_fts, rank) VALUES('integrity-check', 1)");
        }));
    }

    void expectNothingStored() {
        for (const auto* table :
             {"transcriptions", "transcript_segments", "segment_fts_docsize", "sync_queue"})
            EXPECT_EQ(database.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
        expectIndexIntact();
    }

    AccountDatabase database;
    TranscriptionRepository transcriptions{database.pool, Testing::testIdentity(),
                                           std::make_shared<PermissiveLoggingPolicy>(),
                                           database.telemetry()};
    TranscriptSegmentRepository segments{database.pool, Testing::testIdentity(),
                                         std::make_shared<PermissiveLoggingPolicy>(),
                                         database.telemetry()};
};

TEST_F(TranscriptImportTest, WritesTheFinishedRecordingWithOneIndexedSegmentPerLine) {
    const auto stored = import(threeLineImport());

    ASSERT_FALSE(stored.id.empty());
    EXPECT_EQ(stored.version, 1);
    EXPECT_EQ(stored.userSub, "user-sub");
    EXPECT_EQ(stored.originDeviceId, "device-1");
    EXPECT_EQ(transcriptions.fetch(stored.id), stored);
    EXPECT_EQ(stored.state, "completed");
    EXPECT_EQ(stored.origin, "imported");
    EXPECT_EQ(stored.importSource, "vtt");
    EXPECT_EQ(stored.importFingerprint, "fp-1");
    EXPECT_EQ(stored.eventSnapshotTitle, "Design review");
    EXPECT_EQ(stored.eventSnapshotStartMs, started);
    EXPECT_EQ(stored.startedAtMs, started);
    EXPECT_EQ(stored.endedAtMs, std::nullopt);
    EXPECT_EQ(stored.captureMode, std::nullopt);
    EXPECT_EQ(stored.modelId, std::nullopt);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM transcriptions WHERE duration_seconds IS NULL"),
              1);

    const auto rows = segments.segments(stored.id);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::optional<std::string>> subSpeakers{"import-1", "import-2", std::nullopt};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].transcriptionId, stored.id);
        EXPECT_EQ(rows[i].sequence, static_cast<std::int64_t>(i));
        EXPECT_EQ(rows[i].speaker, "system");
        EXPECT_EQ(rows[i].subSpeakerId, subSpeakers[i]);
        EXPECT_TRUE(rows[i].isFinal);
        EXPECT_EQ(rows[i].confidence, std::nullopt);
        EXPECT_EQ(rows[i].version, 1);
    }
    EXPECT_EQ(rows[1].startMs, 1500);
    EXPECT_EQ(rows[1].endMs, 4000);
    EXPECT_EQ(rows[1].startWallMs, started + 1500);
    EXPECT_EQ(rows[1].endWallMs, started + 4000);
    EXPECT_EQ(rows[2].endMs, std::nullopt);
    EXPECT_EQ(rows[2].endWallMs, std::nullopt);
    EXPECT_EQ(rows[2].startWallMs, started + 5000);

    expectIndexIntact();
    const auto hits = segments.searchSegments("bravo");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, rows[1].id);

    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'insert' AND "
                             "table_name = 'transcriptions' AND row_id = ?",
                             {stored.id}),
              1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'insert' AND "
                             "table_name = 'transcript_segments' AND row_id IN "
                             "(SELECT id FROM transcript_segments)"),
              3);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 4);
}

TEST_F(TranscriptImportTest, KeepsTheDurationWhenGivenAndWritesOnlyTheRecordingWithoutLines) {
    auto write = threeLineImport();
    write.durationSeconds = 3600;
    write.source = ImportSource::paste;
    write.lines.clear();
    const auto stored = import(write);
    EXPECT_EQ(stored.durationSeconds, 3600);
    EXPECT_EQ(stored.importSource, "paste");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM transcript_segments"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 1);
}

TEST_F(TranscriptImportTest, FingerprintFindsTheLiveImportUntilItIsSoftDeleted) {
    EXPECT_EQ(lookup("fp-1"), std::nullopt);
    const auto first = import(threeLineImport("fp-1"));
    import(threeLineImport("fp-other"));

    EXPECT_EQ(lookup("fp-1"), first);
    transcriptions.softDelete(first.id);
    EXPECT_EQ(lookup("fp-1"), std::nullopt);

    // Content whose earlier import was deleted can be imported again, and is then found.
    const auto again = import(threeLineImport("fp-1"));
    EXPECT_NE(again.id, first.id);
    EXPECT_EQ(lookup("fp-1"), again);
}

TEST_F(TranscriptImportTest, FailureAtTheLastOutboxRowLeavesNothing) {
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_last_segment BEFORE INSERT ON sync_queue WHEN NEW.row_id IN "
            "(SELECT id FROM transcript_segments WHERE sequence = 2) BEGIN SELECT "
            "RAISE(ABORT, 'outbox refused'); END");
    });

    try {
        import(threeLineImport());
        ADD_FAILURE() << "the refused outbox row did not fail the import";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::constraintViolation);
    }

    expectNothingStored();
    EXPECT_EQ(lookup("fp-1"), std::nullopt);
}

struct InvalidTextCase {
    const char* name;
    void (*spoil)(TranscriptImportWrite&);
};

TEST_F(TranscriptImportTest, TextThatIsNotUTF8IsRefusedBeforeAnythingIsWritten) {
    const std::vector<InvalidTextCase> cases{
        {"lone continuation byte in the title",
         [](TranscriptImportWrite& w) { w.title = "Review \x80"; }},
        {"truncated sequence in the fingerprint",
         [](TranscriptImportWrite& w) { w.fingerprint = "fp\xE2\x82"; }},
        {"overlong slash in the last line",
         [](TranscriptImportWrite& w) { w.lines.back().text = "path \xC0\xAF"; }},
        {"encoded surrogate in a line",
         [](TranscriptImportWrite& w) { w.lines[1].text = "\xED\xA0\x80"; }},
        {"code point past U+10FFFF in a line",
         [](TranscriptImportWrite& w) { w.lines[0].text = "\xF4\x90\x80\x80"; }},
        {"Latin-1 byte from a mis-decoded file",
         [](TranscriptImportWrite& w) { w.lines[0].text = "caf\xE9"; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto write = threeLineImport();
        testCase.spoil(write);
        try {
            import(write);
            ADD_FAILURE() << "accepted";
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
        }
        expectNothingStored();
    }
}

TEST(TranscriptImportUTF8Test, AcceptsWellFormedTextOfEveryLength) {
    for (const std::string text : {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80",
                                   "\xF4\x8F\xBF\xBF", "\xEE\x80\x80"})
        EXPECT_TRUE(isValidUTF8(text)) << text;
}

struct WallTimeCase {
    const char* name;
    std::int64_t startedAtMs;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::int64_t> startWallMs;
    std::optional<std::int64_t> endWallMs;
};

TEST(TranscriptImportSegmentTest, WallTimesAreStartPlusOffsetAndAbsentWhenTheSumOverflows) {
    const std::vector<WallTimeCase> cases{
        {"ordinary offsets", started, 1500, 4000, started + 1500, started + 4000},
        {"no offsets", started, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"sum exactly at the top", int64Max - 10, 10, 11, int64Max, std::nullopt},
        {"offset past the top", started, int64Max, int64Max, std::nullopt, std::nullopt},
        {"negative offset past the bottom", -5, int64Min, -1, std::nullopt, -6},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Transcription recording;
        recording.id = "rec-1";
        recording.startedAtMs = testCase.startedAtMs;
        const auto segment = importedSegment(
            recording, Line{std::nullopt, testCase.startMs, testCase.endMs, "x"}, 7);
        EXPECT_EQ(segment.startMs, testCase.startMs);
        EXPECT_EQ(segment.endMs, testCase.endMs);
        EXPECT_EQ(segment.startWallMs, testCase.startWallMs);
        EXPECT_EQ(segment.endWallMs, testCase.endWallMs);
        EXPECT_EQ(segment.sequence, 7);
        EXPECT_EQ(segment.transcriptionId, "rec-1");
    }
}

TEST_F(TranscriptImportTest, LineWhoseWallTimeWouldOverflowIsStoredWithoutOne) {
    auto write = threeLineImport();
    write.lines = {Line{1, int64Max, std::nullopt, "far away"}};
    const auto stored = import(write);
    const auto rows = segments.segments(stored.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].startMs, int64Max);
    EXPECT_EQ(rows[0].startWallMs, std::nullopt);
    expectIndexIntact();
}

}  // namespace
}  // namespace TembraCore
