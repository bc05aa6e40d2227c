#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TembraCore/Notes/NoteInlineScanner.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/Notes/NoteMarkupSerializer.h"

using namespace TembraCore;

namespace note_markup_serializer_test {

NoteInline text(std::string value) {
    return {NoteInline::Text{std::move(value)}};
}

NoteBlock paragraph(std::string value) {
    return {NoteBlock::Paragraph{{text(std::move(value))}}};
}

std::string roundTrip(std::string_view markdown) {
    return NoteMarkupSerializer::serialize(NoteMarkupParser::parse(markdown).blocks);
}

TEST(NoteMarkupSerializer, WritesTheCanonicalForm) {
    std::vector<NoteBlock::Item> ten;
    for (int k = 1; k <= 10; ++k)
        ten.push_back({paragraph("i" + std::to_string(k))});
    ten.back().push_back(paragraph("more"));

    struct Case {
        std::vector<NoteBlock> blocks;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{paragraph("a-b #c =d")}, "a\\-b \\#c \\=d"},
        {{{NoteBlock::Heading{9, {text("x")}}}}, "###### x"},
        {{{NoteBlock::Heading{0, {text("x")}}}}, "# x"},
        {{{NoteBlock::Paragraph{{{NoteInline::Link{"a", "b c"}}}}}}, "[a](<b c>)"},
        {{{NoteBlock::Paragraph{{{NoteInline::Link{"a", "https://x.org/p"}}}}}},
         "[a](https://x.org/p)"},
        {{{NoteBlock::Paragraph{{{NoteInline::NoteLink{"y", "x"}}}}}}, "[x](tembra-note://y)"},
        {{{NoteBlock::Paragraph{{{NoteInline::Attachment{"id", "alt"}}}}}},
         "![alt](tembra-attachment://id)"},
        {{{NoteBlock::Paragraph{{{NoteInline::Bold{{text("b")}}},
                                 {NoteInline::Italic{{text("i")}}},
                                 {NoteInline::Code{"c*"}},
                                 {NoteInline::Highlight{{text("h")}}},
                                 {NoteInline::Strikethrough{{text("s")}}},
                                 {NoteInline::Image{"p.png", "pic"}}}}}},
         "**b***i*`c*`==h==~~s~~![pic](p.png)"},
        {{{NoteBlock::Quote{{paragraph("a"), paragraph("b")}}}}, "> a\n>\n> b"},
        {{{NoteBlock::BulletList{{{paragraph("a"), {NoteBlock::BulletList{{{paragraph("b")}}}}}}}}},
         "- a\n  - b"},
        {{{NoteBlock::BulletList{std::vector<NoteBlock::Item>(1)}}}, "- "},
        {{{NoteBlock::TaskItem{true, {text("done")}}}, {NoteBlock::TaskItem{false, {}}}},
         "- [x] done\n\n- [ ] "},
        {{{NoteBlock::CodeBlock{"js", "a\nb"}}, {NoteBlock::ThematicBreak{}}},
         "```js\na\nb\n```\n\n---"},
        {{{NoteBlock::OrderedList{ten}}},
         "1. i1\n2. i2\n3. i3\n4. i4\n5. i5\n6. i6\n7. i7\n8. i8\n9. i9\n10. i10\n    more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteMarkupSerializer::serialize(c.blocks), c.expected) << c.expected;
}

TEST(NoteMarkupSerializer, EscapedTextAndDestinationsReadBackWhole) {
    for (const std::string value :
         {"a-b #c =d", "\\ ` * _ [ ] ( ) # = ! > - ~", "e\xCC\x81*\xCC\x81"}) {
        const auto written = NoteMarkupSerializer::serialize({paragraph(value)});
        EXPECT_EQ(NoteMarkupParser::parse(written).blocks, std::vector<NoteBlock>{paragraph(value)})
            << written;
    }
    // A ">" cannot stand inside angle brackets and a bare backslash would escape the next
    // character, so both are written in the escaped bare form.
    for (const std::string url : {"a>b(c", "a\\b", "x y", "<lead", "plain", "()"}) {
        const std::vector<NoteBlock> blocks = {
            {NoteBlock::Paragraph{{{NoteInline::Link{"l", url}}}}}};
        const auto written = NoteMarkupSerializer::serialize(blocks);
        EXPECT_EQ(NoteMarkupParser::parse(written).blocks, blocks) << written;
    }
}

TEST(NoteMarkupSerializer, OrderedListsAreNumberedFromOne) {
    EXPECT_EQ(roundTrip("1. a\n\n2. b"), "1. a\n\n1. b");
    EXPECT_EQ(roundTrip("7. a\n3. b"), "1. a\n2. b");
}

TEST(PlainText, ReducesBlocksToText) {
    const auto blocks = NoteMarkupParser::parse("# A\n\n---\n\nB").blocks;
    EXPECT_EQ(PlainText::singleLine(blocks), "A B");
    EXPECT_EQ(PlainText::fromMarkdown("# A\r\n\r\n---\r\n\r\nB"), "A\n\nB");
    EXPECT_EQ(PlainText::singleLine(NoteMarkupParser::parse("- [x] **bought** milk").blocks),
              "bought milk");
    EXPECT_EQ(PlainText::fromMarkdown("> [link](u) ![alt](p)\n\n- a\n  - b\n\n```\ncode\n```"),
              "link alt\na\nb\ncode");
}

TEST(PlainText, ExcerptCutsAtTheLimitInCharacters) {
    std::string exact;
    while (exact.size() < 200)
        exact += exact.size() + 5 <= 200 ? "word " : "x";
    exact.back() = 'z';
    ASSERT_EQ(exact.size(), 200u);
    const auto excerpt = [](const std::string& body) {
        return PlainText::excerpt(NoteMarkupParser::parse(body).blocks, 200);
    };
    EXPECT_EQ(excerpt(exact), exact);
    const std::string longer = exact.substr(0, 199) + " z";
    ASSERT_EQ(longer.size(), 201u);
    EXPECT_EQ(excerpt(longer), exact.substr(0, 199) + "…");
    EXPECT_EQ(excerpt(""), "");
    EXPECT_EQ(excerpt("  a \t\n\n  b\u00a0c  "), "a b c");
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string emojis;
    for (int k = 0; k < 201; ++k)
        emojis += emoji;
    std::string first200;
    for (int k = 0; k < 200; ++k)
        first200 += emoji;
    EXPECT_EQ(excerpt(emojis), first200 + "…");
}

// Bodies assembled from the grammar's own pieces, so that every construct meets every other.
std::string generatedBody(std::mt19937& random) {
    static const std::vector<std::string> linePrefixes = {
        "",     "",       "",       "# ", "### ", "- ",  "* ",  "1. ",  "12. ", "> ",
        "> > ", "- [ ] ", "- [x] ", "  ", "    ", "```", "---", "  - ", ">"};
    static const std::vector<std::string> pieces = {"word",
                                                    " ",
                                                    " ",
                                                    "**",
                                                    "*",
                                                    "__",
                                                    "_",
                                                    "==",
                                                    "~~",
                                                    "`",
                                                    "\\",
                                                    "\\*",
                                                    "[",
                                                    "]",
                                                    "(",
                                                    ")",
                                                    "<",
                                                    ">",
                                                    "!",
                                                    "#",
                                                    "-",
                                                    "+",
                                                    "[l](u)",
                                                    "[n](tembra-note://id)",
                                                    "![a](tembra-attachment://x)",
                                                    "![i](<a b>)",
                                                    "`c`",
                                                    "caf\xC3\xA9",
                                                    "\xF0\x9F\x98\x80",
                                                    "e\xCC\x81",
                                                    "\t",
                                                    "1.",
                                                    "x_y_z",
                                                    "a\rb"};
    std::uniform_int_distribution<std::size_t> linesCount(1, 12);
    std::uniform_int_distribution<std::size_t> piecesCount(0, 10);
    std::string body;
    const auto lines = linesCount(random);
    for (std::size_t line = 0; line < lines; ++line) {
        body += linePrefixes[random() % linePrefixes.size()];
        const auto count = piecesCount(random);
        for (std::size_t k = 0; k < count; ++k)
            body += pieces[random() % pieces.size()];
        body += random() % 4 == 0 ? "\n\n" : "\n";
    }
    return body;
}

TEST(NoteMarkupRoundTrip, SerialisingAParsedBodyIsAFixedPointAfterOneRound) {
    const std::vector<std::string> bodies = {
        "# Plan\n\nShip **the *new* build** by `Friday`.\n\n- [ ] tests\n- [x] docs\n\n> quote\n> "
        "more\n\n1. one\n2. two\n   continued\n\n```sh\nmake\n```\n\n---\n\n[doc](tembra-note://n) "
        "![img](tembra-attachment://a)",
        "snake_case and a-b and #tag and x=y",
        "***x***",
        "[x](a>b) and [y](a\\\\b)",
        "- a\n  > q\n  ```\n  code\n  ```",
    };
    auto check = [](const std::string& body) {
        const std::string once = roundTrip(body);
        EXPECT_EQ(roundTrip(once), once) << "body: " << body << "\nonce: " << once;
    };
    for (const auto& body : bodies)
        check(body);
    std::mt19937 random(51);
    for (int k = 0; k < 2000; ++k)
        check(generatedBody(random));
}

TEST(NoteMarkupFuzz, HostileBodiesNeitherCrashNorStall) {
    const std::size_t size = 100'000;
    auto repeated = [&](const std::string& unit) {
        std::string body;
        while (body.size() < size)
            body += unit;
        return body;
    };
    const std::vector<std::string> hostile = {
        std::string(size, '['),
        std::string(size, '>'),
        std::string(size, '*'),
        std::string(size, '`'),
        std::string(size, '\\'),
        repeated("[a]("),
        repeated("!["),
        repeated("*=="),
        repeated("*==~~_"),
        repeated("**a *b"),
        repeated("[\\"),
        repeated("[x](<"),
        repeated("- "),
        repeated("  - a\n"),
        repeated("> - 1. "),
        repeated("`a``"),
        repeated("==x ~~y **z _w "),
    };
    for (const auto& body : hostile) {
        const auto document = NoteMarkupParser::parse(body);
        EXPECT_FALSE(NoteMarkupSerializer::serialize(document.blocks).empty())
            << body.substr(0, 20);
        for (const auto& node : NoteInlineScanner::scan(body))
            EXPECT_LE(node.range.upperBound, static_cast<std::int64_t>(body.size()));
    }
    std::mt19937 random(7);
    const std::string alphabet = "*_=~`[]()<>!\\#-+ x\n\t1.";
    for (int k = 0; k < 200; ++k) {
        std::string body(static_cast<std::size_t>(random() % 4000), ' ');
        for (auto& c : body)
            c = alphabet[random() % alphabet.size()];
        const auto document = NoteMarkupParser::parse(body);
        const std::string once = NoteMarkupSerializer::serialize(document.blocks);
        EXPECT_EQ(roundTrip(once), once) << body;
    }
}

}  // namespace note_markup_serializer_test
