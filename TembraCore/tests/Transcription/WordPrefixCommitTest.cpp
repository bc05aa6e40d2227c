#include "TembraCore/Transcription/WordPrefixCommit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace word_prefix_commit_test {

using namespace TembraCore;
using TranscriptionTesting::makeWord;

std::vector<TranscriptWord> threeWords(double shift = 0) {
    return {makeWord("alpha", 1.0 + shift, 1.4 + shift), makeWord("beta", 1.5 + shift, 1.9 + shift),
            makeWord("gamma", 2.0 + shift, 2.4 + shift, 0, true)};
}

TEST(WordPrefixCommit, TwoAgreeingHopsCommitTheirWords) {
    WordPrefixCommit commit;
    const auto first = commit.ingest(threeWords());
    EXPECT_TRUE(first.rows.empty());
    EXPECT_EQ(first.ingest, IngestOutcome::agreed(0));
    EXPECT_EQ(commit.pendingWords().size(), 3u);

    const auto second = commit.ingest(threeWords(0.02));
    EXPECT_EQ(second.ingest, IngestOutcome::agreed(3));
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].text, "alpha beta gamma");
    EXPECT_DOUBLE_EQ(commit.decodeSeconds(), 2.42);
    EXPECT_DOUBLE_EQ(commit.commitSeconds(), 2.42);
    EXPECT_FALSE(commit.hasPendingWords());
}

TEST(WordPrefixCommit, AgreementComparesNormalizedText) {
    WordPrefixCommit commit;
    commit.ingest({makeWord("Hello,", 0.0, 0.5), makeWord("there", 0.6, 1.0)});
    const auto result = commit.ingest({makeWord("hello", 0.0, 0.5), makeWord("where", 0.6, 1.0)});
    EXPECT_EQ(result.ingest, IngestOutcome::agreed(1));
    EXPECT_EQ(result.hypothesis.stable.size(), 1u);
    EXPECT_EQ(result.hypothesis.stable[0].text, "hello")
        << "the new hypothesis's copy is committed";
    ASSERT_EQ(result.hypothesis.volatileWords.size(), 1u);
    EXPECT_EQ(result.hypothesis.volatileWords[0].text, "where");
}

TEST(WordPrefixCommit, ARedecodeOfCommittedWordsIsSkippedByTheTailMatch) {
    WordPrefixCommit commit;
    commit.ingest(threeWords());
    commit.ingest(threeWords());
    ASSERT_DOUBLE_EQ(commit.commitSeconds(), 2.4);
    auto redecode = threeWords(0.3);  // "gamma" now ends after the horizon
    redecode.push_back(makeWord("delta", 2.8, 3.1));
    const auto result = commit.ingest(redecode);
    ASSERT_EQ(commit.pendingWords().size(), 1u);
    EXPECT_EQ(commit.pendingWords()[0].text, "delta");
    EXPECT_EQ(result.ingest, IngestOutcome::agreed(0));
}

TEST(WordPrefixCommit, QuietOrLateHopsAreHeld) {
    WordPrefixCommit commit;
    commit.ingest(threeWords());
    commit.ingest(threeWords());  // horizon 2.4
    commit.ingest({makeWord("stale", 2.0, 2.4), makeWord("next", 2.5, 2.9)});
    ASSERT_EQ(commit.pendingWords().size(), 1u);
    const auto quiet = commit.ingest(
        {makeWord("shh", 2.5, 2.9, 0, false, -60.0), makeWord("old", 1.0, 1.2, 0, false, -20.0)});
    EXPECT_EQ(quiet.ingest, IngestOutcome::held(HoldEvidence{2, 1, 1, 1.0, 2.9, -20.0}));
    EXPECT_TRUE(quiet.rows.empty());
    EXPECT_EQ(commit.pendingWords().size(), 1u) << "pending words after the horizon stay";
    EXPECT_DOUBLE_EQ(commit.commitSeconds(), 2.4);
}

TEST(WordPrefixCommit, CommittedWordsAreClampedToTheHorizon) {
    WordPrefixCommit commit;
    commit.ingest({makeWord("one", 0.0, 1.0), makeWord("two", 1.0, 2.0)});
    commit.ingest({makeWord("one", 0.0, 1.0), makeWord("two", 1.0, 2.0)});
    const std::vector<TranscriptWord> late = {makeWord("three", 1.7, 2.2),
                                              makeWord("four", 2.1, 2.15)};
    commit.ingest(late);
    const auto result = commit.ingest(late);
    const auto& stable = result.hypothesis.stable;
    ASSERT_EQ(stable.size(), 4u);
    EXPECT_DOUBLE_EQ(stable[2].startSeconds, 2.0) << "moved to start at the horizon";
    EXPECT_DOUBLE_EQ(stable[2].endSeconds, 2.2);
    EXPECT_DOUBLE_EQ(stable[3].startSeconds, 2.2);
    EXPECT_DOUBLE_EQ(stable[3].endSeconds, 2.2) << "an end before the start becomes the start";
}

TEST(WordPrefixCommit, RowsAreCutAtTwelveWordsAndSentenceEnds) {
    CommittedRowAssembler assembler;
    std::vector<TranscriptWord> words;
    for (int i = 0; i < 13; ++i)
        words.push_back(makeWord("w" + std::to_string(i), i, i + 0.5, 0, false, -30.0 - i, 0.5));
    const auto rows = assembler.append(words);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11");
    EXPECT_EQ(rows[0].audioDBFS, -41.0) << "the quietest word";
    EXPECT_EQ(rows[0].wordProbabilities->size(), 12u);
    EXPECT_EQ(assembler.pendingRun().size(), 1u);
    const auto sentence = assembler.append({makeWord("Done.", 14, 15)});
    ASSERT_EQ(sentence.size(), 1u);
    EXPECT_EQ(sentence[0].text, "w12 Done.");
    EXPECT_EQ(sentence[0].wordProbabilities, std::nullopt) << "one word lacks a probability";
    EXPECT_EQ(assembler.append({makeWord("Dr.", 16, 17)}).size(), 0u);
    EXPECT_EQ(assembler.flush()->text, "Dr.");
    EXPECT_EQ(assembler.flush(), std::nullopt);
}

TEST(WordPrefixCommit, RetainFromAndFinalizeOnce) {
    WordPrefixCommit commit;
    EXPECT_DOUBLE_EQ(commit.retainFromSeconds(), 0);
    commit.ingest({makeWord("open", 1.0, 1.5), makeWord("words", 1.6, 2.0)});
    commit.ingest({makeWord("open", 1.0, 1.5), makeWord("words", 1.6, 2.0)});
    EXPECT_DOUBLE_EQ(commit.retainFromSeconds(), 1.0) << "committed words wait for their row";
    commit.ingest({makeWord("more", 2.1, 2.5)});
    const auto rows = commit.finalize();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "open words more");
    EXPECT_TRUE(commit.finalize().empty());
    commit.ingest({makeWord("again", 3.0, 3.5)});
    EXPECT_EQ(commit.finalize().size(), 1u);
}

TEST(WordPrefixCommit, AdvanceOverSilenceInHalfSecondSteps) {
    struct Case {
        double target;
        std::optional<double> pendingStart;
        double expected;
    };
    for (const Case& c : {Case{0.4, std::nullopt, 0.0}, Case{1.26, std::nullopt, 1.0},
                          Case{3.0, 0.7, 0.5}, Case{-2.0, std::nullopt, 0.0}}) {
        WordPrefixCommit commit;
        if (c.pendingStart)
            commit.ingest({makeWord("later", *c.pendingStart, *c.pendingStart + 0.3)});
        commit.advanceOverSilence(c.target);
        EXPECT_DOUBLE_EQ(commit.commitSeconds(), c.expected) << c.target;
        EXPECT_DOUBLE_EQ(commit.decodeSeconds(), c.expected);
    }
}

TEST(WordPrefixCommit, DiscardAndCommitThrough) {
    WordPrefixCommit commit;
    commit.ingest({makeWord("kept", 0.0, 0.5)});
    commit.ingest(
        {makeWord("kept", 0.0, 0.5), makeWord("maybe", 0.6, 1.0), makeWord("late", 3.0, 3.4)});
    ASSERT_EQ(commit.assembler().pendingRun().size(), 1u);
    const auto flushed = commit.discardPending(2.0);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].text, "kept") << "discarded words make no row; waiting ones do";
    EXPECT_DOUBLE_EQ(commit.commitSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(commit.decodeSeconds(), 2.0);
    const auto through = commit.commitThrough(5.0);
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0].text, "late");
    EXPECT_DOUBLE_EQ(commit.commitSeconds(), 5.0);
    EXPECT_FALSE(commit.hasPendingWords());
}

// The reference transcript spoken at a steady pace, decoded every 1.5 s from the decode horizon
// to the hop's end: word times jitter from hop to hop, segments close every five words, and the
// newest word of a hop is sometimes misheard until the next hop.
TEST(WordPrefixCommit, ReplayOfHopsCommitsEveryWordOnceInOrder) {
    std::ifstream file(TranscriptionTesting::speechFixtures / "jfk.txt");
    std::string line;
    std::getline(file, line);
    std::vector<std::string> spoken;
    std::istringstream split(line);
    for (std::string word; split >> word;)
        spoken.push_back(word);
    ASSERT_EQ(spoken.size(), 22u);

    const double pace = 0.45;
    WordPrefixCommit commit;
    std::vector<StreamSegment> rows;
    std::uint32_t seed = 7;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<double>((seed >> 16) % 100) - 50.0) / 1000.0;
    };
    const double end = spoken.size() * pace;
    for (double hopEnd = 1.5; hopEnd < end + 3.0; hopEnd += 1.5) {
        std::vector<StreamSegment> segments;
        for (std::size_t i = 0; i < spoken.size(); ++i) {
            const double start = i * pace + jitter();
            const double stop = start + pace * 0.8;
            if (stop > hopEnd || stop <= commit.decodeSeconds())
                continue;
            if (segments.empty() || i % 5 == 0)
                segments.push_back({start, stop, "", -0.25, -30.0, std::nullopt});
            auto& segment = segments.back();
            const bool misheard = stop > hopEnd - pace && (seed % 3 == 0);
            segment.text +=
                (segment.text.empty() ? "" : " ") + (misheard ? "uh" + spoken[i] : spoken[i]);
            segment.endSeconds = stop;
        }
        for (auto& row : commit.ingest(TranscriptWord::words(segments)).rows)
            rows.push_back(row);
    }
    const auto last = commit.finalize();
    rows.insert(rows.end(), last.begin(), last.end());
    EXPECT_TRUE(commit.finalize().empty()) << "what is left is committed once";

    std::vector<std::string> committed;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::istringstream words(rows[r].text);
        for (std::string word; words >> word;)
            committed.push_back(word);
        if (r > 0) {
            EXPECT_GE(rows[r].startSeconds, rows[r - 1].endSeconds) << rows[r].text;
        }
        EXPECT_LE(rows[r].startSeconds, rows[r].endSeconds);
    }
    EXPECT_EQ(committed, spoken);
}

}  // namespace word_prefix_commit_test
