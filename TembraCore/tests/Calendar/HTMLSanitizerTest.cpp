#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TembraCore/Calendar/DescriptionHash.h"
#include "TembraCore/Calendar/HTMLAnchorScanner.h"
#include "TembraCore/Calendar/HTMLSanitizer.h"

using TembraCore::SanitizedText;
namespace HTMLSanitizer = TembraCore::HTMLSanitizer;
namespace DescriptionHash = TembraCore::DescriptionHash;

namespace html_sanitizer_test {

using Span = SanitizedText::LinkSpan;

Span span(std::size_t lower, std::size_t upper, std::string url) {
    return Span{{lower, upper}, std::move(url)};
}

}  // namespace html_sanitizer_test

using html_sanitizer_test::span;

TEST(HTMLSanitizer, TurnsDescriptionsIntoPlainTextWithLinks) {
    struct Case {
        std::string name;
        std::optional<std::string> description;
        SanitizedText expected;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {}},
        {"empty", "", {}},
        {"plain text passes", "Bring the slides.", {"Bring the slides."}},
        {"an https anchor becomes its text and one span",
         R"(See <a href="https://example.org/agenda">the agenda</a> today.)",
         {"See the agenda today.", {span(4, 14, "https://example.org/agenda")}}},
        {"single quotes, an upper-case scheme and tags inside the link text",
         "<A HREF='HTTPS://example.org'><b>Join</b> now</A>",
         {"Join now", {span(0, 8, "HTTPS://example.org")}}},
        {"an unquoted address with an entity",
         "<a href=https://x.org/a?b=1&amp;c=2>x</a>",
         {"x", {span(0, 1, "https://x.org/a?b=1&c=2")}}},
        {"mailto is a link",
         R"(<a href="mailto:ana@example.org">Ana</a>)",
         {"Ana", {span(0, 3, "mailto:ana@example.org")}}},
        {"a script scheme keeps only the text",
         R"x(<a href="javascript:alert(1)">click</a>)x",
         {"click"}},
        {"a file-transfer scheme keeps only the text",
         R"(<a href="ftp://x.org/f">file</a>)",
         {"file"}},
        {"no scheme keeps only the text", R"(<a href="example.org">site</a>)", {"site"}},
        {"characters beyond ASCII in an address are escaped",
         "<a href=\"https://de.wikipedia.org/wiki/K\u00f6ln\">K\u00f6ln</a>",
         {"K\u00f6ln", {span(0, 5, "https://de.wikipedia.org/wiki/K%C3%B6ln")}}},
        {"an address that does not parse keeps only the text",
         R"(<a href="https://exa mple.org">site</a>)",
         {"site"}},
        {"an empty link text gives an empty span",
         R"(a <a href="https://x.org"></a>b)",
         {"a b", {span(2, 2, "https://x.org")}}},
        {"an unclosed anchor is a tag", R"(<a href="https://x.org">unclosed)", {"unclosed"}},
        {"line-break tags",
         "one<br>two</p>three<BR />four</div>five</li>",
         {"one\ntwo\nthree\nfour\nfive"}},
        {"entities after tags stay literal",
         "&lt;b&gt;word&lt;/b&gt; &quot;q&quot; &#39;s&apos;",
         {"<b>word</b> \"q\" 's'"}},
        {"an escaped entity is decoded once", "&amp;lt; &amp;#39;", {"&lt; &#39;"}},
        {"decimal references",
         "it&#8217;s&#160;here &#0; &#99999999;",
         {"it\u2019s\u00a0here \uFFFD \uFFFD"}},
        {"spaces and tabs", "  a \t\t b  \n\t c\t&nbsp;", {"a b\nc"}},
        {"blank lines inside stay, outside go",
         "\n\n para one\n\n\npara two \n\n",
         {"para one\n\n\npara two"}},
        {"carriage returns end lines with their line feed", "one \r\ntwo\r\n", {"one\ntwo"}},
        {"spans count bytes over emoji and accents",
         "\U0001F44B\U0001F3FD <a href='https://x.org'>caf\u00e9 \U0001F389</a> ok",
         {"\U0001F44B\U0001F3FD caf\u00e9 \U0001F389 ok", {span(9, 19, "https://x.org")}}},
        {"two links",
         R"(<a href="https://a.org">A</a> and <a href="https://b.org">B</a>)",
         {"A and B", {span(0, 1, "https://a.org"), span(6, 7, "https://b.org")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTMLSanitizer::sanitize(c.description), c.expected) << c.name;
    EXPECT_EQ(HTMLSanitizer::sanitizedText("<i>x</i>"), "x");
}

// Link marker characters in the description itself would pair up with the real anchor's
// markers and move its span onto the wrong words.
TEST(HTMLSanitizer, MarkerCharactersInTheInputNeverMoveASpan) {
    const std::string description =
        "\uE000evil\uE001 <a href='https://x.org'>real</a> \uE001&#57344;";
    EXPECT_EQ(HTMLSanitizer::sanitize(description),
              (SanitizedText{"evil real", {span(5, 9, "https://x.org")}}));
}

// A tag that swallows one anchor's markers must not give its address to the next link.
TEST(HTMLSanitizer, ALinkSwallowedByATagLeavesLaterLinksTheirOwnAddress) {
    const std::string description =
        R"(<b title="<a href='https://one.org'>one</a>">x</b> <a href="https://two.org">two</a>)";
    EXPECT_EQ(HTMLSanitizer::sanitize(description),
              (SanitizedText{"x two", {span(2, 5, "https://two.org")}}));
}

TEST(HTMLSanitizer, DescriptionsLongerThanTheBoundAreCutAtACharacter) {
    const std::string description = std::string(HTMLSanitizer::maxInputBytes - 1, 'a') + "\u00e9z";
    const std::string text = HTMLSanitizer::sanitizedText(description);
    EXPECT_EQ(text, std::string(HTMLSanitizer::maxInputBytes - 1, 'a'));
}

TEST(DescriptionHash, IsTheSHA256OfTheSanitisedText) {
    const std::string emptyDigest =
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(DescriptionHash::hash(std::nullopt), emptyDigest);
    EXPECT_EQ(DescriptionHash::hash(""), emptyDigest);
    EXPECT_EQ(DescriptionHash::hash("<p></p>"), emptyDigest);
    // SHA-256 of "abc".
    EXPECT_EQ(DescriptionHash::hash("<b>abc</b>"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(
        DescriptionHash::hash("<p>Weekly <b>sync</b></p>&nbsp;<a href='https://x.org'>notes</a>"),
        DescriptionHash::hash("Weekly   sync\n notes"));
    EXPECT_NE(DescriptionHash::hash("Weekly sync"), DescriptionHash::hash("Weekly sync!"));
}

namespace html_sanitizer_test {

const char16_t* const anchorPattern =
    u"(?i)<a\\b[^>]*?\\bhref\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)[^>]*>([\\s\\S]*?)</a\\s*>";

// The anchors the backtracking expression finds, in code-point positions. Compiling the
// case-insensitive expression is slow, so it is compiled once.
std::vector<TembraCore::HTMLAnchorMatch> regexAnchors(const icu::RegexPattern& pattern,
                                                      const std::u32string& text) {
    const auto unicode = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(unicode, status));
    const auto at = [&](std::int32_t unit) {
        return static_cast<std::size_t>(unicode.countChar32(0, unit));
    };
    std::vector<TembraCore::HTMLAnchorMatch> matches;
    while (matcher->find(status) && U_SUCCESS(status))
        matches.push_back({at(matcher->start(status)), at(matcher->end(status)),
                           at(matcher->start(1, status)), at(matcher->end(1, status)),
                           at(matcher->start(2, status)), at(matcher->end(2, status))});
    EXPECT_TRUE(U_SUCCESS(status));
    return matches;
}

}  // namespace html_sanitizer_test

// The linear scanner must find exactly what the expression finds, including the matches its
// backtracking settles on when a quoted address never closes or an anchor is never ended.
TEST(HTMLAnchorScanner, FindsWhatTheAnchorExpressionFinds) {
    // Pieces weighted towards anchors, so that about one text in twelve holds one, including
    // quoted addresses that never close and anchors that never end.
    const std::vector<std::u32string> pieces = {U"<a href=", U"<A HREF=",   U"<a\thref = ",
                                                U"<a",       U"<a x",       U" href=",
                                                U"href",     U"=",          U"\"",
                                                U"\"",       U"'",          U">",
                                                U">",        U">",          U"</a>",
                                                U"</a>",     U"</A >",      U"</a",
                                                U" ",        U"x",          U"x",
                                                U"\u0301",   U"\u200d",     U"_",
                                                U"\n",       U"\U0001F389", U"https://x.org"};
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString(html_sanitizer_test::anchorPattern), 0, parseError, status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int round = 0; round < 20000; ++round) {
        std::u32string text;
        for (int count = length(random); count > 0; --count)
            text += pieces[piece(random)];
        ASSERT_EQ(TembraCore::findHTMLAnchors(text),
                  html_sanitizer_test::regexAnchors(*pattern, text))
            << "round " << round;
    }
}
