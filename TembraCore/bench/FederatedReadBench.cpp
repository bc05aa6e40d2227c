#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/FederatedCalendarSource.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

// The merged calendar's month read: three sources of 10,000 events each, spread over a year
// (one all-day event in twenty), read for one month in Berlin.

namespace federated_read_bench {

using namespace TembraCore;

constexpr int sources = 3;
constexpr int eventsPerSource = 10'000;
constexpr std::int64_t yearStartMs = 1'704'067'200'000;  // 2024-01-01 00:00 UTC
constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t spacingMs = 365 * dayMs / eventsPerSource;

struct Fixture {
    Testing::TemporaryFolder folder;
    std::shared_ptr<DatabaseManager> databases =
        std::make_shared<DatabaseManager>(std::make_shared<Testing::FolderHost>(folder.path()));
    Testing::MigratedDatabase accountDatabase{DatabaseTier::account};
    std::shared_ptr<ConnectedAccountRepository> accounts =
        std::make_shared<ConnectedAccountRepository>(
            accountDatabase.repository<ConnectedAccountRepository>());
    std::shared_ptr<SourceDatabaseManager> caches =
        std::make_shared<SourceDatabaseManager>(databases, accountDatabase.identity);

    Fixture() {
        for (int s = 0; s < sources; ++s) {
            const std::string sub = "source-" + std::to_string(s);
            accounts->upsert(ConnectedAccount::make(sub, sub + "@example.com", std::nullopt));
            std::vector<CalendarEvent> events;
            for (int i = 0; i < eventsPerSource; ++i) {
                CalendarEvent event(sub + "-" + std::to_string(i), "Meeting " + std::to_string(i));
                event.sourceSub = sub;
                event.sourceEventId = "remote-" + std::to_string(i);
                event.isAllDay = i % 20 == 0;
                const std::int64_t at = yearStartMs + i * spacingMs + s * 600'000;
                event.startsAtMs = event.isAllDay ? at - at % dayMs : at;
                event.endsAtMs = *event.startsAtMs + (event.isAllDay ? dayMs : 1'800'000);
                event.organizerEmail = "ada@example.com";
                events.push_back(std::move(event));
            }
            auto repository = Async::blockOn([&] { return caches->eventRepository(sub); });
            repository->upsertEvents(events);
        }
    }
};

}  // namespace federated_read_bench

static void BM_FederatedMonthRead(benchmark::State& state) {
    using namespace federated_read_bench;
    Fixture fixture;
    FederatedCalendarSource source(fixture.accounts, fixture.caches,
                                   [] { return *GregorianCalendar::inTimeZone("Europe/Berlin"); });
    const std::int64_t from = yearStartMs + 120 * dayMs;
    const std::int64_t to = from + 30 * dayMs;
    std::size_t returned = 0;
    for (auto _ : state) {
        auto events = Async::blockOn(
            [&] { return source.events(from, to, EventTypeFilter::defaultFilter()); });
        returned = events.size();
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = static_cast<double>(returned);
}
BENCHMARK(BM_FederatedMonthRead)->Unit(benchmark::kMillisecond);
