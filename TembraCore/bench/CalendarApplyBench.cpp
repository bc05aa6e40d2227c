#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/CalendarEventApplier.h"
#include "TembraCore/Calendar/GoogleCalendarWire.h"
#include "TembraCore/Calendar/InternetDateTime.h"
#include "TembraCore/tests/Calendar/CalendarSyncTestSupport.h"

namespace calendar_apply_bench {

using namespace TembraCore;

constexpr int pages = 8;
constexpr int eventsPerPage = 250;  // the events list's "maxResults"
constexpr std::int64_t firstStartMs = 1'780'000'000'000;

// One events-list page as the server sends it: meetings with guests, a video link, reminders and,
// for some, the rule of their series.
std::string pageBody(int page) {
    nlohmann::json items = nlohmann::json::array();
    for (int slot = 0; slot < eventsPerPage; ++slot) {
        const int index = page * eventsPerPage + slot;
        const std::int64_t startMs = firstStartMs + index * std::int64_t{1'800'000};
        nlohmann::json item = {
            {"id", "evt" + std::to_string(index)},
            {"iCalUID", "evt" + std::to_string(index) + "@example.com"},
            {"etag", "\"" + std::to_string(index) + "\""},
            {"status", "confirmed"},
            {"summary", "Weekly sync " + std::to_string(index)},
            {"description", "<p>Agenda: roadmap, hiring, <b>budget</b></p>"},
            {"location", "Room " + std::to_string(index % 12)},
            {"htmlLink", "https://calendar.example.com/event?eid=" + std::to_string(index)},
            {"start",
             {{"dateTime", *InternetDateTime::formatWholeSeconds(startMs)},
              {"timeZone", "Europe/Berlin"}}},
            {"end", {{"dateTime", *InternetDateTime::formatWholeSeconds(startMs + 1'800'000)}}},
            {"organizer", {{"email", "ada@example.com"}}},
            {"hangoutLink", "https://meet.example.com/abc-defg-hij"},
            {"reminders",
             {{"useDefault", false}, {"overrides", {{{"method", "popup"}, {"minutes", 10}}}}}},
            {"attendees",
             {{{"email", "zed@example.com"}, {"responseStatus", "accepted"}},
              {{"email", "ada@example.com"}, {"organizer", true}, {"self", true}},
              {{"email", "bo@example.com"}, {"displayName", "Bo"}, {"optional", true}}}},
        };
        if (index % 4 == 0)
            item["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=TH"};
        items.push_back(std::move(item));
    }
    return nlohmann::json{{"items", std::move(items)}}.dump();
}

// The 2,000 events of one fetch, read from its eight pages.
CalendarListResult fetchResult() {
    CalendarListResult result;
    for (int page = 0; page < pages; ++page) {
        auto read = GoogleCalendarWire::readEventsPage(pageBody(page));
        result.events.insert(result.events.end(), read->events.begin(), read->events.end());
    }
    result.nextSyncToken = "token";
    return result;
}

// A first pass: every event is new to both stores.
void BM_ApplyTwoThousandNewEvents(benchmark::State& state) {
    const auto result = fetchResult();
    CalendarSyncTesting::SourceAndMirror stores;
    const CalendarEventApplier applier("google-sub", stores.sourceEvents, stores.mirrorEvents);
    for (auto _ : state) {
        const auto outcome = applier.apply(result, true);
        benchmark::DoNotOptimize(outcome.changedReconcile);
        state.PauseTiming();
        stores.sourceEvents->deleteAll();
        stores.mirrorEvents->deleteAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pages * eventsPerPage);
}
BENCHMARK(BM_ApplyTwoThousandNewEvents)->Unit(benchmark::kMillisecond);

// The pass that runs every minute per source: nothing changed, so nothing may be written.
void BM_ApplyTwoThousandUnchangedEvents(benchmark::State& state) {
    const auto result = fetchResult();
    CalendarSyncTesting::SourceAndMirror stores;
    const CalendarEventApplier applier("google-sub", stores.sourceEvents, stores.mirrorEvents);
    applier.apply(result, true);
    for (auto _ : state) {
        const auto outcome = applier.apply(result, true);
        if (outcome.total() != 0)
            state.SkipWithError("an unchanged event was written");
        benchmark::DoNotOptimize(outcome.changedReconcile);
    }
    state.SetItemsProcessed(state.iterations() * pages * eventsPerPage);
}
BENCHMARK(BM_ApplyTwoThousandUnchangedEvents)->Unit(benchmark::kMillisecond);

}  // namespace calendar_apply_bench
