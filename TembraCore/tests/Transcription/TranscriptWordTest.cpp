#include "TembraCore/Transcription/TranscriptWord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace transcript_word_test {

using namespace TembraCore;

TEST(TranscriptWord, WordsSpreadOverTheirSegmentByCharacterOffsets) {
    const std::vector<StreamSegment> segments = {
        {8.0, 10.0, "[MUSIC]", -0.1, std::nullopt, std::nullopt},
        {10.0, 12.0, "Hello world", -0.4, -30.0, std::vector<double>{0.8, 0.6}},
        {12.0, 13.0, "  cafe\u0301 ok ", -0.2, std::nullopt, std::vector<double>{0.1}},
    };
    const auto words = TranscriptWord::words(segments);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text, "Hello");
    EXPECT_EQ(words[0].normalized, "hello");
    EXPECT_DOUBLE_EQ(words[0].startSeconds, 10.0);
    EXPECT_NEAR(words[0].endSeconds, 10.909, 0.001);
    EXPECT_NEAR(words[1].startSeconds, 11.091, 0.001);
    EXPECT_DOUBLE_EQ(words[1].endSeconds, 12.0);
    EXPECT_FALSE(words[0].isSegmentEnd);
    EXPECT_TRUE(words[1].isSegmentEnd);
    EXPECT_EQ(words[0].segmentIndex, 1) << "the caption-only segment keeps its position";
    EXPECT_EQ(words[1].probability, 0.6);
    EXPECT_EQ(words[1].audioDBFS, -30.0);
    // An accent written as a combining mark is part of its letter's character: "cafe\u0301 ok" is
    // seven characters (eight code points).
    EXPECT_NEAR(words[2].endSeconds, 12.0 + 4.0 / 7.0, 1e-9);
    EXPECT_EQ(words[2].segmentIndex, 2);
    EXPECT_EQ(words[2].probability, std::nullopt) << "probabilities of the wrong length are unused";
}

TEST(TranscriptWord, NormalizeAndSplit) {
    EXPECT_EQ(TranscriptWord::normalize("\u201CHello\u201D,"), "hello");
    EXPECT_EQ(TranscriptWord::normalize("$5.00"), "5.00");
    EXPECT_EQ(TranscriptWord::normalize("ÉTÉ!"), "été");
    EXPECT_EQ(WordSplit::split("ab   cd"),
              (std::vector<WordSplit::WordRun>{{"ab", 0, 2}, {"cd", 5, 7}}));
    EXPECT_EQ(WordSplit::split(" \n\t "), std::vector<WordSplit::WordRun>{});
    EXPECT_EQ(WordSplit::split("e\u0301\u00A0x"),
              (std::vector<WordSplit::WordRun>{{"e\u0301", 0, 1}, {"x", 2, 3}}));
}

TEST(TranscriptWord, PerWordProbabilities) {
    using Piece = WordProbability::Piece;
    const auto spanning = WordProbability::perWord(
        {Piece{" un", {std::log(0.9)}}, Piece{"believ", {std::log(0.6)}},
         Piece{"able", {std::log(0.3)}}, Piece{" yes", {std::log(0.5), std::log(0.7)}}});
    ASSERT_TRUE(spanning);
    ASSERT_EQ(spanning->size(), 2u);
    EXPECT_NEAR((*spanning)[0], 0.6, 1e-12);
    EXPECT_NEAR((*spanning)[1], 0.6, 1e-12);
    EXPECT_EQ(WordProbability::perWord({Piece{" a", {}}, Piece{" b", {std::log(0.5)}}}),
              std::nullopt);
    EXPECT_EQ(WordProbability::perWord({Piece{"  ", {std::log(0.5)}}}), std::vector<double>{});
    const auto straddling = WordProbability::perWord({Piece{"a b", {std::log(0.4)}}});
    EXPECT_EQ(straddling->size(), 2u) << "a piece over two words counts for both";
}

TEST(TranscriptSentences, EndsAndSplits) {
    struct Case {
        const char* text;
        bool ends;
    };
    for (const Case& c : {Case{"Really?!", true}, Case{"It works.", true}, Case{"Wait...", false},
                          Case{"Ask Dr.", false}, Case{"Plan B.", false}, Case{"Item no.", false},
                          Case{"Main St.", false}, Case{"Version 5.", true}, Case{"e.g.", false},
                          Case{"  done.  ", true}, Case{"", false}, Case{"no dot", false}}) {
        EXPECT_EQ(TranscriptSentences::endsSentence(c.text), c.ends) << c.text;
    }
    EXPECT_EQ(TranscriptSentences::split("We met. Then left!"),
              (std::vector<std::string>{"We met.", "Then left!"}));
    EXPECT_EQ(TranscriptSentences::split("Ask Dr. Smith about 3.5 days. Ok"),
              (std::vector<std::string>{"Ask Dr. Smith about 3.5 days.", "Ok"}));
    EXPECT_EQ(TranscriptSentences::split("   "), std::vector<std::string>{});
}

}  // namespace transcript_word_test
