#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TembraCore/Calendar/CalendarEventPalette.h"

TEST(CalendarEventPalette, KeyHueIsTheByteSumModuloEight) {
    using namespace TembraCore;
    EXPECT_EQ(CalendarEventPalette::hue(""), EventHue::graphite);
    EXPECT_EQ(CalendarEventPalette::hue("A"), EventHue::sage);          // 65 mod 8 = 1
    EXPECT_EQ(CalendarEventPalette::hue("\xC3\xA9"), EventHue::amber);  // 195 + 169 = 364
    EXPECT_EQ(CalendarEventPalette::hue("google-sub-1"), CalendarEventPalette::hue("1-bus-elgoog"));
}

TEST(CalendarEventPalette, AStoredNameWinsOnlyWhenItNamesAHue) {
    using namespace TembraCore;
    const std::string key = "A";  // sage
    struct Case {
        std::optional<std::string> stored;
        EventHue expected;
    };
    const Case cases[] = {
        {std::nullopt, EventHue::sage}, {"", EventHue::sage},          {"  \t ", EventHue::sage},
        {"crimson", EventHue::sage},    {"Teal", EventHue::sage},      {" teal\t", EventHue::teal},
        {"indigo", EventHue::indigo},   {"slate", EventHue::graphite}, {"clay", EventHue::rust},
        {"gold", EventHue::amber},      {"mauve", EventHue::plum},     {"fern", EventHue::indigo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarEventPalette::hue(key, c.stored), c.expected) << c.stored.value_or("-");
}
