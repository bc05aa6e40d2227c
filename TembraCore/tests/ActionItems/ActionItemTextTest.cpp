#include <gtest/gtest.h>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/ActionItems/ExtractedDueDay.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore {
namespace action_item_text_test {

TEST(DescriptionKeyTest, FoldsCaseAndMarksAndCollapsesWhiteSpaceOnly) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {"  Send   the Report ", "send the report"},
        {"Send\tthe\nreport", "send the report"},
        {"Café Résumé", "cafe resume"},
        {"CAFE\u0301 re\u0301sume\u0301", "cafe resume"},  // decomposed accents
        {"Straße", "strasse"},
        {"\u00a0Ωμέγα\u3000ΈΡΓΟ\u2003", "ωμεγα εργο"},  // no-break, ideographic and em spaces
        {"Ship it.", "ship it."},
        {"Pay 1,000 € by Q3!", "pay 1,000 € by q3!"},
        {" \n\t ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptionKey(c.text), c.key) << c.text.value_or("<none>");
    EXPECT_NE(descriptionKey("Ship it."), descriptionKey("ship it"));
}

TEST(DescriptionKeyTest, TrimsUnicodeBlanksAtTheEndsOnly) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u00a0 a  b\n\u2028"), "a  b");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("é"), "é");
}

TEST(ExtractedDueDayTest, AcceptsOnlyExistingDaysInTheExactASCIIForm) {
    struct Case {
        std::optional<std::string> text;
        std::optional<ExtractedDueDay> day;
    };
    const std::vector<Case> cases = {
        {" 2024-02-29 ", ExtractedDueDay{2024, 2, 29}},
        {"\n2026-03-05\t", ExtractedDueDay{2026, 3, 5}},
        {"\u00a02026-03-05\u3000", ExtractedDueDay{2026, 3, 5}},
        {"2000-02-29", ExtractedDueDay{2000, 2, 29}},
        {"0000-01-01", ExtractedDueDay{0, 1, 1}},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-04-31", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2026-3-5", std::nullopt},
        {"26-03-05", std::nullopt},
        {"2026/03/05", std::nullopt},
        {"2026-03-05T10:00", std::nullopt},
        {"2026-03-05-", std::nullopt},
        {"-2026-03-05", std::nullopt},
        {"2026--03-05", std::nullopt},
        {"+202-03-05", std::nullopt},
        {"2026-03- 5", std::nullopt},
        {"\uff12\uff10\uff12\uff16-03-05", std::nullopt},  // full-width digits
        {"\u0662\u0660\u0662\u0666-03-05", std::nullopt},  // Arabic-Indic digits
        {"next Friday", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {std::string(300, ' ') + "2026-03-05", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractedDueDay::parse(c.text), c.day) << c.text.value_or("<none>");
}

TEST(ExtractedDueDayTest, WritesPaddedISOAndStartsTheDayInTheZone) {
    EXPECT_EQ((ExtractedDueDay{987, 4, 9}).isoText(), "0987-04-09");
    EXPECT_EQ((ExtractedDueDay{2026, 12, 31}).isoText(), "2026-12-31");
    const auto tokyo = *GregorianCalendar::inTimeZone("Asia/Tokyo");
    const auto york = *GregorianCalendar::inTimeZone("America/New_York");
    // 2026-03-04T15:00Z and 2026-03-05T05:00Z.
    EXPECT_EQ((ExtractedDueDay{2026, 3, 5}).startOfDayMs(tokyo), 1'772'636'400'000);
    EXPECT_EQ((ExtractedDueDay{2026, 3, 5}).startOfDayMs(york), 1'772'686'800'000);
}

}  // namespace action_item_text_test
}  // namespace TembraCore
