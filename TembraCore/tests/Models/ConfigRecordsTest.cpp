#include <gtest/gtest.h>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Models/CalendarRecords.h"
#include "TembraCore/Models/ConsentRecords.h"
#include "TembraCore/Models/PreferenceRecords.h"
#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {
namespace {

SQLite::Row row(std::vector<std::string> columns, std::vector<SQLite::Value> values) {
    return SQLite::Row(std::make_shared<const std::vector<std::string>>(std::move(columns)),
                       std::move(values));
}

TEST(ConfigRecordsTest, CalendarEventContentIgnoresOnlyIdentityVersionTagAndWriteTimes) {
    CalendarEvent base("", std::nullopt);
    EXPECT_FALSE(base.isAllDay);
    EXPECT_FALSE(base.isVirtual);
    EXPECT_EQ(base.sourceSub, std::nullopt);
    base.title = "Standup";
    base.description = "Agenda";

    auto restamped = base;
    restamped.id = "other";
    restamped.etag = "v2";
    restamped.createdAtMs = 1;
    restamped.updatedAtMs = 2;
    EXPECT_NE(restamped, base);
    EXPECT_TRUE(restamped.hasSameContent(base));

    for (auto change : std::initializer_list<void (*)(CalendarEvent&)>{
             [](CalendarEvent& e) { e.title = "Retro"; },
             [](CalendarEvent& e) { e.cancellationState = "cancelled"; },
             [](CalendarEvent& e) { e.description = "Agenda!"; },
             [](CalendarEvent& e) { e.isAllDay = true; },
         }) {
        auto changed = base;
        change(changed);
        EXPECT_FALSE(changed.hasSameContent(base));
    }
}

TEST(ConfigRecordsTest, OverviewBulletsReadOnlyAnArrayOfTexts) {
    struct Case {
        std::optional<std::string> body;
        std::vector<std::string> bullets;
    };
    const Case cases[] = {
        {std::nullopt, {}},   {"[]", {}},          {"not json", {}},
        {R"({"a":"b"})", {}}, {R"(["a", 1])", {}}, {R"(["one", "two"])", {"one", "two"}},
    };
    for (const auto& c : cases) {
        EventDescriptionOverview overview("", "event", "hash");
        EXPECT_EQ(overview.generatedAtMs, std::nullopt);
        overview.bodyJson = c.body;
        EXPECT_EQ(overview.bullets(), c.bullets) << c.body.value_or("<absent>");
    }
}

TEST(ConfigRecordsTest, RequiredColumnsMustBePresentAndNotNull) {
    EXPECT_EQ(AppPref::fromRow(row({"key", "updated_at"}, {std::string("k"), std::int64_t{7}})),
              (AppPref{"k", std::nullopt, 7}));
    try {
        AppPref::fromRow(
            row({"key", "value", "updated_at"}, {std::string("k"), std::string("v"), nullptr}));
        FAIL() << "a NULL required column was read";
    } catch (const RowDecodingError& error) {
        EXPECT_EQ(error.key(), "updated_at");
    }
    EXPECT_THROW(ConsentPolicy::fromRow(row({"id", "scope"}, {std::string("i"), std::string("g")})),
                 RowDecodingError);
    EXPECT_THROW(
        CalendarEvent::fromRow(row({"id", "is_all_day", "is_virtual"},
                                   {std::string("i"), std::string("yes"), std::int64_t{0}})),
        RowDecodingError);
    const auto event = CalendarEvent::fromRow(row(
        {"id", "is_all_day", "is_virtual"}, {std::string("i"), std::int64_t{1}, std::int64_t{0}}));
    EXPECT_TRUE(event.isAllDay);
    EXPECT_FALSE(event.isVirtual);
}

TEST(ConfigRecordsTest, DownloadStatesDifferingOnlyInRetriesAreNotEqual) {
    MurmoraDownloadState state{
        "m", "paused", 5, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt};
    auto retried = state;
    retried.retryCount = 1;
    EXPECT_NE(state, retried);
}

}  // namespace
}  // namespace TembraCore
