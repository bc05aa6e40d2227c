#include "TembraCore/Database/SearchQuery.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {
namespace {

using namespace std::string_literals;

struct SanitizeCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
};

TEST(FTSQuerySanitizer, QuotesEveryWordAsAPrefixQuery) {
    const SanitizeCase cases[] = {
        {"empty", "", std::nullopt},
        {"only white space", " \t\r\n \v\f", std::nullopt},
        {"only no-break and ideographic spaces", "\u00A0\u3000\u2009", std::nullopt},
        {"one word", "budget", R"("budget"*)"},
        {"quoted word", R"(budget Q3 "draft")", R"("budget"* "Q3"* """draft"""*)"},
        {"lone quote", R"(")", R"(""""*)"},
        {"operator", "NOT", R"("NOT"*)"},
        {"runs and edges of white space", "  a \t\n b  ", R"("a"* "b"*)"},
        {"no-break space separates", "caf\u00E9\u00A0cr\u00E8me", "\"caf\u00E9\"* \"cr\u00E8me\"*"},
        {"line and paragraph separators", "a\u2028b\u2029c\u0085d", R"("a"* "b"* "c"* "d"*)"},
        {"zero-width space is no white space", "a\u200Bb", "\"a\u200Bb\"*"},
        {"punctuation stays inside the word", "title:(x-y)^*", R"("title:(x-y)^*"*)"},
        {"NUL separates", "a\0b"s, R"("a"* "b"*)"},
        {"only NUL", "\0\0"s, std::nullopt},
        {"invalid UTF-8 stays in its word", "caf\xC3 \xFF\xFE", "\"caf\xC3\"* \"\xFF\xFE\"*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FTSQuerySanitizer::sanitize(c.input), c.expected);
    }
}

// A full-text table as the account files have them: unicode61 with diacritics removed.
class SanitizedSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.execute(
            "CREATE VIRTUAL TABLE notes_fts USING fts5(title, body_markdown, "
            "tokenize='unicode61 remove_diacritics 2')");
        for (const auto& [title, body] : documents_) {
            db_.execute("INSERT INTO notes_fts(title, body_markdown) VALUES (?, ?)", {title, body});
        }
    }

    // The titles of the rows matching the sanitised query; throws what SQLite reports.
    std::set<std::string> search(const std::string& query) {
        std::set<std::string> titles;
        const auto expression = FTSQuerySanitizer::sanitize(query);
        if (!expression) {
            return titles;
        }
        for (const auto& row :
             db_.fetchAll("SELECT title FROM notes_fts WHERE notes_fts MATCH ?", {*expression})) {
            titles.insert(row.text("title"));
        }
        return titles;
    }

    SQLite::Connection db_{":memory:", false};
    const std::vector<std::pair<std::string, std::string>> documents_ = {
        {"cafe-precomposed", "Caf\u00E9 cr\u00E8me with the team"},
        {"cafe-plain", "cafe noir"},
        {"resume-decomposed", "re\u0301sume\u0301 draft"},
        {"budget", "budget Q3 \"draft\" for review"},
        {"notable", "notable news"},
        {"email", "send the e-mail tomorrow"},
        {"dash", "pros - cons"},
    };
};

TEST_F(SanitizedSearch, NoInputIsASyntaxError) {
    const std::string nasty[] = {
        R"(")",
        R"("")",
        R"("unbalanced)",
        R"(a "b" c")",
        "NOT",
        "AND OR NOT",
        "a OR",
        "NEAR(a b, 3)",
        "-",
        "- -- ---",
        "*",
        "**",
        "^budget",
        "(",
        ")",
        "((a) OR b",
        "{title body_markdown}: x",
        "title:budget",
        "-title:budget",
        "+",
        "'",
        "\\",
        "'; DROP TABLE notes_fts; --",
        "%_",
        "caf\u00E9\u00A0cr\u00E8me",
        "\u0301",
        "\u0301\u0301 cafe",
        "\u200B",
        "\uFEFF",
        "\U0001F600 budget",
        "\u05E9\u05DC\u05D5\u05DD",
        "\0"s,
        "a\0b"s,
        "budget\0\"draft"s,
        "\xFF\xFE",
        "caf\xC3",
        "\xED\xA0\x80",
        std::string(10000, 'x'),
        std::string(500, '"'),
    };
    for (const auto& input : nasty) {
        SCOPED_TRACE(input.substr(0, 40));
        EXPECT_NO_THROW(search(input));
    }
    std::string manyWords;
    for (int i = 0; i < 2000; ++i) {
        manyWords += "w" + std::to_string(i) + " ";
    }
    EXPECT_NO_THROW(search(manyWords));
}

TEST_F(SanitizedSearch, FindsWordsByPrefixWithAndWithoutAccents) {
    const std::set<std::string> cafes = {"cafe-precomposed", "cafe-plain"};
    const std::pair<std::string, std::set<std::string>> cases[] = {
        {"cafe", cafes},
        {"caf\u00E9", cafes},
        {"CAF\u00C9", cafes},
        {"cafe\u0301", cafes},
        {"caf", cafes},
        {"creme", {"cafe-precomposed"}},
        {"resume", {"resume-decomposed"}},
        {"r\u00E9sum\u00E9", {"resume-decomposed"}},
        {"budget \"draft\"", {"budget"}},
        {"budget Q3", {"budget"}},
        {"draft", {"budget", "resume-decomposed"}},
        {"NOT", {"notable"}},
        {"e-mail", {"email"}},
        {"budget\0draft"s, {"budget"}},
        {"cafe nothing-like-this", {}},
        {"-", {}},
        {"- budget", {"budget"}},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(search(query), expected);
    }
}

TEST(ShortSHA256Hex, IsTheFirstSixteenHexDigitsOfTheDigest) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c14"},
        {"abc", "ba7816bf8f01cfea"},
        {"caf\u00E9", "850f7dc43910ff89"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(shortSHA256Hex(text), digest);
    }
}

}  // namespace
}  // namespace TembraCore
