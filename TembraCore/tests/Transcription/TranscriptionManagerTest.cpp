#include <gtest/gtest.h>

#include "TembraCore/Transcription/TranscriptSearch.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Transcription/TranscriptionManagerTestSupport.h"

namespace TembraCore {
namespace transcription_manager_test {

using namespace ManagerTesting;
using Scripted = MockTranscriptionProvider::ScriptedEvent;

std::vector<std::int64_t> sequences(const std::vector<TranscriptSegment>& rows) {
    std::vector<std::int64_t> result;
    for (const auto& row : rows)
        result.push_back(row.sequence.value_or(-1));
    return result;
}

std::vector<std::string> texts(const std::vector<TranscriptSegment>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows)
        result.push_back(row.text.value_or(""));
    return result;
}

// Two channels into one stored transcript: merge order, labels at insert and late, the final
// pass, the stopped row, and search over what was written.
TEST(TranscriptionManagerSession, TwoChannelsBecomeOneLabelledTranscript) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto resolver = std::make_shared<ScriptedResolver>(
        std::vector<ScriptedResolver::Turn>{{"spk-a", 0, 5000}, {"spk-b", 5000, 9000}}, 5000);
    // Virtual time orders the channels: the microphone's first rows, then the system's, then the
    // microphone's progress mark.
    using Duration = MockTranscriptionProvider::Duration;
    auto mic = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{
            {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 2000, "good morning team"))},
            {ProviderEvent::segment(segmentAt(Speaker::mic, 4000, 4800, "let us begin"))},
            {ProviderEvent::progress(9000), 2s},
        },
        std::nullopt, Duration{}, std::nullopt, std::vector<TranscribedSegment>{}, true,
        harness.clock);
    auto system = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{
            {ProviderEvent::segment(
                 segmentAt(Speaker::system, 1500, 3000, "hello from the far side")),
             1s},
            {ProviderEvent::segment(
                segmentAt(Speaker::system, 6000, 8000, "the quarterly budget"))},
            {ProviderEvent::segment(segmentAt(Speaker::system, 9500, 11000, "any other business"))},
        },
        std::nullopt, Duration{}, std::nullopt, std::vector<TranscribedSegment>{}, true,
        harness.clock);
    harness.run([&] { return harness.manager->setSubSpeakerResolver(resolver); });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto updates = harness.run([&] { return harness.manager->subSpeakerUpdateStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic), binding(system, Speaker::system)});

    std::vector<FeedRow> fed;
    fed.push_back(ManagerHarness::next(feed));  // the mic's 1000 alone passes its own floor
    harness.clock.waitForPendingTimers(2);
    harness.clock.advance(1s);
    fed.push_back(ManagerHarness::next(feed));  // system 1500, once the system passed 6000
    harness.clock.waitForPendingTimers(1);
    harness.clock.advance(1s);
    fed.push_back(ManagerHarness::next(feed));
    fed.push_back(ManagerHarness::next(feed));
    std::sort(fed.begin(), fed.end(),
              [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    ASSERT_EQ(fed.size(), 4u);
    EXPECT_EQ(fed[0].text, "good morning team");
    EXPECT_EQ(fed[1].subSpeakerId, "spk-a");
    EXPECT_FALSE(fed[1].subSpeakerPending);
    EXPECT_FALSE(fed[2].subSpeakerPending);  // a mic row is never pending
    EXPECT_TRUE(fed[3].subSpeakerPending);   // 6000-8000: not yet covered

    // Coverage reaches the budget row: it gets its label late.
    resolver->cover(9000);
    harness.run([&] { return harness.manager->enrichSubSpeakers(9000); });
    EXPECT_EQ(ManagerHarness::next(updates),
              (SubSpeakerUpdate{3, SubSpeakerUpdate::Outcome::resolved("spk-b")}));

    harness.nowMs = 100000 + 42000;
    const auto stopped = harness.run([&] { return harness.manager->stopSession(); });
    ASSERT_EQ(stopped, id);
    EXPECT_EQ(ManagerHarness::next(updates),
              (SubSpeakerUpdate{4, SubSpeakerUpdate::Outcome::unresolved()}));

    const auto rows = harness.liveSegments(id);
    EXPECT_EQ(sequences(rows), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"good morning team", "hello from the far side",
                                                     "let us begin", "the quarterly budget",
                                                     "any other business"}));
    EXPECT_EQ(rows[1].subSpeakerId, "spk-a");
    EXPECT_EQ(rows[3].subSpeakerId, "spk-b");
    EXPECT_EQ(rows[4].subSpeakerId, std::nullopt);
    EXPECT_EQ(rows[0].speaker, "mic");
    EXPECT_EQ(rows[4].startMs, 9500);

    const auto recording = harness.row(id);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->state, "completed");
    EXPECT_EQ(recording->startedAtMs, 100000);
    EXPECT_EQ(recording->endedAtMs, 142000);
    EXPECT_EQ(recording->durationSeconds, 10);  // (11000 - 1000) / 1000 from the rows' wall times
    EXPECT_EQ(recording->captureMode, "dualStream");
    EXPECT_EQ(recording->modelId, "base.en");

    TranscriptSearch search(harness.store.segments);
    const auto hits = search.segmentHits("budg", id.rawValue);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].segment.id, rows[3].id);
    ASSERT_EQ(hits[0].snippetMatchRanges.size(), 1u);
    const auto range = hits[0].snippetMatchRanges[0];
    EXPECT_EQ(hits[0].cleanSnippet.substr(range.begin, range.end - range.begin), "budget");
    EXPECT_EQ(search.contentHits("far side").size(), 1u);

    const auto text = log.text();
    EXPECT_NE(text.find("session started id=<uuid> mode=dualStream channels=2"), std::string::npos);
    EXPECT_NE(text.find("stop stage=drain ok segments=1\n"), std::string::npos);
    EXPECT_NE(text.find("diarization coverage segments=3 labeledAtInsert=1 labeledLate=1 "
                        "settledGeneric=1 windows=3 turns=2"),
              std::string::npos);
    EXPECT_NE(text.find("session stopped id=<uuid> state=completed segments=5 duration=10s"),
              std::string::npos);
}

TEST(TranscriptionManagerSession, CancelLeavesNothingLive) {
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 2000, "first words"))},
        {ProviderEvent::progress(5000)},
    });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    ManagerHarness::next(feed);
    ASSERT_EQ(harness.liveSegments(id).size(), 1u);

    harness.run([&] { return harness.manager->cancelSession(); });

    EXPECT_TRUE(harness.liveSegments(id).empty());
    const auto recording = harness.row(id);
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->deletedAt.has_value());
    EXPECT_EQ(recording->deletedSource, std::nullopt);  // not the user's trash
    EXPECT_TRUE(harness.store.transcriptions.recordingsInProgress().empty());
    EXPECT_EQ(harness.run([&] { return harness.manager->stopSession(); }), std::nullopt);
}

TEST(TranscriptionManagerSession, CancelTombstonesAllOrNothing) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 2000, "kept words"))},
        {ProviderEvent::progress(5000)},
    });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    ManagerHarness::next(feed);
    harness.store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_tombstone BEFORE UPDATE OF deleted_at ON transcriptions "
            "WHEN NEW.deleted_at IS NOT NULL BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });

    harness.run([&] { return harness.manager->cancelSession(); });

    // The recording stayed, so its segments stayed with it.
    EXPECT_EQ(harness.liveSegments(id).size(), 1u);
    EXPECT_FALSE(harness.row(id)->deletedAt.has_value());
    const auto text = log.text();
    EXPECT_NE(text.find("cancel cleanup failed for id=<uuid>"), std::string::npos);
    EXPECT_NE(text.find("session cancelled id=<uuid> (tombstoned, no orphan)"), std::string::npos);
}

TEST(TranscriptionManagerSession, StartWhileRunningIsRefusedAndLeavesTheSessionAlone) {
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 2000, "still here"))},
        {ProviderEvent::progress(5000)},
    });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    auto second = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{});
    EXPECT_THROW(harness.start({binding(second, Speaker::mic)}, CaptureMode::micOnly),
                 TranscriptionSessionActiveError);
    EXPECT_EQ(ManagerHarness::next(feed).text, "still here");
    EXPECT_EQ(harness.run([&] { return harness.manager->stopSession(); }), id);
    EXPECT_EQ(harness.row(id)->state, "completed");
    EXPECT_EQ(harness.store.transcriptions.fetchAll().size(), 1u);
}

TEST(TranscriptionManagerSession, ProviderErrorAndDurationFromStartTime) {
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{}, std::nullopt, MockTranscriptionProvider::Duration{},
        TranscriptionProviderError::inferenceFailed);
    harness.nowMs = 10000;
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    harness.nowMs = 14999;
    harness.run([&] { return harness.manager->stopSession(); });
    const auto recording = harness.row(id);
    EXPECT_EQ(recording->state, "recoverable_error");
    EXPECT_EQ(recording->durationSeconds, 4);
}

TEST(TranscriptionManagerSession, DetachKeepsTheRowRecordingAndFinalizeClosesIt) {
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 2000, "detached words"))},
    });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    harness.run([&] { return harness.manager->detachSession(); });
    EXPECT_EQ(harness.row(id)->state, "recording");
    EXPECT_EQ(harness.liveSegments(id).size(), 1u);

    harness.nowMs = 777000;
    harness.run([&] { return harness.manager->finalizeTranscriptOnly(id); });
    EXPECT_EQ(harness.row(id)->state, "captured_no_summary");
    EXPECT_EQ(harness.row(id)->endedAtMs, 777000);
}

// Holds resolve() calls while asked to, answering no label once let go.
class HeldResolver final : public SubSpeakerResolving {
  public:
    std::atomic<bool> hold{false};
    std::atomic<int> heldCalls{0};
    Async::Channel<int> letGo;

    Async::Task<std::optional<std::string>> resolve(std::int64_t, std::int64_t) override {
        if (hold) {
            ++heldCalls;
            co_await letGo.next();
        }
        co_return std::nullopt;
    }
    Async::Task<std::optional<std::string>> resolveLatest(std::int64_t, std::int64_t) override {
        co_return std::nullopt;
    }
    Async::Task<SubSpeakerCoverageReach> coverageReach() override {
        co_return SubSpeakerCoverageReach::none();
    }
};

// A pass still waiting on the diarizer when its session ends must not hand its rows to the next
// session, where they would be settled and announced as that session's rows.
TEST(TranscriptionManagerEnrichment, PassThatOutlivesItsSessionDropsItsLeftovers) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto resolver = std::make_shared<HeldResolver>();
    auto system = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::system, 1000, 2000, "far side words"))},
        {ProviderEvent::progress(5000)},
    });
    harness.run([&] { return harness.manager->setSubSpeakerResolver(resolver); });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    harness.start({binding(system, Speaker::system)}, CaptureMode::systemOnly);
    EXPECT_TRUE(ManagerHarness::next(feed).subSpeakerPending);

    resolver->hold = true;
    auto pass = harness.spawn([&] { return harness.manager->enrichSubSpeakers(0); });
    while (resolver->heldCalls < 1)
        std::this_thread::yield();
    harness.run([&] { return harness.manager->stopSession(); });

    resolver->hold = false;
    harness.run([&] { return harness.manager->setSubSpeakerResolver(resolver); });
    auto quiet = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{});
    harness.start({binding(quiet, Speaker::system)}, CaptureMode::systemOnly);
    const auto updates = harness.run([&] { return harness.manager->subSpeakerUpdateStream(); });
    resolver->letGo.yield(1);
    pass.get();
    harness.run([&] { return harness.manager->stopSession(); });

    EXPECT_TRUE(ManagerHarness::drainAll(updates).empty());
    EXPECT_EQ(log.text().find("settledGeneric=1"), std::string::npos);
}

// A provider whose stop() never returns, not even when cancelled: the stop ends at the bound and
// the recording cannot claim to be complete.
TEST(TranscriptionManagerBounds, StopEndsWithinTheBoundWhenAProviderHangs) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto stuck = std::make_shared<StuckProvider>();
    const auto id = harness.start({binding(stuck, Speaker::mic)}, CaptureMode::micOnly);
    auto stopping = harness.spawn([&] { return harness.manager->stopSession(); });
    harness.clock.waitForPendingTimers(1);
    EXPECT_FALSE(stopping.isFinished());
    harness.clock.advance(10s);
    EXPECT_EQ(stopping.get(), id);
    EXPECT_EQ(harness.row(id)->state, "recoverable_error");
    EXPECT_NE(log.text().find("channel mic did not end within the stop bound"), std::string::npos);
    stuck->release();
}

TEST(TranscriptionManagerBounds, CancelEndsAtTheCancelDeadline) {
    ManagerHarness harness;
    auto stuck = std::make_shared<StuckProvider>();
    const auto id = harness.start({binding(stuck, Speaker::mic)}, CaptureMode::micOnly);
    auto cancelling = harness.spawn([&] { return harness.manager->cancelSession(); });
    harness.clock.waitForPendingTimers(1);
    harness.clock.advance(499ms);
    EXPECT_FALSE(cancelling.isFinished());
    harness.clock.advance(1ms);
    cancelling.get();
    EXPECT_TRUE(harness.row(id)->deletedAt.has_value());
    stuck->release();
}

// Flushes: a second caller joins the first without asking the providers again, a provider that
// never answers is given up at the bound, and teardown releases whoever still waits.
TEST(TranscriptionManagerFlush, SecondFlushJoinsAndTeardownReleasesBoth) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{}, std::nullopt, MockTranscriptionProvider::Duration{}, std::nullopt,
        std::vector<TranscribedSegment>{}, false);
    harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    auto first = harness.spawn([&] { return harness.manager->flushPending(); });
    while (harness.run([&] { return harness.manager->waitingFlushCount(); }) < 1)
        std::this_thread::yield();
    auto second = harness.spawn([&] { return harness.manager->flushPending(); });
    while (harness.run([&] { return harness.manager->waitingFlushCount(); }) < 2)
        std::this_thread::yield();
    EXPECT_FALSE(first.isFinished());

    harness.run([&] { return harness.manager->stopSession(); });
    first.get();
    second.get();
    const auto text = log.text();
    EXPECT_EQ(occurrences(text, "transcript flush requested channels=1"), 1u);
    EXPECT_EQ(occurrences(text, "transcript flush settled segments="), 2u);
}

TEST(TranscriptionManagerFlush, AnsweredFlushSettlesAndSilentOneEndsAtTheBound) {
    Testing::LogCapture log;
    ManagerHarness harness;
    auto mic = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{}, std::nullopt, MockTranscriptionProvider::Duration{}, std::nullopt,
        std::vector<TranscribedSegment>{segmentAt(Speaker::mic, 1000, 2000, "flushed words")});
    auto system = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{}, std::nullopt, MockTranscriptionProvider::Duration{}, std::nullopt,
        std::vector<TranscribedSegment>{}, false);
    harness.start({binding(mic, Speaker::mic), binding(system, Speaker::system)});
    auto flushing = harness.spawn([&] { return harness.manager->flushPending(); });
    while (harness.run([&] { return harness.manager->waitingFlushCount(); }) < 1)
        std::this_thread::yield();
    harness.clock.waitForPendingTimers(1);
    harness.clock.advance(10s);
    flushing.get();
    EXPECT_NE(log.text().find("transcript flush: channel system did not answer within the bound"),
              std::string::npos);
    harness.run([&] { return harness.manager->stopSession(); });
}

// The stop drain writes in chunks of 50; rows past the drain deadline still land, in one last
// batch, and the recording is complete.
struct DrainCase {
    const char* name;
    bool deadlinePassesInSecondBatch;
    const char* drainLine;
};

class TranscriptionManagerDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(TranscriptionManagerDrain, WritesEveryRowInChunks) {
    Testing::LogCapture log;
    ManagerHarness harness;
    std::vector<Scripted> script;
    // One start time for all: the merger holds them until the drain.
    for (int i = 0; i < 120; ++i)
        script.push_back({ProviderEvent::segment(
            segmentAt(Speaker::mic, 1000, 2000 + i, "row " + std::to_string(i)))});
    auto mic = std::make_shared<MockTranscriptionProvider>(script);
    if (GetParam().deadlinePassesInSecondBatch) {
        harness.segments.duringBatch = [&](std::size_t index) {
            if (index == 1)
                harness.clock.advance(3s);
        };
    }
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    harness.run([&] { return harness.manager->stopSession(); });

    EXPECT_EQ(harness.segments.batchSizes(), (std::vector<std::size_t>{50, 50, 20}));
    const auto rows = harness.liveSegments(id);
    ASSERT_EQ(rows.size(), 120u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].sequence, static_cast<std::int64_t>(i));
    EXPECT_EQ(harness.row(id)->state, "completed");
    EXPECT_NE(log.text().find(GetParam().drainLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptionManagerDrain,
                         ::testing::Values(DrainCase{"inTime", false,
                                                     "stop stage=drain ok segments=120\n"},
                                           DrainCase{"deadlinePassed", true,
                                                     "stop stage=drain ok segments=120 late=20"}),
                         [](const auto& info) { return std::string(info.param.name); });

void installRefusal(ManagerHarness& harness) {
    harness.store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_rows BEFORE INSERT ON transcript_segments "
            "WHEN NEW.text LIKE 'refused%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
}

void dropRefusal(ManagerHarness& harness) {
    harness.store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TRIGGER refuse_rows"); });
}

// Refused rows keep their numbers and are retried with each later batch: three failures in a
// row say "failing" once, the first accepted row says "recovered", and every row is fed once.
TEST(TranscriptionManagerPersistence, RefusedRowsAreRetriedAndHealthLatches) {
    ManagerHarness harness;
    installRefusal(harness);
    auto mic = std::make_shared<MockTranscriptionProvider>(
        std::vector<Scripted>{
            {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 1500, "refused one"))},
            {ProviderEvent::progress(1600)},
            {ProviderEvent::segment(segmentAt(Speaker::mic, 2000, 2500, "refused two")), 1s},
            {ProviderEvent::progress(2600)},
            {ProviderEvent::segment(segmentAt(Speaker::mic, 3000, 3500, "accepted three")), 1s},
            {ProviderEvent::progress(3600)},
        },
        std::nullopt, MockTranscriptionProvider::Duration{}, std::nullopt,
        std::vector<TranscribedSegment>{}, true, harness.clock);
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto health = harness.run([&] { return harness.manager->persistHealthStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);

    harness.clock.waitForPendingTimers(1);
    harness.clock.advance(1s);  // batch [one, two]: failures two and three
    EXPECT_EQ(ManagerHarness::next(health), TranscriptPersistHealth::failing);
    dropRefusal(harness);
    harness.clock.waitForPendingTimers(1);
    harness.clock.advance(1s);  // batch [one, two, three]: all land
    EXPECT_EQ(ManagerHarness::next(health), TranscriptPersistHealth::recovered);

    harness.run([&] { return harness.manager->stopSession(); });
    std::vector<std::int64_t> fedSequences;
    for (const auto& row : ManagerHarness::drainAll(feed))
        fedSequences.push_back(row.sequence);
    std::sort(fedSequences.begin(), fedSequences.end());
    EXPECT_EQ(fedSequences, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_TRUE(ManagerHarness::drainAll(health).empty());
    EXPECT_EQ(sequences(harness.liveSegments(id)), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(harness.row(id)->state, "completed");
}

struct RefusalCase {
    const char* name;
    bool dropBeforeStop;
    const char* state;
    std::size_t rows;
    const char* drainLine;
};

class TranscriptionManagerRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TranscriptionManagerRefusal, StateTellsWhetherRowsAreMissingAtTheEnd) {
    Testing::LogCapture log;
    ManagerHarness harness;
    installRefusal(harness);
    auto mic = std::make_shared<MockTranscriptionProvider>(std::vector<Scripted>{
        {ProviderEvent::segment(segmentAt(Speaker::mic, 1000, 1500, "refused early"))},
        {ProviderEvent::progress(1600)},
        {ProviderEvent::segment(segmentAt(Speaker::mic, 2000, 2500, "plain words"))},
        {ProviderEvent::progress(2600)},
    });
    const auto feed = harness.run([&] { return harness.manager->feedStream(); });
    const auto id = harness.start({binding(mic, Speaker::mic)}, CaptureMode::micOnly);
    EXPECT_EQ(ManagerHarness::next(feed).text, "plain words");
    if (GetParam().dropBeforeStop)
        dropRefusal(harness);
    harness.run([&] { return harness.manager->stopSession(); });

    EXPECT_EQ(harness.row(id)->state, GetParam().state);
    EXPECT_EQ(harness.liveSegments(id).size(), GetParam().rows);
    EXPECT_EQ(ManagerHarness::drainAll(feed).size(), GetParam().rows - 1);
    const auto text = log.text();
    EXPECT_NE(text.find(GetParam().drainLine), std::string::npos);
    EXPECT_EQ(occurrences(text, "segment persist failed seq=0"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptionManagerRefusal,
    ::testing::Values(
        RefusalCase{"landsAtTheDrain", true, "completed", 2, "stop stage=drain ok segments=1"},
        RefusalCase{"stillMissing", false, "recoverable_error", 1,
                    "stop stage=drain failed segments=0 late=1 reason=persistFailed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace transcription_manager_test
}  // namespace TembraCore
