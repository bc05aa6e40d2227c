#include "TembraCore/Transcription/TranscriptionSession.h"

#include <gtest/gtest.h>

#include <limits>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace transcription_session_test {

using namespace TembraCore;
using TranscriptionTesting::makeSegment;

TEST(TranscriptionSessionRecords, RawTextsRoundTripAndRejectOthers) {
    EXPECT_EQ(speakerFromRawValue("mic"), Speaker::mic);
    EXPECT_EQ(speakerFromRawValue("system"), Speaker::system);
    for (const char* other : {"Mic", "", "sys", "system "})
        EXPECT_EQ(speakerFromRawValue(other), std::nullopt) << other;
    for (TranscriptionState state : allTranscriptionStates)
        EXPECT_EQ(transcriptionStateFromRawValue(rawValue(state)), state);
    EXPECT_EQ(rawValue(TranscriptionState::capturedNoSummary), "captured_no_summary");
    EXPECT_EQ(transcriptionStateFromRawValue("capturedNoSummary"), std::nullopt);
}

TEST(TranscriptionSessionRecords, AnchorTurnsHostTimeIntoWallClock) {
    const SyncAnchor anchor{5'000'000'000, 1'700'000'000'000};
    EXPECT_EQ(anchor.wallMs(5'000'000'000), 1'700'000'000'000);
    EXPECT_EQ(anchor.wallMs(6'500'000'000), 1'700'000'001'500);
    EXPECT_EQ(anchor.wallMs(1'000), 1'700'000'000'000) << "before the anchor counts as none";
    EXPECT_EQ(anchor.wallMs(5'003'000'000, {125, 3}), 1'700'000'000'125);
    EXPECT_EQ(anchor.wallMs(std::numeric_limits<std::uint64_t>::max(), {4'294'967'295u, 1}),
              std::numeric_limits<std::int64_t>::max());
}

TEST(TranscriptionSessionRecords, FeedRowIsPendingOnlyForAnUnlabelledSystemRow) {
    auto system = makeSegment(Speaker::system, 100, 900, "hello");
    auto mic = makeSegment(Speaker::mic, 100, 900, "hello");
    EXPECT_TRUE(FeedRow(system, 7, true).subSpeakerPending);
    EXPECT_FALSE(FeedRow(system, 7, false).subSpeakerPending);
    EXPECT_FALSE(FeedRow(mic, 7, true).subSpeakerPending);
    EXPECT_FALSE(FeedRow(system.replacingSubSpeakerId("2"), 7, true).subSpeakerPending);
    EXPECT_FALSE(FeedRow(3, "x", Speaker::mic, std::nullopt, true, 0, 1).subSpeakerPending);
    EXPECT_FALSE(FeedRow(3, "x", Speaker::system, "1", true, 0, 1).subSpeakerPending);

    const FeedRow pending(system, 7, true);
    const FeedRow settledWithout = pending.withSubSpeaker(std::nullopt);
    EXPECT_EQ(settledWithout.subSpeakerId, std::nullopt);
    EXPECT_FALSE(settledWithout.subSpeakerPending);
    const FeedRow labelled = pending.withSubSpeaker("4");
    EXPECT_EQ(labelled.subSpeakerId, "4");
    EXPECT_FALSE(labelled.subSpeakerPending);
    EXPECT_EQ(labelled.text, "hello");
    EXPECT_EQ(labelled.startOffsetMs, 100);
    EXPECT_EQ(FeedRow(system.replacingSubSpeakerId("1"), 7, false)
                  .withSubSpeaker(std::nullopt)
                  .subSpeakerId,
              "1");
}

TEST(TranscriptionSessionRecords, RecordKeepsOffsetsAndWallTimesApart) {
    TranscribedSegment segment =
        makeSegment(Speaker::system, 1'700'000'000'000, 1'700'000'002'000, "fine thanks");
    segment.startOffsetMs = 12'000;
    segment.endOffsetMs = 14'000;
    segment.subSpeakerId = "2";
    const TranscriptSegment row = segment.record(TranscriptionId{"t-1"}, 5);
    EXPECT_EQ(row.transcriptionId, "t-1");
    EXPECT_EQ(row.startMs, 12'000);
    EXPECT_EQ(row.endMs, 14'000);
    EXPECT_EQ(row.startWallMs, 1'700'000'000'000);
    EXPECT_EQ(row.endWallMs, 1'700'000'002'000);
    EXPECT_EQ(row.speaker, "system");
    EXPECT_EQ(row.subSpeakerId, "2");
    EXPECT_EQ(row.text, "fine thanks");
    EXPECT_EQ(row.sequence, 5);
    EXPECT_EQ(row.confidence, 0.9);
    EXPECT_TRUE(row.isFinal);
    EXPECT_EQ(row.role, "owner");
    EXPECT_TRUE(row.id.empty());
    EXPECT_EQ(row.createdAt, 0);
}

TEST(TranscriptionSessionRecords, ImportedLabelsCarryTheCaseSensitivePrefix) {
    EXPECT_EQ(ImportedSubSpeaker::id(12), "import-12");
    EXPECT_TRUE(ImportedSubSpeaker::isImported(std::string("import-0")));
    EXPECT_FALSE(ImportedSubSpeaker::isImported(std::nullopt));
    EXPECT_FALSE(ImportedSubSpeaker::isImported(std::string("Import-0")));
    EXPECT_NE(ProviderEvent::progress(5), ProviderEvent::progress(6));
    EXPECT_EQ(ProviderEvent::flushed(), ProviderEvent::flushed());
}

}  // namespace transcription_session_test
