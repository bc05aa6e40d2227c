#include <gtest/gtest.h>

#include "TembraCore/Sync/SyncPullSignal.h"

namespace TembraCore {
namespace sync_pull_signal_test {

using Kind = SyncPullSignal::Kind;

TEST(SyncPullSummaryTest, OutcomesAreFiledByTableAndMeeting) {
    SyncPullSummary summary;
    summary.record(SyncApplyOutcome{"summaries", false, "m1"}, true);
    summary.record(SyncApplyOutcome{"summaries", false, "m1"}, true);
    summary.record(SyncApplyOutcome{"summaries", true, "m2"}, true);
    summary.record(SyncApplyOutcome{"speaker_attributions", false, "m3"}, true);
    summary.record(SyncApplyOutcome{"speaker_attributions", true, "m4"}, true);
    summary.record(SyncApplyOutcome{"transcriptions", true, "m5"}, true);
    summary.record(SyncApplyOutcome{"transcriptions", false, "m6"}, false);
    summary.record(std::nullopt, true);
    summary.record(std::nullopt, false);
    summary.recordDeferred("transcript_segments");
    summary.recordDeferred("transcript_segments");

    EXPECT_EQ(summary.ingested, 7);
    EXPECT_EQ(summary.appliedCounts,
              (std::map<std::string, std::int64_t>{
                  {"summaries", 3}, {"speaker_attributions", 2}, {"transcriptions", 2}}));
    EXPECT_EQ(summary.summaryTranscriptionIds, (std::set<std::string>{"m1"}));
    EXPECT_EQ(summary.speakerAttributionTranscriptionIds, (std::set<std::string>{"m3"}));
    EXPECT_EQ(summary.tombstonedTranscriptionIds, (std::set<std::string>{"m5"}));
    EXPECT_EQ(summary.liveTranscriptionIds, (std::set<std::string>{"m6"}));
    EXPECT_EQ(summary.deferredCounts,
              (std::map<std::string, std::int64_t>{{"transcript_segments", 2}}));

    summary.addTouchedTables({"summaries", "persons"});
    EXPECT_EQ(summary.appliedCounts.at("summaries"), 3);
    EXPECT_EQ(summary.appliedCounts.at("persons"), 0);
}

TEST(SyncPullSignalMapperTest, SignalsComeInTheirFixedOrder) {
    EXPECT_TRUE(SyncPullSignalMapper::signals(SyncPullSummary{}).empty());

    SyncPullSummary summary;
    summary.addTouchedTables({"person_participations"});
    summary.record(SyncApplyOutcome{"event_reminder_lead_times", false, std::nullopt}, true);
    summary.record(SyncApplyOutcome{"note_attachments", false, std::nullopt}, true);
    summary.record(SyncApplyOutcome{"transcriptions", true, "z"}, true);
    summary.record(SyncApplyOutcome{"transcriptions", false, "x"}, true);
    summary.record(SyncApplyOutcome{"transcriptions", false, "y"}, true);
    summary.record(SyncApplyOutcome{"speaker_attributions", false, "s"}, true);
    summary.record(SyncApplyOutcome{"summaries", false, "b"}, true);
    summary.record(SyncApplyOutcome{"summaries", false, "a"}, true);
    summary.record(SyncApplyOutcome{"action_items", false, std::nullopt}, true);
    summary.record(SyncApplyOutcome{"transcript_segments", false, std::nullopt}, true);

    const std::vector<SyncPullSignal> expected = {
        {Kind::personsChanged, ""},    {Kind::actionItemsChanged, ""},
        {Kind::meetingsChanged, ""},   {Kind::summaryGenerated, "a"},
        {Kind::summaryGenerated, "b"}, {Kind::speakerAttributionsChanged, "s"},
        {Kind::meetingDeleted, "z"},   {Kind::notesChanged, ""},
        {Kind::reminderReconcile, ""},
    };
    EXPECT_EQ(SyncPullSignalMapper::signals(summary), expected);
    EXPECT_EQ(rawValue(Kind::speakerAttributionsChanged), "speakerAttributionsChanged");
}

TEST(SyncPullSignalMapperTest, TablesWithoutSignalsStayQuiet) {
    SyncPullSummary summary;
    summary.record(SyncApplyOutcome{"summaries", true, "m"}, true);
    summary.record(SyncApplyOutcome{"transcript_segments", false, std::nullopt}, true);
    summary.record(SyncApplyOutcome{"terms", false, std::nullopt}, true);
    EXPECT_TRUE(SyncPullSignalMapper::signals(summary).empty());
}

}  // namespace sync_pull_signal_test
}  // namespace TembraCore
