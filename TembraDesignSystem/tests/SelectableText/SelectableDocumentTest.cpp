#include <gtest/gtest.h>

#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace selectable_document_test {

using namespace TembraDesignSystem;
using Input = SelectableDocument::Input;
using Style = SelectableBlockStyle;

Input input(const std::string& id, const std::string& text, Style style = Style::body) {
    return Input{SelectableBlockID{id}, text, style};
}

struct ExpectedBlock {
    SelectableRange range;
    std::int64_t paragraphIndex;
};

TEST(SelectableDocumentTest, BuildsRangesAndParagraphIndices) {
    const struct {
        const char* name;
        std::vector<Input> inputs;
        std::string text;
        std::vector<ExpectedBlock> blocks;
    } cases[] = {
        {"three letters",
         {input("a", "a"), input("b", "b"), input("c", "c")},
         "a\nb\nc",
         {{{0, 1}, 0}, {{2, 3}, 1}, {{4, 5}, 2}}},
        {"line feed inside",
         {input("a", "a\nb"), input("c", "c")},
         "a\nb\nc",
         {{{0, 3}, 0}, {{4, 5}, 2}}},
        {"two empty texts", {input("a", ""), input("b", "")}, "\n", {{{0, 0}, 0}, {{1, 1}, 1}}},
        {"accent of two code units",
         {input("a", "\xC3\xA9"), input("b", "b")},
         "\xC3\xA9\nb",
         {{{0, 2}, 0}, {{3, 4}, 1}}},
        {"carriage return line feed is no paragraph",
         {input("a", "x\r\ny"), input("b", "b")},
         "x\r\ny\nb",
         {{{0, 4}, 0}, {{5, 6}, 1}}},
        {"lone line feed after a lone carriage return",
         {input("a", "\r\n\n\r"), input("b", "b")},
         "\r\n\n\r\nb",
         {{{0, 4}, 0}, {{5, 6}, 2}}},
        {"nothing", {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectableDocument document(c.inputs);
        EXPECT_EQ(document.text, c.text);
        ASSERT_EQ(document.blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(document.blocks[i].id, c.inputs[i].id);
            EXPECT_EQ(document.blocks[i].style, c.inputs[i].style);
            EXPECT_EQ(document.blocks[i].range, c.blocks[i].range) << i;
            EXPECT_EQ(document.blocks[i].paragraphIndex, c.blocks[i].paragraphIndex) << i;
        }
    }
}

TEST(SelectableDocumentTest, BlockLookupOwnsUpperBoundsAndStarts) {
    const SelectableDocument document({input("a", "ab"), input("e", ""), input("c", "c")});
    // text "ab\n\nc": a 0-2, e 3-3, c 4-5
    const struct {
        std::size_t position;
        std::optional<std::string> id;
    } cases[] = {{0, "a"}, {2, "a"}, {3, "e"}, {4, "c"}, {5, "c"}, {6, std::nullopt}};
    for (const auto& c : cases) {
        const auto block = document.blockContaining(c.position);
        EXPECT_EQ(block ? std::optional(block->id.rawValue) : std::nullopt, c.id) << c.position;
    }
}

TEST(SelectableDocumentTest, EmptyDocumentFindsNothing) {
    const SelectableDocument document(std::vector<Input>{});
    EXPECT_EQ(document.range(SelectableBlockID{"a"}), std::nullopt);
    EXPECT_EQ(document.blockContaining(0), std::nullopt);
    EXPECT_TRUE(document.documentRanges(SelectableBlockID{"a"}, {{0, 0}}, "x").empty());
}

TEST(SelectableDocumentTest, DocumentRangesMapByOffsetAndDropWhatDoesNotFit) {
    const SelectableDocument document(
        {input("head", "Title"), input("item", "hello"), input("item", "other text")});
    const SelectableBlockID item{"item"};
    // The earlier of the two "item" blocks (6-11) wins.
    EXPECT_EQ(document.range(item), (SelectableRange{6, 11}));

    const struct {
        const char* name;
        std::vector<SelectableRange> local;
        std::string source;
        std::vector<SelectableRange> expected;
    } cases[] = {
        {"inside", {{1, 3}, {0, 5}}, "hello", {{7, 9}, {6, 11}}},
        {"empty range keeps its place", {{2, 2}}, "hello", {{8, 8}}},
        {"one past the block is left out, others mapped", {{0, 6}, {4, 5}}, "hello!", {{10, 11}}},
        {"past the source end", {{0, 3}}, "he", {}},
        {"reversed", {{3, 1}}, "hello", {}},
        {"source not compared, only lengths", {{0, 2}}, "xyzzy", {{6, 8}}},
        {"nothing to map", {}, "hello", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document.documentRanges(item, c.local, c.source), c.expected) << c.name;
    }
    EXPECT_TRUE(document.documentRanges(SelectableBlockID{"none"}, {{0, 1}}, "hello").empty());
}

TEST(SelectableDocumentTest, EqualityFollowsInputs) {
    const std::vector<Input> inputs{input("a", "one"), input("b", "two", Style::heading)};
    EXPECT_EQ(SelectableDocument(inputs), SelectableDocument(inputs));
    auto restyled = inputs;
    restyled[1].style = Style::listItem;
    EXPECT_NE(SelectableDocument(inputs), SelectableDocument(restyled));
    auto renamed = inputs;
    renamed[0].id = SelectableBlockID{"z"};
    EXPECT_NE(SelectableDocument(inputs), SelectableDocument(renamed));
    EXPECT_NE(std::hash<SelectableBlockID>{}(SelectableBlockID{"a"}),
              std::hash<SelectableBlockID>{}(SelectableBlockID{"b"}));
}

}  // namespace selectable_document_test
