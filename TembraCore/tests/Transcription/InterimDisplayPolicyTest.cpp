#include "TembraCore/Transcription/InterimDisplayPolicy.h"

#include <gtest/gtest.h>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace interim_display_policy_test {

using namespace TembraCore;
using TranscriptionTesting::makeWord;

TEST(InterimDisplayPolicy, PushHoldOrClear) {
    const std::vector<TranscriptWord> stable = {makeWord("we", 4.0, 4.3)};
    const std::vector<TranscriptWord> quiet = {makeWord("hm", 5.0, 5.2, 0, false, -62.0)};
    const std::vector<TranscriptWord> behind = {makeWord("old", 3.0, 3.4)};
    const std::vector<TranscriptWord> fresh = {makeWord("old", 3.0, 3.4),
                                               makeWord("new", 4.6, 4.9)};

    EXPECT_EQ(InterimDisplayPolicy::decide(stable, quiet, std::nullopt, 4.0),
              InterimDisplayDecision::push({stable, {}}));
    EXPECT_EQ(InterimDisplayPolicy::decide({}, fresh, std::nullopt, 4.0),
              InterimDisplayDecision::push({{}, {fresh[1]}}));
    EXPECT_EQ(InterimDisplayPolicy::decide({}, behind, 4.0, 4.0), InterimDisplayDecision::clear());
    EXPECT_EQ(InterimDisplayPolicy::decide({}, behind, 4.2, 4.0), InterimDisplayDecision::hold());
    EXPECT_EQ(InterimDisplayPolicy::decide({}, behind, std::nullopt, 4.0),
              InterimDisplayDecision::hold());
    EXPECT_EQ(InterimDisplayPolicy::decide({}, {}, std::nullopt, 4.0),
              InterimDisplayDecision::hold());
    EXPECT_TRUE(InterimDisplayPolicy::isAtOrAfterBoundary(makeWord("x", 3.5, 3.6), 4.0));
    EXPECT_FALSE(InterimDisplayPolicy::isAtOrAfterBoundary(makeWord("x", 3.49, 3.6), 4.0));
}

TEST(InterimDisplayPolicy, HypothesisTextAndEdges) {
    const InterimHypothesis stableOnly{{makeWord("so", 1, 2), makeWord("far", 2, 3)}, {}};
    EXPECT_EQ(stableOnly.text(), "so far");
    EXPECT_EQ(stableOnly.volatileText(), "");
    EXPECT_EQ(InterimHypothesis::empty().text(), "");
    EXPECT_TRUE(InterimHypothesis::empty().isEmpty());
    EXPECT_EQ(InterimHypothesis::empty().edgeSeconds(), std::nullopt);
    EXPECT_EQ(InterimHypothesis::empty().startSeconds(), std::nullopt);

    const InterimHypothesis both{{makeWord("long", 1, 9)}, {makeWord("short", 4, 5)}};
    EXPECT_EQ(both.text(), "long short");
    EXPECT_EQ(both.edgeSeconds(), 5.0) << "the last volatile word, though a stable one ends later";
    EXPECT_EQ(both.startSeconds(), 1.0);
    const InterimHypothesis volatileOnly{{}, {makeWord("maybe", 6, 7)}};
    EXPECT_EQ(volatileOnly.text(), "maybe");
    EXPECT_EQ(volatileOnly.startSeconds(), 6.0);
}

TEST(InterimDisplayPolicy, HoldEvidenceCountsWhatWasHeard) {
    EXPECT_EQ(HoldEvidence::from({}, 3.0), HoldEvidence{});
    const auto evidence =
        HoldEvidence::from({makeWord("a", 2.0, 2.4, 0, false, -70.0), makeWord("b", 2.6, 3.1),
                            makeWord("c", 3.2, 3.8, 0, false, -50.0)},
                           3.0);
    EXPECT_EQ(evidence, (HoldEvidence{3, 1, 1, 2.0, 3.8, -50.0}));
}

}  // namespace interim_display_policy_test
