#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/LiveFeed/FeedGrouping.h"

namespace TembraDesignSystem::feed_grouping_test {

using TembraCore::FeedRow;
using TembraCore::Speaker;

constexpr std::int64_t gap = FeedGrouping::liveAnonymousGapMs;

FeedRow row(std::int64_t sequence, std::string text, Speaker speaker, std::int64_t startMs,
            std::int64_t endMs, std::optional<std::string> label = std::nullopt,
            bool pending = false) {
    return FeedRow(sequence, std::move(text), speaker, std::move(label), pending, startMs, endMs);
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : " ") + std::string("word");
    return text;
}

TEST(FeedGrouping, ARowsSentencesBecomeLinesSpreadOverItsSpan) {
    const auto turns = FeedGrouping::turns(
        {row(3, "We start now. Then we plan the week.", Speaker::mic, 0, 4000)}, gap);
    ASSERT_EQ(turns.size(), 1u);
    const auto& lines = turns[0].lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (FeedLine{3 * 256, "We start now.", 0, {3}}));
    EXPECT_EQ(lines[1], (FeedLine{3 * 256 + 1, "Then we plan the week.", 2000, {3}}));
    EXPECT_EQ(turns[0].id(), 768);
    EXPECT_EQ(turns[0].startOffsetMs(), 0);

    // A backwards span counts as none: every sentence starts with the row.
    const auto backwards = FeedGrouping::lines(row(1, "One. Two. Three.", Speaker::mic, 900, 300));
    ASSERT_EQ(backwards.size(), 3u);
    EXPECT_EQ(backwards[2].startOffsetMs, 900);
    EXPECT_TRUE(FeedGrouping::lines(row(2, "  \n ", Speaker::mic, 0, 10)).empty());
}

TEST(FeedGrouping, TurnBoundaries) {
    struct Case {
        const char* name;
        std::vector<FeedRow> rows;
        std::size_t turnCount;
    };
    const Case cases[] = {
        {"unlabelled far side, 6,000 ms of silence stays one turn",
         {row(1, "First point.", Speaker::system, 8000, 10000),
          row(2, "Second point.", Speaker::system, 16000, 17000)},
         1},
        {"unlabelled far side, 6,001 ms of silence splits",
         {row(1, "First point.", Speaker::system, 8000, 10000),
          row(2, "Second point.", Speaker::system, 16001, 17000)},
         2},
        {"the microphone never splits on silence",
         {row(1, "First point.", Speaker::mic, 8000, 10000),
          row(2, "Second point.", Speaker::mic, 90000, 91000)},
         1},
        {"a blank row moves the previous end",
         {row(1, "First point.", Speaker::system, 8000, 10000),
          row(2, "   ", Speaker::system, 11000, 14000),
          row(3, "Second point.", Speaker::system, 20000, 21000)},
         1},
        {"an overlapping row never splits",
         {row(1, "First point.", Speaker::system, 8000, 10000),
          row(2, "Second point.", Speaker::system, 9000, 12000)},
         1},
        {"a change of the pending flag alone closes the turn",
         {row(1, "First point.", Speaker::system, 0, 1000, std::nullopt, true),
          row(2, "Second point.", Speaker::system, 1000, 2000)},
         2},
        {"a change of channel closes the turn",
         {row(1, "First point.", Speaker::system, 0, 1000),
          row(2, "Second point.", Speaker::mic, 1000, 2000)},
         2},
        {"a labelled turn ends at another label and at an unlabelled row",
         {row(1, "One.", Speaker::system, 0, 1000, "A"),
          row(2, "Two.", Speaker::system, 0, 1000, "A"),
          row(3, "Three.", Speaker::system, 0, 1000, "B"),
          row(4, "Four.", Speaker::system, 0, 1000)},
         3},
        {"an empty label is compared like any label",
         {row(1, "One.", Speaker::system, 0, 1000, ""),
          row(2, "Two.", Speaker::system, 0, 1000, ""), row(3, "Three.", Speaker::system, 0, 1000)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedGrouping::turns(c.rows, gap).size(), c.turnCount);
    }
}

TEST(FeedGrouping, LineJoining) {
    struct Case {
        const char* name;
        std::string previous;
        std::int64_t nextStartMs;
        std::string next;
        bool joins;
    };
    const Case cases[] = {
        {"1,200 ms after an unfinished sentence", "so we were thinking about", 6200,
         "the launch date.", true},
        {"exactly 1,500 ms", "so we were thinking about", 6500, "the launch date.", true},
        {"1,600 ms", "so we were thinking about", 6600, "the launch date.", false},
        {"exactly 40 words together", words(20), 5100, words(20), true},
        {"41 words together", words(20), 5100, words(21), false},
        {"a listed abbreviation does not end the sentence", "I spoke to Dr.", 5100,
         "Smith about it.", true},
        {"a period after an ordinary word ends it", "I spoke to the doctor.", 5100,
         "Smith was there.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turns = FeedGrouping::turns(
            {row(1, c.previous, Speaker::system, 3000, 5000),
             row(2, c.next, Speaker::system, c.nextStartMs, c.nextStartMs + 1000)},
            gap);
        ASSERT_EQ(turns.size(), 1u);
        if (c.joins) {
            ASSERT_EQ(turns[0].lines.size(), 1u);
            EXPECT_EQ(turns[0].lines[0].text, c.previous + " " + c.next);
            EXPECT_EQ(turns[0].lines[0].sequences, (std::vector<std::int64_t>{1, 2}));
            EXPECT_EQ(turns[0].lines[0].startOffsetMs, 3000);
        } else {
            EXPECT_EQ(turns[0].lines.size(), 2u);
        }
    }

    // Right after a boundary the open turn has no lines, so nothing joins across turns.
    const auto across =
        FeedGrouping::turns({row(1, "so we were thinking about", Speaker::system, 0, 1000, "A"),
                             row(2, "the launch date.", Speaker::system, 1100, 2000, "B")},
                            gap);
    EXPECT_EQ(across.size(), 2u);
}

TEST(FeedGrouping, OrdinalsFollowFirstAppearance) {
    const auto turns = FeedGrouping::turns({row(1, "Hello.", Speaker::system, 0, 1000, "A"),
                                            row(2, "Hi.", Speaker::system, 1000, 2000, "B"),
                                            row(3, "Again.", Speaker::system, 2000, 3000, "A"),
                                            row(4, " ", Speaker::system, 3000, 3500, "C"),
                                            row(5, "Later.", Speaker::system, 3500, 4000, "D"),
                                            row(6, "Nobody.", Speaker::system, 4000, 5000, "")},
                                           gap);
    ASSERT_EQ(turns.size(), 5u);
    const std::optional<std::int64_t> expected[] = {1, 2, 1, 4, std::nullopt};
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i].subSpeakerOrdinal, expected[i]) << i;
    EXPECT_FALSE(turns[0].isPending);
}

TEST(FeedGrouping, RefoldingEqualsFeedingRowByRowAndReadingChangesNothing) {
    const std::vector<FeedRow> meeting = {
        row(1, "Morning everyone. Let us start with", Speaker::mic, 0, 3000),
        row(2, "the budget review.", Speaker::mic, 3500, 5000),
        row(3, "Sounds good.", Speaker::system, 5200, 6000, std::nullopt, true),
        row(4, "I have the numbers here", Speaker::system, 6100, 8000, "spk1"),
        row(5, "and they look fine.", Speaker::system, 8400, 9500, "spk1"),
        row(6, "", Speaker::system, 9500, 9800, "spk2"),
        row(7, "Quick question.", Speaker::system, 9900, 11000, "spk2"),
        row(8, "Go ahead. Etc. and so on.", Speaker::mic, 11000, 14000),
        row(9, "Noted.", Speaker::system, 30000, 31000),
        row(10, "Thanks.", Speaker::system, 37001, 38000),
    };
    FeedGrouping::Fold fold(gap);
    for (const auto& r : meeting)
        fold.append(r);
    const auto incremental = fold.turns();
    EXPECT_EQ(incremental, FeedGrouping::turns(meeting, gap));

    const FeedGrouping::Fold before = fold;
    EXPECT_EQ(fold.turns(), incremental);
    EXPECT_EQ(fold, before);

    ASSERT_EQ(incremental.size(), 7u);
    EXPECT_EQ(incremental[0].sequences(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(incremental[0].lines[1].text, "Let us start with the budget review.");
    EXPECT_EQ(incremental[2].subSpeakerOrdinal, 1);
    EXPECT_EQ(incremental[3].subSpeakerOrdinal, 2);
    EXPECT_TRUE(incremental[1].isPending);
}

}  // namespace TembraDesignSystem::feed_grouping_test
