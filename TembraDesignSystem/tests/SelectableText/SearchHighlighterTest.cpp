#include <gtest/gtest.h>

#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

namespace search_highlighter_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::SearchHighlighter;

const char* const cafeAccent = "caf\xC3\xA9";  // "café", é as one code point of two units

TEST(SearchHighlighterTest, PhraseMatching) {
    const struct {
        const char* name;
        std::string query;
        std::string text;
        std::vector<Range> expected;
    } cases[] = {
        {"case and diacritics ignored", "CAFE", std::string("Le ") + cafeAccent, {{3, 8}}},
        {"decomposed accent in the text", "cafe", "cafe\xCC\x81!", {{0, 6}}},
        {"never overlapping", "aa", "aaaa", {{0, 2}, {2, 4}}},
        {"spaces as written", "new york", "New  York", {}},
        {"spaces as written, found", "new  york", "New  York", {{0, 9}}},
        {"empty query", "", "text", {}},
        {"a base letter matches its accented character whole", "e", "e\xCC\x81", {{0, 3}}},
        {"folding that grows keeps positions",
         "strasse",
         "Gro\xC3\x9F Stra\xC3\x9F"
         "e",
         {{6, 13}}},
        {"sharp s against ss",
         "SS",
         "Stra\xC3\x9F"
         "e",
         {{4, 6}}},
        {"plain ASCII folds its capitals", "REVIEW", "Budget Review, review", {{7, 13}, {15, 21}}},
        {"CR LF is one character, never split", "\r", "a\r\nb", {}},
        {"CR LF found whole", "a\r\n", "A\r\nb", {{0, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchRanges(c.query, c.text), c.expected) << c.name;
    }
}

TEST(SearchHighlighterTest, WordMatching) {
    const struct {
        const char* name;
        std::string query;
        std::string text;
        std::vector<Range> expected;
    } cases[] = {
        {"case and diacritics ignored", "CAFE", cafeAccent, {{0, 5}}},
        {"sorted by start", "york new", "New York", {{0, 3}, {4, 8}}},
        {"overlapping, shorter first as searched first", "note notes", "notes", {{0, 4}, {0, 5}}},
        {"repeated words repeat ranges", "a a", "a", {{0, 1}, {0, 1}}},
        {"any white space separates words", "new\tyork\n", "New York", {{0, 3}, {4, 8}}},
        {"only white space", " \n ", "text", {}},
        // The sharp s folds into two characters, so positions cannot carry over: case is still
        // ignored but the accent now counts.
        {"fallback when folding changes the length",
         "CAFE",
         std::string("Cafe ") + cafeAccent +
             " Stra\xC3\x9F"
             "e",
         {{0, 4}}},
        {"fallback still finds the accented word written with its accent",
         "CAF\xC3\x89",
         std::string("Cafe ") + cafeAccent +
             " Stra\xC3\x9F"
             "e",
         {{5, 10}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordRanges(c.query, c.text), c.expected) << c.name;
    }
}

TEST(SearchHighlighterTest, TermMatchingIgnoresCaseOnly) {
    EXPECT_EQ(termRanges({"CAFE", "", "le"}, std::string("Le Cafe ") + cafeAccent),
              (std::vector<Range>{{0, 2}, {3, 7}}));
    EXPECT_EQ(termRanges({"b", "a"}, "abab"), (std::vector<Range>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
}

TEST(SearchHighlighterTest, MarkingByTreatment) {
    const SearchMark mark(Palette::light());
    EXPECT_EQ(mark.fill, Palette::light().searchMarkFill);
    EXPECT_EQ(mark.ink, Palette::light().searchMarkInk);

    const auto filled = highlighted("New York", "  york \n", false, mark, MarkTreatment::fill);
    ASSERT_EQ(filled.runs.size(), 1u);
    EXPECT_EQ(filled.runs[0], (MarkedRun{{4, 8}, mark.fill, mark.ink, false}));

    const auto underlined =
        highlighted("New York", "new york", true, mark, MarkTreatment::underlined);
    ASSERT_EQ(underlined.runs.size(), 1u);
    EXPECT_EQ(underlined.runs[0], (MarkedRun{{0, 8}, std::nullopt, mark.ink, true}));

    EXPECT_EQ(highlighted("text", " \n", true, mark, MarkTreatment::fill),
              (HighlightedText{"text", {}}));
    EXPECT_EQ(highlighted("text", std::vector<Range>{}, mark, MarkTreatment::fill),
              (HighlightedText{"text", {}}));
}

TEST(SearchHighlighterTest, MarkingSkipsRangesThatDoNotFit) {
    const SearchMark mark(Palette::dark());
    const std::string text = cafeAccent;  // 5 code units, é at 3-5
    const auto result =
        highlighted(text, std::vector<Range>{{0, 6}, {0, 4}, {3, 2}, {3, 5}, {0, 1}, {0, 1}}, mark,
                    MarkTreatment::fill);
    std::vector<Range> kept;
    for (const auto& run : result.runs)
        kept.push_back(run.range);
    EXPECT_EQ(kept, (std::vector<Range>{{3, 5}, {0, 1}, {0, 1}}));
}

}  // namespace search_highlighter_test
