#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/LocalCalendarFetcher.h"

namespace local_calendar_fetcher_test {

using namespace TembraCore;
constexpr std::int64_t dayMs = 86'400'000;

// An in-memory local store: events of one source, the window of every read, and a scripted
// failure of the n-th read.
class ScriptedLocalStore final : public LocalCalendarStore {
  public:
    LocalCalendarAuthorization authorization = LocalCalendarAuthorization::fullAccess;
    std::vector<RemoteCalendarEvent> stored;
    std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    std::optional<std::size_t> failingRead;  // 0-based

    LocalCalendarAuthorization authorizationStatus() const override { return authorization; }
    Async::Task<LocalCalendarAuthorization> requestAccess() override { co_return authorization; }
    Async::Task<std::vector<LocalCalendarSourceInfo>> sources() override {
        co_return std::vector<LocalCalendarSourceInfo>{};
    }
    Async::Task<std::map<std::string, LocalCalendarSourceFacts>> sourceFacts() override {
        co_return std::map<std::string, LocalCalendarSourceFacts>{};
    }
    Async::Task<std::vector<RemoteCalendarEvent>> events(std::string, std::int64_t fromMs,
                                                         std::int64_t toMs) override {
        reads.emplace_back(fromMs, toMs);
        if (failingRead && reads.size() == *failingRead + 1)
            throw std::runtime_error("store unavailable");
        std::vector<RemoteCalendarEvent> inWindow;
        if (authorization != LocalCalendarAuthorization::fullAccess)
            co_return inWindow;
        for (const auto& event : stored)
            if (event.startsAt && *event.startsAt >= fromMs && *event.startsAt < toMs)
                inWindow.push_back(event);
        co_return inWindow;
    }
    Async::Task<std::string> createEvent(CalendarEventDraft, std::string) override {
        throw LocalCalendarWriteError(LocalCalendarWriteError::Kind::saveFailed);
    }
    Async::Task<void> updateEvent(std::string, std::int64_t, CalendarEventDraft, CalendarEditScope,
                                  std::string) override {
        co_return;
    }
    Async::Task<void> setReminders(std::string, std::int64_t,
                                   std::optional<std::vector<std::int64_t>>, std::string) override {
        co_return;
    }
    Async::Task<void> deleteEvent(std::string, std::string) override { co_return; }
};

RemoteCalendarEvent eventAt(std::string id, std::int64_t startsAt) {
    RemoteCalendarEvent event;
    event.googleEventId = std::move(id);
    event.startsAt = startsAt;
    event.endsAt = startsAt + 3'600'000;
    return event;
}

}  // namespace local_calendar_fetcher_test

TEST(LocalCalendarStore, SourceNamesAuthorizationAndAlarms) {
    using namespace local_calendar_fetcher_test;
    EXPECT_EQ(appleSourceSub("ABC-1"), "apple:ABC-1");
    EXPECT_EQ(localSourceIdentifier(appleSourceSub("ABC-1")), "ABC-1");
    EXPECT_EQ(localSourceIdentifier("apple:"), "");
    EXPECT_EQ(localSourceIdentifier("google-sub-7"), "google-sub-7");
    EXPECT_EQ(localCalendarAuthorizationFromRawValue("writeOnly"),
              LocalCalendarAuthorization::writeOnly);
    EXPECT_EQ(localCalendarAuthorizationFromRawValue("FullAccess"), std::nullopt);

    const std::int64_t start = 1'772'323'200'000;
    struct Case {
        std::optional<std::int64_t> startMs, alarmMs;
        double offset;
        std::optional<std::int64_t> minutes;
    };
    const std::vector<Case> cases = {
        {start, std::nullopt, 0, 0},
        {start, std::nullopt, 300, std::nullopt},
        {start, std::nullopt, -30, 1},
        {start, std::nullopt, -29, 0},
        {start, std::nullopt, -90, 2},
        {std::nullopt, std::nullopt, -600, 10},
        {start, start - 930'000, 0, 16},
        {std::nullopt, start - 930'000, 0, std::nullopt},
        {start, start + 60'000, 0, std::nullopt},
        {start, std::nullopt, -1e300, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reminder = EventKitAlarmMapping::reminder(c.startMs, c.alarmMs, c.offset);
        if (!c.minutes) {
            EXPECT_EQ(reminder, std::nullopt) << c.offset;
            continue;
        }
        EXPECT_EQ(reminder, (RemoteReminder{"notification", *c.minutes})) << c.offset;
    }
}

TEST(LocalCalendarFetcher, EveryPassIsAFullSnapshotOfTheDefaultWindow) {
    using namespace local_calendar_fetcher_test;
    const std::int64_t now = 1'772'323'200'000;
    auto store = std::make_shared<ScriptedLocalStore>();
    store->stored = {eventAt("old", now - 15 * dayMs), eventAt("in", now + dayMs),
                     eventAt("late", now + 31 * dayMs)};
    LocalCalendarFetcher fetcher(store, "src", [now] { return now; });

    const auto withoutToken = Async::blockOn([&] { return fetcher.fetch(std::nullopt); });
    const auto withToken = Async::blockOn([&] { return fetcher.fetch(std::string("tok")); });
    EXPECT_EQ(withoutToken, withToken);
    EXPECT_EQ(
        withoutToken,
        (CalendarListResult{
            {eventAt("in", now + dayMs)}, std::nullopt, true, now - 14 * dayMs, now + 30 * dayMs}));

    store->authorization = LocalCalendarAuthorization::denied;
    const auto denied = Async::blockOn([&] { return fetcher.fetch(std::nullopt); });
    EXPECT_TRUE(denied.events.empty());
    EXPECT_TRUE(denied.isFullWindowSnapshot);  // so a pass empties the window's rows
}

TEST(LocalCalendarFetcher, WindowsAreReadInChunksOfAtMost1460Days) {
    using namespace local_calendar_fetcher_test;
    const std::int64_t from = 0;
    struct Case {
        std::int64_t toMs;
        std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    };
    const std::int64_t chunk = 1'460 * dayMs;
    const std::vector<Case> cases = {
        {chunk, {{0, chunk}}},
        {chunk + dayMs, {{0, chunk}, {chunk, chunk + dayMs}}},
        {2 * chunk + 5, {{0, chunk}, {chunk, 2 * chunk}, {2 * chunk, 2 * chunk + 5}}},
        {0, {}},
        {-dayMs, {}},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<ScriptedLocalStore>();
        store->stored = {eventAt("a", dayMs), eventAt("b", chunk + 10)};
        LocalCalendarFetcher fetcher(store, "src", [] { return std::int64_t{0}; });
        const auto result = Async::blockOn([&] { return fetcher.fetchWindow(from, c.toMs); });
        EXPECT_EQ(store->reads, c.reads) << c.toMs;
        EXPECT_TRUE(result.isFullWindowSnapshot);
        EXPECT_EQ(result.windowFromMs, from);
        EXPECT_EQ(result.windowToMs, c.toMs);
        EXPECT_EQ(result.nextSyncToken, std::nullopt);
    }

    auto store = std::make_shared<ScriptedLocalStore>();
    store->stored = {eventAt("a", dayMs), eventAt("b", chunk + 10)};
    LocalCalendarFetcher fetcher(store, "src", [] { return std::int64_t{0}; });
    const auto both = Async::blockOn([&] { return fetcher.fetchWindow(0, chunk + dayMs); });
    EXPECT_EQ(both.events,
              (std::vector<RemoteCalendarEvent>{eventAt("a", dayMs), eventAt("b", chunk + 10)}));
    store->failingRead = 1;
    store->reads.clear();
    EXPECT_THROW(Async::blockOn([&] { return fetcher.fetchWindow(0, chunk + dayMs); }),
                 std::runtime_error);
    EXPECT_EQ(store->reads.size(), 2u);

    auto wide = std::make_shared<ScriptedLocalStore>();
    LocalCalendarFetcher wideFetcher(wide, "src", [] { return std::int64_t{0}; });
    Async::blockOn([&] { return wideFetcher.fetchWindow(-chunk * 3, chunk * 3); });
    EXPECT_EQ(wide->reads.size(), 6u);
    EXPECT_EQ(wide->reads.back(), (std::pair<std::int64_t, std::int64_t>{2 * chunk, 3 * chunk}));
}
