#include <gtest/gtest.h>

#include <string>

#include "TembraCore/Notes/NoteMarkupParser.h"

using namespace TembraCore;

namespace note_markup_parser_test {

NoteInline text(std::string value) {
    return {NoteInline::Text{std::move(value)}};
}

NoteBlock paragraph(std::vector<NoteInline> inlines) {
    return {NoteBlock::Paragraph{std::move(inlines)}};
}

NoteBlock paragraph(std::string value) {
    return paragraph(std::vector<NoteInline>{text(std::move(value))});
}

NoteBlock heading(int level, std::vector<NoteInline> inlines = {}) {
    return {NoteBlock::Heading{level, std::move(inlines)}};
}

NoteBlock bullets(std::vector<NoteBlock::Item> items) {
    return {NoteBlock::BulletList{std::move(items)}};
}

NoteBlock ordered(std::vector<NoteBlock::Item> items) {
    return {NoteBlock::OrderedList{std::move(items)}};
}

NoteBlock quote(std::vector<NoteBlock> blocks) {
    return {NoteBlock::Quote{std::move(blocks)}};
}

NoteBlock task(bool checked, std::vector<NoteInline> inlines = {}) {
    return {NoteBlock::TaskItem{checked, std::move(inlines)}};
}

NoteBlock code(std::optional<std::string> language, std::string body) {
    return {NoteBlock::CodeBlock{std::move(language), std::move(body)}};
}

int depth(const std::vector<NoteBlock>& blocks) {
    int deepest = 0;
    for (const auto& block : blocks) {
        if (const auto* q = std::get_if<NoteBlock::Quote>(&block.value))
            deepest = std::max(deepest, 1 + depth(q->blocks));
        if (const auto* list = std::get_if<NoteBlock::BulletList>(&block.value)) {
            for (const auto& item : list->items)
                deepest = std::max(deepest, 1 + depth(item));
        }
    }
    return deepest;
}

TEST(NoteMarkupParser, ReadsEachBlockKind) {
    struct Case {
        std::string markdown;
        std::vector<NoteBlock> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  \n\t\n \n", {}},
        {"####### word", {paragraph("####### word")}},
        {"#word", {paragraph("#word")}},
        {"#", {heading(1)}},
        {"### Title ##", {heading(3, {text("Title ##")})}},
        {"a\rb\rc", {paragraph("a\rb\rc")}},
        {"first\r\nsecond", {paragraph("first second")}},
        {"first\n   second  ", {paragraph("first second")}},
        {"a\n\nb", {paragraph("a"), paragraph("b")}},
        {"---\n***\n___",
         {{NoteBlock::ThematicBreak{}},
          {NoteBlock::ThematicBreak{}},
          {NoteBlock::ThematicBreak{}}}},
        {"```swift\nlet x\n  indented\n```", {code("swift", "let x\n  indented")}},
        {"```\n```", {code(std::nullopt, "")}},
        {"```\na\n``` trailing\nafter", {code(std::nullopt, "a"), paragraph("after")}},
        {"```\na\n\nb", {code(std::nullopt, "a\n\nb")}},
        {"- [ ]", {task(false)}},
        {"- [X] done", {task(true, {text("done")})}},
        {"- [x]word", {task(true, {text("word")})}},
        {"- [ ] one\n- [ ] two", {task(false, {text("one")}), task(false, {text("two")})}},
        {"* [ ] a", {bullets({{paragraph("[ ] a")}})}},
        {"- a\n* b\n+ c", {bullets({{paragraph("a")}, {paragraph("b")}, {paragraph("c")}})}},
        {"- - -", {bullets({{paragraph("- -")}})}},
        {"1) word", {paragraph("1) word")}},
        {"1.", {paragraph("1.")}},
        {"\xD9\xA1. one", {ordered({{paragraph("one")}})}},
        {"1. a\n\n2. b", {ordered({{paragraph("a")}}), ordered({{paragraph("b")}})}},
        {"- a\n  - b", {bullets({{paragraph("a"), bullets({{paragraph("b")}})}})}},
        {"- a\nb", {bullets({{paragraph("a")}}), paragraph("b")}},
        {"  - a\n  - b", {bullets({{paragraph("a"), bullets({{paragraph("b")}})}})}},
        {"10. a\n    more", {ordered({{paragraph("a"), paragraph("more")}})}},
        {"> a\n> > b", {quote({paragraph("a"), quote({paragraph("b")})})}},
        {"> a\n\n> b", {quote({paragraph("a")}), quote({paragraph("b")})}},
        {">a\n>\n>b", {quote({paragraph("a"), paragraph("b")})}},
        {"text\n# head", {paragraph("text"), heading(1, {text("head")})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteMarkupParser::parse(c.markdown).blocks, c.expected) << c.markdown;
}

TEST(NoteMarkupParser, InlinesResolveEscapesAndMergeText) {
    const std::vector<NoteInline> expected = {
        text("a *b* "),
        {NoteInline::Bold{{text("c "), {NoteInline::Code{"d"}}}}},
        text(" \\e "),
        {NoteInline::NoteLink{"n1", "see"}},
        {NoteInline::Attachment{"a1", "pic"}},
    };
    EXPECT_EQ(NoteMarkupParser::inlines(
                  "a \\*b\\* **c `d`** \\e [see](tembra-note://n1)![pic](tembra-attachment://a1)"),
              expected);
}

TEST(NoteMarkupParser, DeepNestingStaysWithinTheCap) {
    const int cap = NoteMarkupParser::maxNestingDepth;
    const auto quotes = NoteMarkupParser::parse(std::string(100'000, '>') + " deep").blocks;
    EXPECT_EQ(depth(quotes), cap);

    std::string stairs;
    for (int level = 0; level < 200; ++level)
        stairs += std::string(static_cast<std::size_t>(level) * 2, ' ') + "- step\n";
    EXPECT_EQ(depth(NoteMarkupParser::parse(stairs).blocks), cap);

    std::string shallow = std::string(5, '>') + " five";
    EXPECT_EQ(depth(NoteMarkupParser::parse(shallow).blocks), 5);
}

}  // namespace note_markup_parser_test
