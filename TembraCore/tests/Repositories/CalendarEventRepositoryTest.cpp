#include "TembraCore/Repositories/CalendarEventRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::MigratedDatabase;

CalendarEvent sourceEvent(std::string source, std::string sourceId, std::int64_t startsAtMs,
                          std::string title = "Standup") {
    CalendarEvent event("", std::move(title));
    event.sourceSub = std::move(source);
    event.sourceEventId = std::move(sourceId);
    event.startsAtMs = startsAtMs;
    event.endsAtMs = startsAtMs + 1'800'000;
    event.etag = "v1";
    event.attendeesJson = R"([{"email":"a@x.test"}])";
    return event;
}

std::vector<std::string> titles(const std::vector<CalendarEvent>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(event.title.value_or(""));
    return result;
}

class CalendarEventRepositoryTest : public ::testing::Test {
  protected:
    MigratedDatabase database{DatabaseTier::source};
    CalendarEventRepository events = database.repository<CalendarEventRepository>();
};

TEST_F(CalendarEventRepositoryTest, InsertAssignsIdentityAndTimesAndRoundTripsEveryField) {
    auto event = sourceEvent("src", "e1", 1000);
    event.timezone = "Europe/Berlin";
    event.isAllDay = true;
    event.cancellationState = "cancelled";
    event.remindersJson = "not json";

    const auto before = UTCClock::nowMillis();
    const auto stored = events.insert(event);

    EXPECT_EQ(stored.id.size(), 36u);
    ASSERT_TRUE(stored.createdAtMs && stored.updatedAtMs);
    EXPECT_GE(*stored.createdAtMs, before);
    EXPECT_EQ(stored.createdAtMs, stored.updatedAtMs);
    EXPECT_EQ(events.event(stored.id), stored);
    EXPECT_EQ(events.event("src", "e1"), stored);
    EXPECT_EQ(events.event("src", "e2"), std::nullopt);
}

TEST_F(CalendarEventRepositoryTest, UpsertOfAKnownPairKeepsIdAndCreationAndReplacesTheRest) {
    auto original = sourceEvent("src", "e1", 1000);
    original.createdAtMs = 5;
    const auto stored = events.upsertEvent(original);

    auto changed = sourceEvent("src", "e1", 2000, "Renamed");
    changed.id = "another-id";
    changed.createdAtMs = 99;
    const auto upserted = events.upsertEvent(changed);

    EXPECT_EQ(upserted.id, stored.id);
    EXPECT_EQ(upserted.createdAtMs, 5);
    EXPECT_EQ(upserted.title, "Renamed");
    EXPECT_EQ(upserted.startsAtMs, 2000);
    EXPECT_EQ(events.countEvents("src"), 1);
    EXPECT_EQ(events.event(stored.id), upserted);
}

TEST_F(CalendarEventRepositoryTest, UpsertWithoutANaturalKeyActsAsInsert) {
    auto virtualEvent = events.createVirtualEvent(std::nullopt, 100);
    virtualEvent.title = "Renamed";
    const auto saved = events.upsertEvent(virtualEvent);
    EXPECT_EQ(saved.id, virtualEvent.id);
    EXPECT_EQ(events.fetchAll(), std::vector<CalendarEvent>{saved});
}

TEST_F(CalendarEventRepositoryTest, BatchUpsertSkipsUnchangedContentAndCountsWrites) {
    EXPECT_EQ(events.upsertEvents({}), 0);
    EXPECT_EQ(events.upsertEvents({sourceEvent("src", "e1", 1000), sourceEvent("src", "e2", 2000)}),
              2);
    const auto before = events.event("src", "e1");

    auto onlyEtag = sourceEvent("src", "e1", 1000);
    onlyEtag.etag = "v2";
    onlyEtag.updatedAtMs = 123;
    auto retitled = sourceEvent("src", "e2", 2000, "Retro");
    EXPECT_EQ(events.upsertEvents({onlyEtag, retitled, sourceEvent("src", "e3", 3000)}), 2);

    EXPECT_EQ(events.event("src", "e1"), before);
    EXPECT_EQ(events.event("src", "e2")->title, "Retro");
    EXPECT_EQ(events.countEvents("src"), 3);
}

TEST_F(CalendarEventRepositoryTest, AFailingBatchLeavesNothingBehind) {
    auto clash = sourceEvent("src", "e2", 2000);
    clash.id = events.insert(sourceEvent("src", "e1", 1000)).id;
    try {
        events.upsertEvents({sourceEvent("src", "e3", 3000), clash});
        FAIL() << "expected a constraint violation";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::constraintViolation);
    }
    EXPECT_EQ(events.countEvents("src"), 1);
}

TEST_F(CalendarEventRepositoryTest, WindowQueryTakesTimedStartsAndOverlappingAllDayEvents) {
    constexpr std::int64_t day = 86'400'000;
    constexpr std::int64_t from = 10 * day;
    constexpr std::int64_t to = 11 * day;
    const auto allDay = [](std::string title, std::int64_t start, std::optional<std::int64_t> end) {
        CalendarEvent event("", std::move(title));
        event.isAllDay = true;
        event.startsAtMs = start;
        event.endsAtMs = end;
        return event;
    };
    const auto timed = [](std::string title, std::int64_t start) {
        CalendarEvent event("", std::move(title));
        event.startsAtMs = start;
        return event;
    };
    for (const auto& event : {
             timed("at from", from),
             timed("at to", to),
             timed("before", from - 1),
             timed("late", to - 1),
             allDay("day before, ends at from", from - day, from),
             allDay("day before, ends just after", from - day, from + 1),
             allDay("no end, on from", from, std::nullopt),
             allDay("no end, day before", from - day, std::nullopt),
         })
        events.insert(event);

    auto found = titles(events.events(from, to));
    EXPECT_EQ(found.front(), "day before, ends just after");
    EXPECT_EQ(found.back(), "late");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"at from", "day before, ends just after", "late",
                                               "no end, on from"}));
}

TEST_F(CalendarEventRepositoryTest, WindowReplacementRemovesWhatTheSourceNoLongerReturns) {
    events.upsertEvents({sourceEvent("src", "keep", 100), sourceEvent("src", "gone", 150),
                         sourceEvent("src", "edge", 200), sourceEvent("src", "early", 99),
                         sourceEvent("other", "gone", 150)});
    CalendarEvent undated("", "undated");
    undated.sourceSub = "src";
    undated.sourceEventId = "undated";
    events.insert(undated);
    events.createVirtualEvent("mine", 150);

    EXPECT_EQ(events.deleteEvents("src", 100, 200, {"keep"}), 1);
    EXPECT_EQ(events.event("src", "gone"), std::nullopt);
    EXPECT_EQ(events.countEvents("src"), 4);

    EXPECT_EQ(events.deleteEvents("src", 0, 1000, {}), 3);
    EXPECT_EQ(titles(events.fetchAll()).size(), 3u);
    EXPECT_TRUE(events.event("src", "undated").has_value());
    EXPECT_TRUE(events.event("other", "gone").has_value());
}

TEST_F(CalendarEventRepositoryTest, DeletesByIdsBySourceAndOneByOne) {
    events.upsertEvents({sourceEvent("src", "a", 1), sourceEvent("src", "b", 2),
                         sourceEvent("src", "c", 3), sourceEvent("other", "a", 1)});

    EXPECT_EQ(events.deleteEvents("src", std::vector<std::string>{}), 0);
    EXPECT_EQ(events.deleteEvents("src", std::vector<std::string>{"a", "b", "missing"}), 2);
    EXPECT_TRUE(events.deleteEvent("src", "c"));
    EXPECT_FALSE(events.deleteEvent("src", "c"));
    EXPECT_EQ(events.countEvents("other"), 1);

    events.deleteEvents("other");
    EXPECT_EQ(events.countEvents("other"), 0);
}

TEST_F(CalendarEventRepositoryTest, OnlyVirtualEventsGoByIdAlone) {
    const auto mirrored = events.insert(sourceEvent("src", "e1", 1000));
    const auto quick = events.createVirtualEvent(std::nullopt, 500);

    EXPECT_EQ(quick.title, "Quick recording");
    EXPECT_TRUE(quick.isVirtual);
    EXPECT_EQ(quick.startsAtMs, 500);
    EXPECT_EQ(quick.sourceSub, std::nullopt);
    EXPECT_EQ(events.createVirtualEvent("Call", std::nullopt).title, "Call");

    EXPECT_FALSE(events.deleteVirtualEvent(mirrored.id));
    EXPECT_TRUE(events.event(mirrored.id).has_value());
    EXPECT_TRUE(events.deleteVirtualEvent(quick.id));
    EXPECT_EQ(events.event(quick.id), std::nullopt);

    EXPECT_EQ(events.deleteAll(), 2);
    EXPECT_EQ(events.deleteAll(), 0);
}

}  // namespace
}  // namespace TembraCore
