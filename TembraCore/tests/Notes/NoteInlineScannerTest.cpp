#include <gtest/gtest.h>

#include <string>

#include "TembraCore/Notes/NoteInlineScanner.h"

using namespace TembraCore;

namespace note_inline_scanner_test {

std::string describe(const std::vector<NoteInlineNode>& nodes);

// "kind(payload)@range/content{children}"; the marks are implied by range and content, and
// every node is checked to be laid out that way.
std::string describe(const NoteInlineNode& node) {
    using K = NoteInlineNode::Kind;
    std::string text = std::visit(
        [](const auto& kind) -> std::string {
            using Case = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Case, K::Code>)
                return "code(" + kind.code + ")";
            else if constexpr (std::is_same_v<Case, K::Link>)
                return "link(" + kind.label + "|" + kind.url + ")";
            else if constexpr (std::is_same_v<Case, K::Image>)
                return "image(" + kind.alt + "|" + kind.url + ")";
            else if constexpr (std::is_same_v<Case, K::NoteLink>)
                return "note(" + kind.label + "|" + kind.noteId + ")";
            else if constexpr (std::is_same_v<Case, K::Attachment>)
                return "attachment(" + kind.alt + "|" + kind.attachmentId + ")";
            else if constexpr (std::is_same_v<Case, K::Escape>)
                return "escape(" + kind.character + ")";
            else if constexpr (std::is_same_v<Case, K::Bold>)
                return "bold";
            else if constexpr (std::is_same_v<Case, K::Italic>)
                return "italic";
            else if constexpr (std::is_same_v<Case, K::Highlight>)
                return "highlight";
            else
                return "strike";
        },
        node.kind.value);
    text += "@" + std::to_string(node.range.lowerBound) + "-" +
            std::to_string(node.range.upperBound) + "/" + std::to_string(node.content.lowerBound) +
            "-" + std::to_string(node.content.upperBound);
    if (!node.children.empty())
        text += "{" + describe(node.children) + "}";
    const bool laidOut = node.openMark.lowerBound == node.range.lowerBound &&
                         node.openMark.upperBound == node.content.lowerBound &&
                         node.closeMark.lowerBound == node.content.upperBound &&
                         node.closeMark.upperBound == node.range.upperBound;
    return laidOut ? text : text + "!marks";
}

std::string describe(const std::vector<NoteInlineNode>& nodes) {
    std::string text;
    for (const auto& node : nodes)
        text += (text.empty() ? "" : " ") + describe(node);
    return text;
}

int depth(const std::vector<NoteInlineNode>& nodes) {
    int deepest = 0;
    for (const auto& node : nodes)
        deepest = std::max(deepest, 1 + depth(node.children));
    return deepest;
}

TEST(NoteInlineScanner, FindsTheConstructsOfTheGrammar) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain words only", ""},
        {"**bold**", "bold@0-8/2-6"},
        {"**a", ""},
        {"****", ""},
        {"*a **b** c*", "italic@0-4/1-3 italic@4-7/5-6 italic@7-11/8-10"},
        {"snake_case_name", "italic@5-11/6-10"},
        {"**a *b* c**", "bold@0-11/2-9{italic@4-7/5-6}"},
        {"__a _b_ c__", "bold@0-11/2-9{italic@4-7/5-6}"},
        {"==mark== ~~gone~~", "highlight@0-8/2-6 strike@9-17/11-15"},
        {"=a= ~a~", ""},
        {"``", ""},
        {"`x`", "code(x)@0-3/1-2"},
        {"`*not bold*`", "code(*not bold*)@0-12/1-11"},
        {"\\*", "escape(*)@0-2/1-2"},
        {"\\a \\", ""},
        {"[a\\]b](u)", "link(a]b|u)@0-9/1-5"},
        {"[a] (u)", ""},
        {"[*a*](u)", "link(*a*|u)@0-8/1-4"},
        {"[a](<b c>)", "link(a|b c)@0-10/1-2"},
        {"[a](<>)", "link(a|)@0-7/1-2"},
        {"[a](<b)", ""},
        {"[a](<b>c)", ""},
        {"[a]( b (c) d)", "link(a|b (c)@0-10/1-2"},
        {"[](\\))", "link(|))@0-6/1-1"},
        {"[x](tembra-note://)", "link(x|tembra-note://)@0-19/1-2"},
        {"[x](tembra-note://abc)", "note(x|abc)@0-22/1-2"},
        {"![alt](tembra-attachment://a1)", "attachment(alt|a1)@0-30/2-5"},
        {"![alt](pic.png)", "image(alt|pic.png)@0-15/2-5"},
        {"! [alt](pic.png)", "link(alt|pic.png)@2-16/3-6"},
        {"\xF0\x9F\x98\x80`c`", "code(c)@2-5/3-4"},
        {"e\xCC\x81*x*", "italic@2-5/3-4"},
        {"*\xCC\x81x*", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(NoteInlineScanner::scan(c.text)), c.expected) << c.text;
}

TEST(NoteInlineScanner, BoldNodeHasEveryRangeOfTheExample) {
    const auto nodes = NoteInlineScanner::scan("**bold**");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].range, (NoteTextRange{0, 8}));
    EXPECT_EQ(nodes[0].openMark, (NoteTextRange{0, 2}));
    EXPECT_EQ(nodes[0].content, (NoteTextRange{2, 6}));
    EXPECT_EQ(nodes[0].closeMark, (NoteTextRange{6, 8}));
    EXPECT_TRUE(nodes[0].children.empty());
    EXPECT_TRUE(nodes[0].kind.isStyle());
}

// Alternating italic and highlight markers, each closed in reverse order.
std::string nested(int levels) {
    std::string open;
    std::string close;
    for (int level = 0; level < levels; ++level) {
        const std::string marker = level % 2 == 0 ? "*" : "==";
        open += marker;
        close = marker + close;
    }
    return open + "x" + close;
}

TEST(NoteInlineScanner, NestingBeyondTheCapLeavesTheOuterMarkersAsText) {
    EXPECT_EQ(depth(NoteInlineScanner::scan(nested(10))), 10);
    const int cap = NoteInlineScanner::maxNestingDepth;
    EXPECT_EQ(depth(NoteInlineScanner::scan(nested(cap))), cap);
    // Once the outer spans fail, their inner markers pair up differently; whatever they form
    // stays within the cap, however deep the input nests.
    for (const int levels : {cap + 1, cap + 8, 30'000}) {
        const auto tooDeep = NoteInlineScanner::scan(nested(levels));
        EXPECT_LE(depth(tooDeep), cap) << levels;
        ASSERT_FALSE(tooDeep.empty());
        EXPECT_LT(tooDeep.front().range.length(), static_cast<std::int64_t>(nested(levels).size()));
    }
}

}  // namespace note_inline_scanner_test
