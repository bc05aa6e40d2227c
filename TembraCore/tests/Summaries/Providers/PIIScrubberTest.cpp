#include <gtest/gtest.h>

#include "TembraCore/Summaries/Providers/PIIScrubber.h"
#include "TembraCore/Summaries/Providers/PromptEmailGuard.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace pii_scrubber_test {

struct ScrubCase {
    const char* name;
    const char* text;
    const char* expected;
    RedactionReport report;
};

TEST(PIIScrubber, ReplacesWhatThePatternsMatchAndLeavesLookAlikes) {
    const ScrubCase cases[] = {
        {"address and card",
         "mail ana@example.com, card 4111 1111-1111 1111 now",
         "mail [REDACTED_EMAIL], card [REDACTED_CARD] now",
         {1, 0, 1, 0}},
        {"upper-case uuid",
         "id 123E4567-E89B-12D3-A456-426614174000.",
         "id [REDACTED_UUID].",
         {0, 1, 0, 0}},
        {"uuid without hyphens", "id 123e4567e89b12d3a456426614174000", nullptr, {}},
        {"card without separators", "4111111111111111", nullptr, {}},
        {"date taken for a phone number",
         "due 2026-12-17 sharp",
         "due [REDACTED_PHONE] sharp",
         {0, 0, 0, 1}},
        {"dotted groups", "call 030.1234.5678", "call [REDACTED_PHONE]", {0, 0, 0, 1}},
        {"seven-digit local number", "call 555-1234", nullptr, {}},
        {"international",
         "call +49 30 1234 5678 today",
         "call [REDACTED_PHONE] today",
         {0, 0, 0, 1}},
        {"parenthesised area code", "(030) 1234-5678", "[REDACTED_PHONE]", {0, 0, 0, 1}},
        {"thousands comma", "we sold 4,462 units", nullptr, {}},
        {"decimal", "pi is 3.14 roughly", nullptr, {}},
        {"time", "at 10:30 today", nullptr, {}},
        {"version tag", "v12.34.56 and 12.34.56b", nullptr, {}},
        {"one-letter top-level domain", "ana@example.c", nullptr, {}},
        {"non-Latin top-level domain",
         "ana@example.\xD1\x80\xD1\x84",
         "[REDACTED_EMAIL]",
         {1, 0, 0, 0}},
        {"address digits never reach the phone pass",
         "x 030-1234-5678@mail.example.org",
         "x [REDACTED_EMAIL]",
         {1, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        const ScrubbedText scrubbed = PIIScrubber::scrub(test.text);
        EXPECT_EQ(scrubbed.text, test.expected ? test.expected : test.text) << test.name;
        EXPECT_EQ(scrubbed.report, test.report) << test.name;
    }
}

TEST(PIIScrubber, LogsTheReportOnlyWhenSomethingWasReplaced) {
    Testing::LogCapture capture;
    // Lines of earlier tests may still reach the new file; only what follows counts.
    const std::size_t earlier = capture.text().size();
    PIIScrubber::scrub("nothing here at all");
    EXPECT_EQ(capture.text().find("redactions", earlier), std::string::npos);

    PIIScrubber::scrub("ana@example.com paid with 4111 1111 1111 1111");
    EXPECT_NE(capture.text().find("redactions emails=1 uuids=0 cards=1 phones=0", earlier),
              std::string::npos);
}

TEST(PIIScrubber, CleanTextComesBackByteForByte) {
    const std::string text = "caf\xC3\xA9 \xFF bytes";
    EXPECT_EQ(PIIScrubber::scrub(text).text, text);
}

TEST(RedactionReport, TotalRefusesOverflow) {
    EXPECT_EQ((RedactionReport{1, 2, 3, 4}.total()), 10);
    EXPECT_THROW((RedactionReport{INT64_MAX, 1, 0, 0}.total()), std::overflow_error);
}

TEST(PromptEmailGuard, StripsAndCountsWithTheLocationWord) {
    Testing::LogCapture capture;
    const std::size_t earlier = capture.text().size();
    EXPECT_EQ(PromptEmailGuard::strip("to a@b.io and c@d.org", "user"),
              "to [REDACTED_EMAIL] and [REDACTED_EMAIL]");
    EXPECT_NE(
        capture.text().find("prompt @-guard: stripped 2 email-shaped token(s) at user", earlier),
        std::string::npos);
    EXPECT_EQ(PromptEmailGuard::strip("no address @ all", "system"), "no address @ all");
    EXPECT_EQ(capture.text().find("at system", earlier), std::string::npos);
    EXPECT_TRUE(PromptEmailGuard::isClean("a@b.c"));
    EXPECT_FALSE(PromptEmailGuard::isClean("A@B.CO"));
}

}  // namespace pii_scrubber_test
}  // namespace TembraCore
