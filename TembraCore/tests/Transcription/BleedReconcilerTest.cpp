#include "TembraCore/Transcription/BleedReconciler.h"

#include <gtest/gtest.h>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace bleed_reconciler_test {

using namespace TembraCore;
using TranscriptionTesting::makeSegment;

const std::string fiveWords = "please send the quarterly report";

// `count` distinct words, w<from>…
std::string numberedWords(int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i)
        text += (text.empty() ? "w" : " w") + std::to_string(i);
    return text;
}

BleedReconciler streaming() {
    return BleedReconciler(BleedReconcilerConfig(BleedReconcilerConfig::streamingSkewMs));
}

TEST(BleedReconcilerConfig, SkewDerivesRetentionAndSpan) {
    const BleedReconcilerConfig streamingConfig(BleedReconcilerConfig::streamingSkewMs);
    EXPECT_EQ(streamingConfig.systemRetentionMs, 5200);
    EXPECT_EQ(streamingConfig.maxPlausibleSegmentSpanMs, 5200);
    EXPECT_EQ(BleedReconcilerConfig(BleedReconcilerConfig::windowedSkewMs).systemRetentionMs,
              36200);
    EXPECT_EQ(streamingConfig.leadMs, 250);
    EXPECT_EQ(streamingConfig.lagMs, 1200);
    EXPECT_TRUE(BleedReconciliationDefault::isEnabled(std::nullopt));
    EXPECT_FALSE(BleedReconciliationDefault::isEnabled(false));
}

TEST(BleedTextSimilarity, TokensAndMeasures) {
    using namespace BleedTextSimilarity;
    EXPECT_EQ(
        tokens("Gonna meet at 3:30 & go!"),
        (std::vector<std::string>{"going", "to", "meet", "at", "three", "thirty", "and", "go"}));
    EXPECT_EQ(tokens("3 & 4"), tokens("three and four"));
    EXPECT_EQ(tokens("25 100"), (std::vector<std::string>{"25", "100"}));
    EXPECT_EQ(tokens("Cafe\u0301 CAFÉ"), (std::vector<std::string>{"café", "café"}));
    EXPECT_TRUE(contentTokens("yeah so um okay right like").empty());
    EXPECT_EQ(score({}, {}), 0);
    EXPECT_DOUBLE_EQ(jaccard({"a", "b", "b"}, {"b", "c"}), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(orderedCoverage({"a", "b", "c", "d"}, {"b", "x", "d"}), 0.5);
    EXPECT_DOUBLE_EQ(editSimilarity({"a", "b", "c"}, {"a", "x", "c", "d"}), 0.5);
    EXPECT_EQ(matchedReferenceSpan({"a", "b"}, {"a", "x", "x", "b", "y"}), 4);
    EXPECT_EQ(matchedReferenceSpan({"q"}, {"a"}), 0);
}

TEST(BleedReconciler, EmptyAndSystemOnlyBatches) {
    auto reconciler = streaming();
    reconciler.reconcile({makeSegment(Speaker::system, 1000, 2000, "one")});
    const std::vector<TranscribedSegment> batch = {makeSegment(Speaker::system, 2000, 3000, "two"),
                                                   makeSegment(Speaker::system, 1500, 2500, "mid")};
    EXPECT_EQ(reconciler.reconcile(batch), batch) << "system rows pass unchanged";
    EXPECT_EQ(reconciler.systemBuffer().size(), 3u);
    EXPECT_EQ(reconciler.systemBuffer()[1].text, "mid") << "kept in merge order";
    EXPECT_TRUE(reconciler.reconcile({}).empty());
    EXPECT_EQ(reconciler.systemBuffer().size(), 3u);
    EXPECT_TRUE(reconciler.lastDropped().empty());
}

TEST(BleedReconciler, WindowEdgesDecideWhichSystemRowsAreCompared) {
    struct Case {
        std::int64_t systemStart;
        std::int64_t systemEnd;
        bool dropped;
    };
    // The microphone row starts at 10000.
    for (const Case& c :
         {Case{11000, 12500, true}, Case{11200, 12500, true}, Case{11300, 12500, false},
          Case{8000, 9750, true}, Case{8000, 9700, false}}) {
        auto reconciler = streaming();
        reconciler.reconcile({makeSegment(Speaker::system, c.systemStart, c.systemEnd, fiveWords)});
        TranscribedSegment mic = makeSegment(Speaker::mic, 10000, 11500, fiveWords);
        mic.startOffsetMs = 4321;
        const auto passed = reconciler.reconcile({mic});
        EXPECT_EQ(passed.empty(), c.dropped) << c.systemStart << "…" << c.systemEnd;
        EXPECT_EQ(reconciler.droppedBleedCount(), c.dropped ? 1 : 0);
        EXPECT_EQ(reconciler.nearMissCount(), 0);
        if (c.dropped) {
            EXPECT_EQ(reconciler.lastDropped(),
                      (std::vector<BleedDrop>{BleedDrop{Speaker::mic, 4321}}));
        }
    }
}

TEST(BleedReconciler, ThresholdAndNearMissBoundaries) {
    struct Case {
        int micWords;
        int sharedWords;
        std::int64_t dropped;
        std::int64_t nearMisses;
    };
    // Every measure equals shared ÷ mic words here: 18/25 = 0.72, 31/50 = 0.62, 44/71 ≈ 0.6197.
    for (const Case& c : {Case{25, 18, 1, 0}, Case{50, 31, 0, 1}, Case{71, 44, 0, 0}}) {
        auto reconciler = streaming();
        const auto kept = reconciler.reconcile(
            {makeSegment(Speaker::mic, 10000, 12000, numberedWords(0, c.micWords)),
             makeSegment(Speaker::system, 10100, 12000, numberedWords(0, c.sharedWords))});
        EXPECT_EQ(reconciler.droppedBleedCount(), c.dropped) << c.sharedWords << "/" << c.micWords;
        EXPECT_EQ(reconciler.nearMissCount(), c.nearMisses) << c.sharedWords << "/" << c.micWords;
        EXPECT_EQ(kept.size(), c.dropped ? 1u : 2u);
    }
}

TEST(BleedReconciler, JudgementAtTheExactBoundaries) {
    using Verdict = BleedReconciler::Verdict;
    const BleedReconcilerConfig config(BleedReconcilerConfig::streamingSkewMs);
    struct Case {
        double similarity;
        std::int64_t span;
        Verdict expected;
    };
    // Five content tokens: a repeat is contiguous while it spans at most ten reference tokens.
    for (const Case& c : {Case{0.72, 10, Verdict::drop}, Case{0.72, 11, Verdict::nearMiss},
                          Case{0.7199, 5, Verdict::nearMiss}, Case{0.62, 5, Verdict::nearMiss},
                          Case{0.6199, 5, Verdict::pass}, Case{1.0, 5, Verdict::drop}}) {
        EXPECT_EQ(BleedReconciler::judge(c.similarity, c.span, 5, config), c.expected)
            << c.similarity << " span " << c.span;
    }
}

TEST(BleedReconciler, FillerRowsAndScatteredMatchesAreNotDropped) {
    auto reconciler = streaming();
    reconciler.reconcile({makeSegment(
        Speaker::system, 10000, 13000,
        "please x1 x2 x3 x4 x5 send y1 y2 y3 y4 y5 the z1 z2 z3 quarterly q1 q2 report")});
    EXPECT_EQ(reconciler.reconcile({makeSegment(Speaker::mic, 10100, 12000, fiveWords)}).size(),
              1u);
    EXPECT_EQ(reconciler.nearMissCount(), 1) << "similar, but spread over 20 reference words";
    const std::string fillers = "yeah so um okay right like";
    EXPECT_EQ(reconciler
                  .reconcile({makeSegment(Speaker::system, 12000, 13000, fillers),
                              makeSegment(Speaker::mic, 12000, 13000, fillers)})
                  .size(),
              2u);
    EXPECT_EQ(reconciler.droppedBleedCount(), 0);
    EXPECT_EQ(reconciler.summaryLine(), "mic-bleed reconciliation — dropped=0 nearMiss=1");
}

TEST(BleedReconciler, HistoryIsBoundedByRetentionAndCount) {
    auto reconciler = streaming();
    std::vector<TranscribedSegment> batch;
    for (int i = 0; i < 70; ++i)
        batch.push_back(
            makeSegment(Speaker::system, 1000 + i * 10, 5000 + i * 10, "r" + std::to_string(i)));
    reconciler.reconcile(batch);
    ASSERT_EQ(reconciler.systemBuffer().size(), 64u);
    EXPECT_EQ(reconciler.systemBuffer().front().text, "r6");
    EXPECT_EQ(reconciler.summaryLine(), std::nullopt);

    // The oldest kept row ends at 5060: it stays while the newest end is 5060 + 5200 or less.
    reconciler.reconcile({makeSegment(Speaker::mic, 10000, 10260, "hi")});
    EXPECT_EQ(reconciler.systemBuffer().size(), 64u);
    reconciler.reconcile({makeSegment(Speaker::mic, 10000, 10261, "hi")});
    EXPECT_EQ(reconciler.systemBuffer().size(), 63u) << "a microphone-only batch prunes too";
}

TEST(BleedReconciler, SummaryAfterOneDrop) {
    auto reconciler = streaming();
    reconciler.reconcile(
        {makeSegment(Speaker::system, 10000, 12000, fiveWords),
         makeSegment(Speaker::mic, 10300, 12100, fiveWords),
         makeSegment(Speaker::mic, 10400, 12100, "completely different words here today")});
    EXPECT_EQ(reconciler.lastDropped().size(), 1u);
    ASSERT_TRUE(reconciler.summaryLine());
    EXPECT_TRUE(reconciler.summaryLine()->ends_with("dropped=1 nearMiss=0"));
}

}  // namespace bleed_reconciler_test
