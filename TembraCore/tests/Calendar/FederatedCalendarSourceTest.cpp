#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarEventPalette.h"
#include "TembraCore/Calendar/FederatedCalendarSource.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace federated_calendar_source_test {

using namespace TembraCore;

constexpr std::int64_t hourMs = 3'600'000;
constexpr std::int64_t dayMs = 24 * hourMs;
constexpr std::int64_t march10Utc = 1'710'028'800'000;  // 2024-03-10 00:00 UTC

// Resolves through the real cache manager, except for one source whose database fails to open.
class FailingResolver final : public SourceEventResolving {
  public:
    FailingResolver(std::shared_ptr<SourceEventResolving> inner, std::string failing)
        : inner_(std::move(inner)), failing_(std::move(failing)) {}
    Async::Task<std::shared_ptr<CalendarEventRepository>> eventRepository(
        std::string sourceSub) override {
        if (sourceSub == failing_)
            throw std::runtime_error("cache cannot be opened");
        co_return co_await inner_->eventRepository(sourceSub);
    }

  private:
    std::shared_ptr<SourceEventResolving> inner_;
    std::string failing_;
};

// Three connected sources, each with a real cache file, and the account's connected-account
// table.
struct Harness {
    Testing::TemporaryFolder folder;
    std::shared_ptr<DatabaseManager> databases =
        std::make_shared<DatabaseManager>(std::make_shared<Testing::FolderHost>(folder.path()));
    Testing::MigratedDatabase accountDatabase{DatabaseTier::account};
    std::shared_ptr<ConnectedAccountRepository> accounts =
        std::make_shared<ConnectedAccountRepository>(
            accountDatabase.repository<ConnectedAccountRepository>());
    std::shared_ptr<SourceDatabaseManager> caches =
        std::make_shared<SourceDatabaseManager>(databases, accountDatabase.identity);

    ConnectedAccount connect(const std::string& sub, std::string status = "active",
                             std::string visibility = "visible",
                             std::optional<std::string> hue = std::nullopt) {
        auto account = ConnectedAccount::make(sub, sub + "@example.com", std::nullopt);
        account.status = std::move(status);
        account.visibility = std::move(visibility);
        account.hueOverride = std::move(hue);
        account.defaultRemindersJson = "[{\"method\":\"popup\",\"minutes\":10}]";
        return accounts->upsert(account);
    }

    CalendarEvent add(const std::string& sub, std::string id, std::int64_t start,
                      std::optional<std::int64_t> end, bool allDay = false) {
        CalendarEvent event(std::move(id), "Meeting");
        event.sourceSub = sub;
        event.sourceEventId = event.id + "-remote";
        event.startsAtMs = start;
        event.endsAtMs = end;
        event.isAllDay = allDay;
        auto repository = Async::blockOn([&] { return caches->eventRepository(sub); });
        return repository->insert(event);
    }

    FederatedCalendarSource source(const std::string& zone,
                                   std::shared_ptr<SourceEventResolving> resolver = nullptr) {
        return FederatedCalendarSource(accounts, resolver ? resolver : caches,
                                       [zone] { return *GregorianCalendar::inTimeZone(zone); });
    }
};

std::vector<FederatedEvent> read(FederatedCalendarSource& source, std::int64_t start,
                                 std::int64_t end,
                                 EventTypeFilter filter = EventTypeFilter::defaultFilter()) {
    return Async::blockOn([&] { return source.events(start, end, filter); });
}

std::vector<std::string> ids(const std::vector<FederatedEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.event.id);
    return out;
}

}  // namespace federated_calendar_source_test

TEST(FederatedCalendarSource, MergesActiveVisibleSourcesWithTheirBadgesAndHues) {
    using namespace federated_calendar_source_test;
    Harness h;
    Testing::LogCapture logs;
    h.connect("work", "active", "visible", " plum ");
    h.connect("home");
    h.connect("hidden", "active", "hidden");
    h.connect("revoked", "revoked");
    const std::int64_t nine = march10Utc + 9 * hourMs;
    h.add("work", "w2", nine, nine + hourMs);
    h.add("home", "h1", nine, nine + hourMs);
    h.add("work", "w1", nine - hourMs, nine);
    h.add("hidden", "x1", nine, nine + hourMs);
    h.add("revoked", "r1", nine, nine + hourMs);
    h.add("home", "before", march10Utc - 1, march10Utc + hourMs);  // began before the window
    h.add("home", "at-end", march10Utc + dayMs, march10Utc + dayMs + hourMs);
    h.add("home", "at-start", march10Utc, march10Utc + hourMs);

    auto source = h.source("UTC");
    const auto events = read(source, march10Utc, march10Utc + dayMs);
    EXPECT_EQ(ids(events), (std::vector<std::string>{"at-start", "w1", "h1", "w2"}));
    for (const auto& e : events) {
        EXPECT_TRUE(e.showsSourceBadge);
        EXPECT_EQ(e.sourceDefaultRemindersJson, "[{\"method\":\"popup\",\"minutes\":10}]");
        EXPECT_EQ(e.hue, e.sourceSub == "work" ? EventHue::plum
                                               : CalendarEventPalette::hue(std::string("home")));
    }
    EXPECT_NE(logs.text().find("federated read fanned out 2 source(s), merged 4 event(s)"),
              std::string::npos);

    // One source left: no badges.
    h.connect("home", "active", "hidden");
    const auto alone = read(source, march10Utc, march10Utc + dayMs);
    EXPECT_EQ(ids(alone), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_FALSE(alone.front().showsSourceBadge);
}

TEST(FederatedCalendarSource, AppliesTheFilterPerSource) {
    using namespace federated_calendar_source_test;
    Harness h;
    h.connect("work");
    auto allDay = h.add("work", "holiday", march10Utc, march10Utc + dayMs, true);
    h.add("work", "timed", march10Utc + hourMs, march10Utc + 2 * hourMs);
    auto source = h.source("UTC");
    const EventTypeFilter hideAllDay{EventTypeFilter::OrganizerScope::all, true, false, {}};
    EXPECT_EQ(ids(read(source, march10Utc, march10Utc + dayMs, hideAllDay)),
              std::vector<std::string>{"timed"});
    EXPECT_EQ(ids(read(source, march10Utc, march10Utc + dayMs)),
              (std::vector<std::string>{"holiday", "timed"}));
}

TEST(FederatedCalendarSource, KeepsAllDayEventsToTheirDatesInEveryZone) {
    using namespace federated_calendar_source_test;
    Harness h;
    h.connect("a");
    h.connect("b");
    h.connect("c");
    // 9, 10, 11 and 12 March, one day each, and one without an end on the 11th.
    h.add("a", "d09", march10Utc - dayMs, march10Utc, true);
    h.add("b", "d10", march10Utc, march10Utc + dayMs, true);
    h.add("c", "d11", march10Utc + dayMs, march10Utc + 2 * dayMs, true);
    h.add("a", "d11-open", march10Utc + dayMs, std::nullopt, true);
    h.add("b", "d12", march10Utc + 2 * dayMs, march10Utc + 3 * dayMs, true);
    struct Case {
        const char* zone;
        std::int64_t utcOffsetMs;  // on 10 and 11 March 2024 (Los Angeles: after the change)
    };
    const Case cases[] = {{"America/Los_Angeles", -8 * hourMs},
                          {"Asia/Tokyo", 9 * hourMs},
                          {"Pacific/Kiritimati", 14 * hourMs},
                          {"Etc/GMT+12", -12 * hourMs}};
    for (const auto& c : cases) {
        auto source = h.source(c.zone);
        const auto calendar = *GregorianCalendar::inTimeZone(c.zone);
        // The window is 10 and 11 March in the zone.
        const std::int64_t from = *calendar.startOfDay(march10Utc + 12 * hourMs - c.utcOffsetMs);
        const std::int64_t to = *calendar.addingDays(from, 2);
        EXPECT_EQ(ids(read(source, from, to)), (std::vector<std::string>{"d10", "d11", "d11-open"}))
            << c.zone;
    }
}

TEST(FederatedCalendarSource, FindsSingleEvents) {
    using namespace federated_calendar_source_test;
    Harness h;
    h.connect("work");
    h.connect("home");
    h.connect("hidden", "active", "hidden");
    h.add("home", "h1", march10Utc, march10Utc + hourMs);
    h.add("hidden", "x1", march10Utc, march10Utc + hourMs);
    auto source = h.source("UTC");

    const auto byId = Async::blockOn([&] { return source.event(std::string("h1")); });
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->sourceSub, "home");
    EXPECT_TRUE(byId->showsSourceBadge);
    EXPECT_FALSE(Async::blockOn([&] { return source.event(std::string("x1")); }));
    EXPECT_FALSE(Async::blockOn([&] { return source.event(std::string("missing")); }));

    const auto bySource =
        Async::blockOn([&] { return source.event(std::string("home"), std::string("h1-remote")); });
    ASSERT_TRUE(bySource);
    EXPECT_EQ(bySource->event.id, "h1");
    EXPECT_FALSE(Async::blockOn(
        [&] { return source.event(std::string("hidden"), std::string("x1-remote")); }));
    EXPECT_FALSE(Async::blockOn(
        [&] { return source.event(std::string("work"), std::string("h1-remote")); }));
}

TEST(FederatedCalendarSource, NoSourcesGiveNothingAndOneFailingSourceFailsTheCall) {
    using namespace federated_calendar_source_test;
    Harness h;
    {
        Testing::LogCapture logs;
        auto empty = h.source("UTC");
        EXPECT_TRUE(read(empty, march10Utc, march10Utc + dayMs).empty());
        EXPECT_FALSE(Async::blockOn([&] { return empty.event(std::string("any")); }));
        EXPECT_NE(logs.text().find("federated read fanned out 0 source(s), merged 0 event(s)"),
                  std::string::npos);
    }
    h.connect("a");
    h.connect("b");
    h.connect("broken");
    h.add("a", "a1", march10Utc, march10Utc + hourMs);
    auto source = h.source("UTC", std::make_shared<FailingResolver>(h.caches, "broken"));
    EXPECT_THROW(read(source, march10Utc, march10Utc + dayMs), std::runtime_error);
    EXPECT_THROW(Async::blockOn([&] { return source.event(std::string("none")); }),
                 std::runtime_error);
}
