#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/Meetings/SummaryDocument.h"

namespace summary_document_test {

using namespace TembraDesignSystem;
using Register = SummaryDocument::Register;

std::vector<std::string> ids(const SummaryDocument& summary) {
    std::vector<std::string> result;
    for (const SelectableBlockID& id : summary.blockIDs())
        result.push_back(id.rawValue);
    return result;
}

std::vector<std::string> matched(const SummaryDocument& summary, std::string_view query) {
    std::vector<std::string> result;
    for (const SelectableRange& range : summary.matchRanges(query)) {
        result.push_back(summary.document().text.substr(range.lowerBound, range.length()));
    }
    return result;
}

std::vector<MeetingSummarySection> fixtureSections() {
    return {
        {7, "Decisions", {{1, "Ship the beta", {"web", "desktop", "café menu"}}, {2, "", {}}}},
        {8, "", {}},
        {9, "Risks", {{4, "Café supply", {}}}},
    };
}

TEST(SummaryDocumentTest, BlocksIdsPrefixesAndStyles) {
    const SummaryDocument summary(" \n Kick-off of the beta.\n ", fixtureSections(),
                                  Register::outline);
    EXPECT_EQ(ids(summary),
              (std::vector<std::string>{"abstract", "section-7-heading", "section-7-bullet-1",
                                        "section-7-bullet-1-child-0", "section-7-bullet-1-child-1",
                                        "section-7-bullet-1-child-2", "section-7-bullet-2",
                                        "section-9-heading", "section-9-bullet-4"}));
    EXPECT_EQ(summary.document().text,
              "Kick-off of the beta.\nDecisions\n\u2022\tShip the beta\n\u25E6\tweb\n"
              "\u25E6\tdesktop\n\u25E6\tcafé menu\n\u2022\t\nRisks\n\u2022\tCafé supply");
    const auto& blocks = summary.document().blocks;
    ASSERT_EQ(blocks.size(), 9u);
    EXPECT_EQ(blocks[0].style, SelectableBlockStyle::bodySecondary);
    EXPECT_EQ(blocks[1].style, SelectableBlockStyle::heading);
    EXPECT_EQ(blocks[2].style, SelectableBlockStyle::listItem);
    EXPECT_EQ(blocks[3].style, SelectableBlockStyle::nestedListItem);
    EXPECT_FALSE(summary.isEmpty());
}

TEST(SummaryDocumentTest, BlankOverviewAndEmptySectionsAddNothing) {
    const SummaryDocument blank(" \n\t\n ", {{3, "", {}}}, Register::outline);
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_TRUE(blank.document().text.empty());
    EXPECT_TRUE(blank.matchRanges("a").empty());
}

TEST(SummaryDocumentTest, PageRegisterUpperCasesHeadingsForDisplayAndSearch) {
    const SummaryDocument summary("Notes.", fixtureSections(), Register::page);
    const auto& blocks = summary.document().blocks;
    EXPECT_EQ(blocks[0].style, SelectableBlockStyle::pageProse);
    EXPECT_EQ(blocks[1].style, SelectableBlockStyle::pageHeading);
    EXPECT_EQ(blocks[2].style, SelectableBlockStyle::pageListItem);
    EXPECT_EQ(blocks[3].style, SelectableBlockStyle::pageNestedListItem);
    const auto heading = summary.document().range({"section-7-heading"});
    ASSERT_TRUE(heading);
    EXPECT_EQ(summary.document().text.substr(heading->lowerBound, heading->length()), "DECISIONS");
    EXPECT_EQ(matched(summary, "cisi"), (std::vector<std::string>{"CISI"}));
    // The stored heading is untouched: the outline register shows it as written.
    const SummaryDocument outline("Notes.", fixtureSections(), Register::outline);
    EXPECT_EQ(matched(outline, "cisi"), (std::vector<std::string>{"cisi"}));
}

TEST(SummaryDocumentTest, MatchesMapIntoTheDocumentInEntryOrder) {
    const SummaryDocument summary("The cafe opens.", fixtureSections(), Register::outline);
    // Case- and diacritic-insensitive, across the overview, a child and a bullet, in order.
    EXPECT_EQ(matched(summary, "  CAFE \n"), (std::vector<std::string>{"cafe", "café", "Café"}));
    const auto ranges = summary.matchRanges("ship");
    ASSERT_EQ(ranges.size(), 1u);
    const auto bullet = summary.document().range({"section-7-bullet-1"});
    ASSERT_TRUE(bullet);
    EXPECT_EQ(ranges[0].lowerBound, bullet->lowerBound + std::string("\u2022\t").size());
}

TEST(SummaryDocumentTest, PrefixesAndBlankQueriesNeverMatch) {
    const SummaryDocument summary("", fixtureSections(), Register::outline);
    for (std::string_view query : {"\u2022", "\u25E6", "\t", "   ", ""}) {
        EXPECT_TRUE(summary.matchRanges(query).empty()) << query;
    }
}

}  // namespace summary_document_test
