#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::AccountDatabase;

class SegmentRepositoryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    // The one check of the index after every write: FTS5 compares each entry with the text of
    // its row and fails ("database disk image is malformed") on any stale or missing token.
    void expectIndexIntact() {
        EXPECT_NO_THROW(database.pool->write([](SQLite::Connection& db) {
            db.execute("INSERT INTO segment_fts(segment_fts, rank) VALUES('integrity-check', 1)");
        }));
    }

    std::string recording() { return transcriptions.insert(Transcription()).id; }

    TranscriptSegment segment(const std::string& transcriptionId, std::optional<std::string> text,
                              std::optional<std::int64_t> sequence = std::nullopt) {
        TranscriptSegment value;
        value.transcriptionId = transcriptionId;
        value.text = std::move(text);
        value.sequence = sequence;
        return value;
    }

    std::vector<std::string> foundIds(const std::string& match) {
        std::vector<std::string> ids;
        for (const auto& hit : segments.searchSegments(match))
            ids.push_back(hit.id);
        return ids;
    }

    AccountDatabase database;
    TranscriptionRepository transcriptions{database.pool, Testing::testIdentity(),
                                           std::make_shared<PermissiveLoggingPolicy>(),
                                           database.telemetry()};
    TranscriptSegmentRepository segments{database.pool, Testing::testIdentity(),
                                         std::make_shared<PermissiveLoggingPolicy>(),
                                         database.telemetry()};
};

enum class SecondWrite { upsert, batch, remote, remoteOverSoftDeleted };

struct RewriteCase {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> after;
    SecondWrite path;
};

TEST_F(SegmentRepositoryTest, EveryRewriteKeepsTheIndexInStepWithTheRow) {
    const std::vector<RewriteCase> cases = {
        {"text changed", "alpha words", "bravo words", SecondWrite::upsert},
        {"text given to a row without", std::nullopt, "bravo words", SecondWrite::upsert},
        {"text taken away", "alpha words", std::nullopt, SecondWrite::upsert},
        {"no text either time", std::nullopt, std::nullopt, SecondWrite::upsert},
        {"text changed in a batch", "alpha words", "bravo words", SecondWrite::batch},
        {"text given in a batch", std::nullopt, "bravo words", SecondWrite::batch},
        {"text changed remotely", "alpha words", "bravo words", SecondWrite::remote},
        {"text given remotely", std::nullopt, "bravo words", SecondWrite::remote},
        {"remote write over a soft-deleted row", "alpha words", "bravo words",
         SecondWrite::remoteOverSoftDeleted},
    };
    const auto owner = recording();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto stored = segments.upsert(segment(owner, testCase.before));
        expectIndexIntact();
        auto changed = stored;
        changed.text = testCase.after;
        switch (testCase.path) {
            case SecondWrite::upsert:
                segments.upsert(changed);
                break;
            case SecondWrite::batch: {
                const auto outcome = segments.upsertBatch({changed});
                ASSERT_TRUE(outcome.upsertFailures.empty());
                break;
            }
            case SecondWrite::remoteOverSoftDeleted:
                segments.softDelete(stored.id);
                expectIndexIntact();
                [[fallthrough]];
            case SecondWrite::remote:
                changed.version += 5;
                segments.applyRemote(changed, false);
                break;
        }
        expectIndexIntact();

        const auto alpha = foundIds("alpha");
        const auto bravo = foundIds("bravo");
        EXPECT_EQ(std::count(alpha.begin(), alpha.end(), stored.id), 0);
        EXPECT_EQ(std::count(bravo.begin(), bravo.end(), stored.id), testCase.after ? 1 : 0);
        EXPECT_EQ(
            database.count("SELECT COUNT(*) FROM transcript_segments WHERE id = ?", {stored.id}),
            1);
        segments.softDelete(stored.id);
        expectIndexIntact();
    }
}

TEST_F(SegmentRepositoryTest, NewRowsAreIndexedUnderTheirStoredId) {
    const auto owner = recording();
    auto fresh = segment(owner, "quarterly numbers");
    fresh.id = "no-such-row";
    const auto stored = segments.upsert(fresh);
    EXPECT_NE(stored.id, "no-such-row");
    expectIndexIntact();

    auto remote = segment(owner, "remote numbers");
    remote.id = "pulled-row";
    remote.version = 3;
    segments.applyRemote(remote, false);
    expectIndexIntact();

    auto found = foundIds("numbers");
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected{stored.id, "pulled-row"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(foundIds("nothing").empty());
}

TEST_F(SegmentRepositoryTest, SoftDeletedSegmentsLeaveReadsButKeepTheirEntry) {
    const auto owner = recording();
    const auto kept = segments.upsert(segment(owner, "shared topic", 1));
    const auto gone = segments.upsert(segment(owner, "shared topic again", 2));
    segments.softDelete(gone.id);
    segments.softDelete("no-such-id");
    expectIndexIntact();

    EXPECT_EQ(foundIds("shared"), std::vector<std::string>{kept.id});
    EXPECT_EQ(segments.searchSegmentRows("shared", std::nullopt).size(), 1u);
    EXPECT_EQ(segments.segments(owner), std::vector<TranscriptSegment>{kept});
    EXPECT_EQ(segments.voiceCounts({owner}).at(owner), 1);
}

// A trigger that fails the outbox write of any segment holding "poison": the row and its index
// entry are already written when it fires, so only a whole-row rollback keeps them consistent.
void poisonOutbox(AccountDatabase& database) {
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER poison_outbox BEFORE INSERT ON sync_queue "
            "WHEN NEW.payload_json LIKE '%poison%' "
            "BEGIN SELECT RAISE(ABORT, 'poisoned row'); END");
    });
}

TEST_F(SegmentRepositoryTest, BatchRowThatFailsIsRolledBackWholeAndReported) {
    const auto owner = recording();
    const auto existing = segments.upsert(segment(owner, "original wording"));
    poisonOutbox(database);
    const auto queuedBefore = database.count("SELECT COUNT(*) FROM sync_queue");
    Testing::LogCapture log;

    auto rewritten = existing;
    rewritten.text = "poison rewording";
    const auto outcome =
        segments.upsertBatch({segment(owner, "first line"), segment(owner, "poison line"),
                              rewritten, segment(owner, "last line")});
    expectIndexIntact();

    ASSERT_EQ(outcome.upserts.size(), 4u);
    EXPECT_TRUE(outcome.upserts[0] && outcome.upserts[3]);
    EXPECT_FALSE(outcome.upserts[1]);
    EXPECT_FALSE(outcome.upserts[2]);
    ASSERT_EQ(outcome.upsertFailures.size(), 2u);
    EXPECT_EQ(outcome.upsertFailures[0].index, 1u);
    EXPECT_EQ(outcome.upsertFailures[1].index, 2u);
    EXPECT_NE(log.text().find(
                  "transcript_segments batch upsert row failed — row skipped, batch continues"),
              std::string::npos);

    EXPECT_EQ(database.count("SELECT COUNT(*) FROM transcript_segments WHERE text LIKE '%poison%'"),
              0);
    EXPECT_EQ(segments.fetch(existing.id), existing);
    EXPECT_EQ(foundIds("original"), std::vector<std::string>{existing.id});
    EXPECT_TRUE(foundIds("poison").empty());
    EXPECT_EQ(foundIds("line").size(), 2u);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), queuedBefore + 2);
}

TEST_F(SegmentRepositoryTest, EmptyBatchWritesNothing) {
    const auto outcome = segments.upsertBatch({});
    EXPECT_TRUE(outcome.upserts.empty());
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM transcript_segments"), 0);
}

TEST_F(SegmentRepositoryTest, SearchRanksBestFirstWithMarkedSnippets) {
    const auto owner = recording();
    const auto other = recording();
    std::string longText = "budget";
    for (int word = 0; word < 40; ++word)
        longText += " filler" + std::to_string(word);
    const auto weak = segments.upsert(segment(owner, longText));
    const auto strong = segments.upsert(segment(other, "budget budget budget review"));
    segments.upsert(segment(owner, "unrelated chatter"));
    expectIndexIntact();

    const auto hits = segments.searchSegmentRows("budget", std::nullopt);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].segment, strong);
    EXPECT_EQ(hits[1].segment, weak);
    EXPECT_LT(hits[0].rank, hits[1].rank);
    EXPECT_LT(hits[1].rank, 0);
    EXPECT_EQ(hits[0].snippet,
              "\x02"
              "budget\x03 \x02"
              "budget\x03 \x02"
              "budget\x03 review");
    EXPECT_EQ(hits[1].snippet.rfind("\x02"
                                    "budget\x03 filler0",
                                    0),
              0u);
    EXPECT_TRUE(hits[1].snippet.ends_with("…"));
    EXPECT_EQ(std::count(hits[1].snippet.begin(), hits[1].snippet.end(), ' '), 23);

    const auto mine = segments.searchSegmentRows("budget", owner);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].segment.id, weak.id);
    EXPECT_EQ(foundIds("budget"), (std::vector<std::string>{strong.id, weak.id}));
}

TEST_F(SegmentRepositoryTest, SearchSkipsSegmentsOfTrashedRecordings) {
    const auto kept = recording();
    const auto trashed = recording();
    const auto live = segments.upsert(segment(kept, "roadmap"));
    segments.upsert(segment(trashed, "roadmap"));
    transcriptions.softDelete(trashed);

    const auto hits = segments.searchSegmentRows("roadmap", std::nullopt);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].segment.id, live.id);
    EXPECT_TRUE(segments.searchSegmentRows("roadmap", trashed).empty());
    EXPECT_EQ(foundIds("roadmap"), std::vector<std::string>{live.id});
}

TEST_F(SegmentRepositoryTest, LimitBoundsTheHits) {
    const auto owner = recording();
    for (int index = 0; index < 3; ++index)
        segments.upsert(segment(owner, "repeat"));
    for (const auto& [limit, expected] :
         std::vector<std::pair<std::int64_t, std::size_t>>{{-1, 0}, {0, 0}, {2, 2}, {10, 3}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(segments.searchSegmentRows("repeat", std::nullopt, limit).size(), expected);
        EXPECT_EQ(segments.searchSegments("repeat", limit).size(), expected);
    }
}

TEST_F(SegmentRepositoryTest, MalformedMatchExpressionFailsAsDatabaseError) {
    EXPECT_THROW(segments.searchSegmentRows("\"unbalanced", std::nullopt), TembraDatabaseError);
    EXPECT_THROW(segments.searchSegments("AND"), TembraDatabaseError);
}

TEST_F(SegmentRepositoryTest, SegmentsComeInTranscriptOrderWithAbsentValuesFirst) {
    const auto owner = recording();
    auto make = [&](std::optional<std::int64_t> sequence, std::optional<std::int64_t> startMs) {
        auto value = segment(owner, "line", sequence);
        value.startMs = startMs;
        return segments.upsert(value).id;
    };
    const auto second = make(1, 500);
    const auto first = make(1, std::nullopt);
    const auto last = make(2, 0);
    const auto none = make(std::nullopt, 900);
    std::vector<std::string> ids;
    for (const auto& value : segments.segments(owner))
        ids.push_back(value.id);
    EXPECT_EQ(ids, (std::vector<std::string>{none, first, second, last}));
}

TEST_F(SegmentRepositoryTest, VoiceCountsAreDistinctSpeakerAndSubSpeakerPairs) {
    const auto owner = recording();
    auto add = [&](std::optional<std::string> speaker, std::optional<std::string> subSpeaker,
                   std::optional<std::string> text) {
        auto value = segment(owner, std::move(text));
        value.speaker = std::move(speaker);
        value.subSpeakerId = std::move(subSpeaker);
        segments.upsert(value);
    };
    add("Ana", std::nullopt, "hi");
    add("Ana", std::nullopt, "again");
    add(std::nullopt, "s1", "absent speaker");
    add("", "s1", "empty speaker, same voice");
    add("Ben", std::nullopt, "   ");
    add("Cy", std::nullopt, std::nullopt);

    EXPECT_TRUE(segments.voiceCounts({}).empty());
    const auto counts = segments.voiceCounts({owner, "silent", owner});
    EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{owner, 2}, {"silent", 0}}));
}

TEST_F(SegmentRepositoryTest, EnrichmentFillsOnlyMissingSubSpeakersOfThatRecording) {
    const auto owner = recording();
    const auto other = recording();
    const auto open = segments.upsert(segment(owner, "open"));
    auto labelled = segment(owner, "labelled");
    labelled.subSpeakerId = "diar-1";
    labelled = segments.upsert(labelled);
    const auto foreign = segments.upsert(segment(other, "foreign"));
    const auto gone = segments.upsert(segment(owner, "gone"));
    segments.softDelete(gone.id);

    EXPECT_TRUE(segments.enrichSubSpeakers(owner, {}).empty());
    Testing::LogCapture log;
    const auto written = segments.enrichSubSpeakers(owner, {{open.id, "split-1"},
                                                            {open.id, "split-2"},
                                                            {labelled.id, "split-3"},
                                                            {foreign.id, "split-4"},
                                                            {gone.id, "split-5"},
                                                            {"missing", "split-6"}});
    expectIndexIntact();

    EXPECT_EQ(written, std::vector<std::string>{open.id});
    EXPECT_NE(log.text().find("transcript_segments sub-speaker enrichment rows=1 skipped=4"),
              std::string::npos);
    EXPECT_EQ(segments.fetch(open.id)->subSpeakerId, "split-1");
    EXPECT_EQ(segments.fetch(open.id)->version, open.version + 1);
    EXPECT_EQ(segments.fetch(labelled.id)->subSpeakerId, "diar-1");
    EXPECT_EQ(segments.fetch(foreign.id)->subSpeakerId, std::nullopt);
    EXPECT_TRUE(segments.enrichSubSpeakers(owner, {{open.id, "split-7"}}).empty());
}

}  // namespace
}  // namespace TembraCore
