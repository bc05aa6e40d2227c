#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TembraDesignSystem/LiveRecording/LiveSpeakerRoster.h"

namespace TembraDesignSystem::live_speaker_roster_test {

using TembraCore::FeedRow;
using TembraCore::Speaker;

struct Rows {
    std::vector<FeedRow> rows;
    std::int64_t clock = 0;  // ms

    Rows& add(Speaker speaker, std::optional<std::string> sub, std::int64_t spanMs = 1000,
              bool pending = false) {
        rows.emplace_back(static_cast<std::int64_t>(rows.size()), "words", speaker, std::move(sub),
                          false, clock, clock + spanMs);
        // Set directly: a late diarization result may still be pending for a labelled row.
        rows.back().subSpeakerPending = pending;
        clock += spanMs;
        return *this;
    }
};

std::vector<std::string> ids(const SpeakerRosterFold& fold) {
    std::vector<std::string> out;
    for (const auto& row : fold.rows) {
        out.push_back(row.id());
    }
    return out;
}

TEST(LiveSpeakerRoster, ChannelsAndTheAnonymousFarSide) {
    EXPECT_EQ(LiveSpeakerRoster::fold({}, {}, {}, {}, false), SpeakerRosterFold{});

    Rows mic;
    mic.add(Speaker::mic, std::nullopt).add(Speaker::mic, std::nullopt);
    InterimLine speaking;
    speaking.speaker = Speaker::mic;
    auto fold = LiveSpeakerRoster::fold(mic.rows, {speaking}, {}, {}, false);
    ASSERT_EQ(ids(fold), std::vector<std::string>{"mic|"});
    EXPECT_EQ(fold.rows[0].subSpeakerOrdinal, std::nullopt);
    EXPECT_TRUE(fold.rows[0].isSpeaking);
    EXPECT_FALSE(LiveSpeakerRoster::fold(mic.rows, {}, {}, {}, false).rows[0].isSpeaking);

    Rows far;
    far.add(Speaker::system, std::nullopt).add(Speaker::mic, std::nullopt);
    EXPECT_EQ(ids(LiveSpeakerRoster::fold(far.rows, {}, {}, {}, false)),
              (std::vector<std::string>{"mic|", "system|"}));
    // The first diarized far-side row, still pending, already removes the anonymous row.
    far.add(Speaker::system, "spk_a", 1000, true);
    fold = LiveSpeakerRoster::fold(far.rows, {}, {}, {}, false);
    EXPECT_EQ(ids(fold), std::vector<std::string>{"mic|"});
    EXPECT_EQ(fold.suppressedClusterCount, 0);
}

TEST(LiveSpeakerRoster, BriefClustersAreHeldBackUntilEightRowsOrFortyFiveSeconds) {
    struct Case {
        int rows;
        std::int64_t totalMs;
        bool substantial;
    };
    for (const auto& c :
         std::vector<Case>{{7, 44'999, false}, {8, 44'999, true}, {7, 45'000, true}}) {
        Rows r;
        r.add(Speaker::system, "spk_big", 60'000);
        for (int i = 0; i < c.rows; ++i) {
            const std::int64_t span = c.totalMs / c.rows + (i == 0 ? c.totalMs % c.rows : 0);
            r.add(Speaker::system, "spk_x", span);
        }
        const auto hidden = LiveSpeakerRoster::fold(r.rows, {}, {}, {}, false);
        const auto shown = LiveSpeakerRoster::fold(r.rows, {}, {}, {}, true);
        EXPECT_EQ(hidden.suppressedClusterCount, c.substantial ? 0 : 1)
            << c.rows << " " << c.totalMs;
        EXPECT_EQ(shown.suppressedClusterCount, hidden.suppressedClusterCount);
        EXPECT_EQ(hidden.rows.size(), c.substantial ? 2u : 1u);
        EXPECT_EQ(ids(shown), (std::vector<std::string>{"system|spk_big", "system|spk_x"}));
        EXPECT_EQ(shown.unassignedCount(), 2);
    }
}

TEST(LiveSpeakerRoster, PeopleMergeClustersPerLegAndOrderByRankThenEvidence) {
    Rows r;
    r.add(Speaker::system, "spk_a", 100)
        .add(Speaker::system, "spk_b", 50'000)
        .add(Speaker::system, "spk_c", 60'000)
        .add(Speaker::system, "spk_d", 46'000)
        .add(Speaker::mic, "spk_m", 50'000)
        .add(Speaker::mic, std::nullopt)
        .add(Speaker::system, "spk_e", 100, true);
    const std::map<std::string, std::string> people{
        {"spk_a", "p-ana"}, {"spk_c", "p-ana"}, {"spk_m", "p-ana"}};
    const std::map<std::string, std::string> labels{
        {"spk_c", "Ana Lima"}, {"spk_b", "Not shown"}, {"spk_m", "Ana (mic)"}};
    InterimLine line;
    line.speaker = Speaker::system;
    line.subSpeakerId = "spk_c";
    const auto fold = LiveSpeakerRoster::fold(r.rows, {line}, labels, people, false);
    EXPECT_EQ(ids(fold),
              (std::vector<std::string>{"mic|", "system|person:p-ana", "mic|person:p-ana",
                                        "system|spk_b", "system|spk_d"}));
    const auto& ana = fold.rows[1];
    EXPECT_EQ(ana.subSpeakerIds, (std::vector<std::string>{"spk_a", "spk_c"}));
    EXPECT_EQ(ana.subSpeakerId, "spk_a");
    EXPECT_EQ(ana.subSpeakerOrdinal, 1);
    EXPECT_EQ(ana.assignedLabel, "Ana Lima");
    EXPECT_TRUE(ana.isSpeaking);
    EXPECT_FALSE(fold.rows[2].isSpeaking);
    // A label without a person is never shown.
    EXPECT_EQ(fold.rows[3].assignedLabel, std::nullopt);
    EXPECT_EQ(fold.rows[3].subSpeakerOrdinal, 2);
    EXPECT_EQ(fold.unassignedCount(), 2);
    EXPECT_TRUE(fold.hasSeveralSpeakers());
}

TEST(LiveSpeakerRoster, EqualEvidenceKeepsFirstAppearance) {
    Rows r;
    r.add(Speaker::system, "spk_z", 45'000).add(Speaker::system, "spk_y", 45'000);
    EXPECT_EQ(ids(LiveSpeakerRoster::fold(r.rows, {}, {}, {}, false)),
              (std::vector<std::string>{"system|spk_z", "system|spk_y"}));
}

}  // namespace TembraDesignSystem::live_speaker_roster_test
