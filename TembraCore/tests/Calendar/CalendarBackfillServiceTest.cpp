#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarBackfillService.h"
#include "TembraCore/Calendar/CalendarEventApplier.h"
#include "TembraCore/Calendar/GoogleCalendarClient.h"
#include "TembraCore/tests/Calendar/CalendarSourcesTestSupport.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace calendar_backfill_service_test {

using namespace TembraCore;
using Skip = CalendarBackfillService::Skip;
using Outcome = CalendarBackfillService::Outcome;
using Window = std::pair<std::int64_t, std::int64_t>;

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t nowMs = 1'498'867'200'000;  // 2017-07-01T00:00:00Z
constexpr std::int64_t localFrom = nowMs - 14 * dayMs;
constexpr std::int64_t localTo = nowMs + 30 * dayMs;
const std::string source = "google-sub-7731";

// Backfill over scripted fetches: records every window asked, fails the windows listed, holds
// every fetch while `held` until the gate moves or the fetch is cancelled, and applies
// `rowsPerFetch` rows.
struct ScriptedBackfill {
    CalendarSourcesTesting::AccountFiles files;
    std::mutex lock;
    std::vector<Window> fetched;
    std::vector<Window> failing;
    std::vector<Window> extractions;
    std::atomic<std::int64_t> now{nowMs};
    std::atomic<bool> reconsent{false};
    std::atomic<bool> held{false};
    std::int64_t rowsPerFetch = 2;
    Async::ManualClock gate;

    std::shared_ptr<CalendarBackfillService> service = std::make_shared<CalendarBackfillService>(
        [this](std::string, std::int64_t fromMs,
               std::int64_t toMs) -> Async::Task<CalendarListResult> {
            {
                std::lock_guard guard(lock);
                fetched.emplace_back(fromMs, toMs);
            }
            if (held)
                co_await Async::sleep(gate, std::chrono::hours(1));
            bool fails = false;
            {
                std::lock_guard guard(lock);
                for (const Window& window : failing)
                    fails = fails || window == Window{fromMs, toMs};
            }
            if (fails)
                throw std::runtime_error("fetch refused");
            co_return CalendarListResult{};
        },
        [this](std::string, CalendarListResult) -> Async::Task<std::int64_t> {
            co_return rowsPerFetch;
        },
        files.coverage, [this](std::string) -> Async::Task<bool> { co_return reconsent.load(); },
        files.notifier,
        [this](std::int64_t fromMs, std::int64_t toMs) -> Async::Task<void> {
            std::lock_guard guard(lock);
            extractions.emplace_back(fromMs, toMs);
            co_return;
        },
        [this] { return now.load(); }, 60'000);

    Outcome backfill(std::int64_t fromMs, std::int64_t toMs) {
        return Async::blockOn([=, this] { return service->backfill(source, fromMs, toMs); });
    }
    Outcome refetch(std::int64_t fromMs, std::int64_t toMs) {
        return Async::blockOn([=, this] { return service->refetch(source, fromMs, toMs); });
    }
    std::vector<Window> takeFetched() {
        std::lock_guard guard(lock);
        return std::exchange(fetched, {});
    }
};

}  // namespace calendar_backfill_service_test

TEST(CalendarBackfillService, FetchesOnlyTheGapsFromTheFakeAndRecordsThem) {
    using namespace calendar_backfill_service_test;
    Testing::GoogleCalendarClientRig rig{std::make_shared<Testing::HttplibTestClient>(), nowMs};
    rig.google.loadICalendar(
        "primary",
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/example_rrule.ics",
        nowMs - 120 * dayMs, nowMs);
    CalendarSourcesTesting::AccountFiles files;
    const SourceRepositories cache =
        Async::blockOn([&] { return files.sources->repositories(source); });
    auto client = std::make_shared<GoogleCalendarClient>(rig.configuration());
    auto applier = std::make_shared<CalendarEventApplier>(source, cache.events, files.mirror);
    auto extractions = std::make_shared<std::vector<Window>>();
    auto service = std::make_shared<CalendarBackfillService>(
        [client](std::string, std::int64_t fromMs, std::int64_t toMs) {
            return client->fetchWindow(fromMs, toMs);
        },
        [applier](std::string, CalendarListResult result) -> Async::Task<std::int64_t> {
            co_return applier->apply(result, false).total();
        },
        files.coverage, [](std::string) -> Async::Task<bool> { co_return false; }, files.notifier,
        [extractions](std::int64_t fromMs, std::int64_t toMs) -> Async::Task<void> {
            extractions->emplace_back(fromMs, toMs);
            co_return;
        },
        [] { return nowMs; }, 60'000);
    files.coverage->recordCoverage(source, nowMs - 70 * dayMs, nowMs - 50 * dayMs);
    rig.google.clearRequests();

    const Outcome first = Async::blockOn(
        [&] { return service->backfill(source, nowMs - 90 * dayMs, nowMs - 30 * dayMs); });
    EXPECT_EQ(first.skip, Skip::none);
    EXPECT_EQ(first.fetchedSubranges, 2);
    EXPECT_EQ(rig.google.requests().size(), 2u);
    EXPECT_EQ(files.coverage->coverage(source),
              CoverageIntervalSet({{nowMs - 90 * dayMs, nowMs - 30 * dayMs}}));
    if (first.changedRows > 0) {
        EXPECT_EQ(*extractions, (std::vector<Window>{{nowMs - 90 * dayMs, nowMs - 30 * dayMs}}));
        EXPECT_EQ(files.notifier->notices().size(), 1u);
    }
    EXPECT_EQ(files.count("SELECT COUNT(*) FROM calendar_events WHERE source_sub = ?", source),
              first.changedRows);

    rig.google.clearRequests();
    const Outcome again = Async::blockOn(
        [&] { return service->backfill(source, nowMs - 90 * dayMs, nowMs - 30 * dayMs); });
    EXPECT_EQ(again, (Outcome{Skip::fullyCovered, 0, 0}));
    EXPECT_TRUE(rig.google.requests().empty());
}

TEST(CalendarBackfillService, ClampsTheWindowAndCountsTheLocalSyncWindowAsCovered) {
    using namespace calendar_backfill_service_test;
    constexpr std::int64_t floorMs = 946'684'800'000;
    constexpr std::int64_t horizonMs = nowMs + 1'095 * dayMs;
    const std::int64_t year1990 = 631'152'000'000;
    const struct {
        const char* name;
        Window asked;
        Outcome outcome;
        std::vector<Window> fetched;
    } cases[] = {
        {"both ends clamped",
         {year1990, nowMs + 3'650 * dayMs},
         {Skip::none, 2, 4},
         {{floorMs, localFrom}, {localTo, horizonMs}}},
        {"empty after clamp", {year1990, floorMs}, {Skip::clampedEmpty, 0, 0}, {}},
        {"inside the synced window",
         {localFrom + dayMs, localTo - dayMs},
         {Skip::fullyCovered, 0, 0},
         {}},
        {"nothing fetched, nothing changed",
         {nowMs - 40 * dayMs, nowMs - 20 * dayMs},
         {Skip::none, 1, 0},
         {{nowMs - 40 * dayMs, nowMs - 20 * dayMs}}},
    };
    for (const auto& c : cases) {
        ScriptedBackfill rig;
        rig.reconsent = std::string(c.name) == "empty after clamp";  // never asked when empty
        if (c.outcome.changedRows == 0)
            rig.rowsPerFetch = 0;
        EXPECT_EQ(rig.backfill(c.asked.first, c.asked.second), c.outcome) << c.name;
        EXPECT_EQ(rig.takeFetched(), c.fetched) << c.name;
        if (c.outcome.changedRows == 0) {
            EXPECT_TRUE(rig.files.notifier->notices().empty()) << c.name;
            EXPECT_TRUE(rig.extractions.empty()) << c.name;
        }
    }
}

TEST(CalendarBackfillService, AFailedGapCoolsTheSourceAfterTheReconsentTestAndARefetchLiftsIt) {
    using namespace calendar_backfill_service_test;
    ScriptedBackfill rig;
    // Three gaps around two covered islands; the second gap fails.
    rig.files.coverage->recordCoverage(source, nowMs - 80 * dayMs, nowMs - 70 * dayMs);
    rig.files.coverage->recordCoverage(source, nowMs - 60 * dayMs, nowMs - 50 * dayMs);
    rig.failing = {{nowMs - 70 * dayMs, nowMs - 60 * dayMs}};
    const Window asked{nowMs - 90 * dayMs, nowMs - 40 * dayMs};

    EXPECT_EQ(rig.backfill(asked.first, asked.second), (Outcome{Skip::fetchFailed, 1, 2}));
    EXPECT_EQ(rig.takeFetched(), (std::vector<Window>{{nowMs - 90 * dayMs, nowMs - 80 * dayMs},
                                                      {nowMs - 70 * dayMs, nowMs - 60 * dayMs}}));
    EXPECT_EQ(rig.files.notifier->notices().size(), 1u);
    rig.now += 59'999;
    EXPECT_EQ(rig.backfill(asked.first, asked.second), (Outcome{Skip::cooldown, 0, 0}));
    rig.reconsent = true;
    EXPECT_EQ(rig.backfill(asked.first, asked.second), (Outcome{Skip::reconsentNeeded, 0, 0}));
    EXPECT_EQ(rig.refetch(asked.first, asked.second), (Outcome{Skip::reconsentNeeded, 0, 0}));
    rig.reconsent = false;

    // A refetch of any window lifts the cooldown; a failed refetch stamps none.
    EXPECT_EQ(rig.refetch(nowMs - 200 * dayMs, nowMs - 199 * dayMs), (Outcome{Skip::none, 1, 2}));
    rig.failing.push_back({nowMs - 300 * dayMs, nowMs - 299 * dayMs});
    EXPECT_EQ(rig.refetch(nowMs - 300 * dayMs, nowMs - 299 * dayMs),
              (Outcome{Skip::fetchFailed, 0, 0}));
    rig.failing.clear();
    rig.takeFetched();
    EXPECT_EQ(rig.backfill(asked.first, asked.second), (Outcome{Skip::none, 2, 4}));
    EXPECT_EQ(rig.takeFetched(), (std::vector<Window>{{nowMs - 70 * dayMs, nowMs - 60 * dayMs},
                                                      {nowMs - 50 * dayMs, nowMs - 40 * dayMs}}));
}

TEST(CalendarBackfillService, PassesOverExactlyMatchingInFlightWindowsAndStopsASourceCleanly) {
    using namespace calendar_backfill_service_test;
    ScriptedBackfill rig;
    rig.held = true;
    const Window gap{nowMs - 90 * dayMs, nowMs - 80 * dayMs};
    auto first = Async::spawn(Async::ThreadPool::shared(),
                              [&] { return rig.service->backfill(source, gap.first, gap.second); });
    rig.gate.waitForPendingTimers(1);
    // The same window is in flight: nothing fetched. An overlapping one is fetched anyway.
    EXPECT_EQ(rig.backfill(gap.first, gap.second), (Outcome{Skip::none, 0, 0}));
    EXPECT_EQ(rig.takeFetched().size(), 1u);
    auto overlapping = Async::spawn(Async::ThreadPool::shared(), [&] {
        return rig.service->backfill(source, gap.first, gap.second + dayMs);
    });
    rig.gate.waitForPendingTimers(2);

    // Stopping the source cancels both fetches and returns once they have ended; neither
    // records anything.
    Async::blockOn([&] { return rig.service->stopSource(source); });
    EXPECT_EQ(first.get().skip, Skip::fetchFailed);
    EXPECT_EQ(overlapping.get().skip, Skip::fetchFailed);
    EXPECT_TRUE(rig.files.coverage->coverage(source).intervals.empty());
}
