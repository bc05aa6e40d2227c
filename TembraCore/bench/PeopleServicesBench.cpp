#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemQueries.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/People/PersonDirectoryQuery.h"
#include "TembraCore/People/PersonExtractor.h"
#include "TembraCore/People/PersonLedgerService.h"
#include "TembraCore/Repositories/TableBindings.h"

// The people services on a real account file: an extraction pass over 2,000 calendar events of
// 10 attendees each (first pass, which creates the persons and participations, and a pass over
// unchanged data, which writes nothing), the whole-account ledger over 20,000 open items, one
// directory page over 20,000 persons, and the glance and waiting-on reads over 10,000 items.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace people_services_bench {

constexpr std::int64_t nowMs = 1'780'000'000'000;
constexpr std::int64_t hourMs = 3'600'000;
constexpr int eventCount = 2000;
constexpr int attendeesPerEvent = 10;
constexpr int guestPool = 1500;  // distinct addresses the events draw their attendees from

struct Store {
    fs::path folder;
    std::shared_ptr<SQLite::Pool> pool;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    IdentityContext identity{"acct", "primary", "user", "apple", "device", "install", "owner"};
    RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
    std::shared_ptr<PersonRepository> persons;
    std::shared_ptr<PersonParticipationRepository> participations;
    std::shared_ptr<ConnectedAccountRepository> accounts;
    std::shared_ptr<CalendarEventRepository> events;
    std::shared_ptr<ActionItemRepository> actionItems;
    std::shared_ptr<TranscriptionRepository> transcriptions;

    explicit Store(const std::string& name)
        : folder(fs::temp_directory_path() /
                 ("tembra-people-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        persons = std::make_shared<PersonRepository>(pool, identity, policy, quiet);
        participations =
            std::make_shared<PersonParticipationRepository>(pool, identity, policy, quiet);
        accounts =
            std::make_shared<ConnectedAccountRepository>(pool, identity, policy, false, quiet);
        events = std::make_shared<CalendarEventRepository>(pool, identity, policy, false, quiet);
        actionItems = std::make_shared<ActionItemRepository>(pool, identity, policy, quiet);
        transcriptions = std::make_shared<TranscriptionRepository>(pool, identity, policy, quiet);
        accounts->insert(ConnectedAccount::make("google", "guest-0@example.com", std::nullopt));
    }
    ~Store() {
        pool.reset();
        fs::remove_all(folder);
    }

    std::shared_ptr<PersonExtractor> extractor() {
        return std::make_shared<PersonExtractor>(events, persons, participations, accounts, 14, 30,
                                                 [] { return nowMs; });
    }

    // `count` persons, the first `selfCount` of them marked as the user.
    std::vector<std::string> seedPersons(int count, int selfCount) {
        std::vector<Person> rows;
        for (int index = 0; index < count; ++index) {
            auto person = Person::make("person-" + std::to_string(index) + "@example.com", 1);
            person.displayName = "Person " + std::to_string((index * 7919) % count);
            rows.push_back(std::move(person));
        }
        std::vector<std::string> ids;
        for (const auto& stored : persons->applyBatch(std::move(rows), {}).upserts)
            ids.push_back(stored->id);
        std::vector<PersonParticipation> marks;
        for (int index = 0; index < selfCount; ++index) {
            auto mark = PersonParticipation::make(ids[index]);
            mark.isSelf = true;
            mark.sourceEventId = "meeting-" + std::to_string(index);
            marks.push_back(std::move(mark));
        }
        participations->applyBatch(std::move(marks), {});
        return ids;
    }

    // `count` open items spread over the persons, a third of them the user's own from a calendar
    // meeting with five attendees, a quarter of the rest overdue.
    void seedItems(const std::vector<std::string>& personIds, int count) {
        constexpr int meetings = 200;
        std::vector<Transcription> recordings(meetings);
        std::vector<PersonParticipation> attendance;
        for (int index = 0; index < meetings; ++index) {
            recordings[index].state = "completed";
            recordings[index].sourceEventId = "meeting-" + std::to_string(index);
            recordings[index].eventSnapshotTitle = "Meeting " + std::to_string(index);
            for (int guest = 1; guest <= 5; ++guest) {
                auto row =
                    PersonParticipation::make(personIds[(index * 5 + guest) % personIds.size()]);
                row.sourceEventId = recordings[index].sourceEventId;
                attendance.push_back(std::move(row));
            }
        }
        const auto stored = transcriptions->applyBatch(std::move(recordings), {});
        participations->applyBatch(std::move(attendance), {});
        std::vector<ActionItem> items;
        for (int index = 0; index < count; ++index) {
            ActionItem item(std::string("Follow up ") + std::to_string(index));
            item.displayOrder = index;
            item.assigneeType = "speaker";
            const bool mine = index % 3 == 0;
            item.personId = mine ? personIds[0] : personIds[1 + index % (personIds.size() - 1)];
            item.assigneeName = "Assignee " + std::to_string(index % 97);
            item.transcriptionId = stored.upserts[index % meetings]->id;
            if (index % 4 == 0)
                item.dueDateMs = nowMs - (index % 10 + 1) * hourMs * 24;
            else if (index % 4 == 1)
                item.dueDateMs = nowMs + (index % 30) * hourMs * 24;
            items.push_back(std::move(item));
        }
        actionItems->applyBatch(std::move(items), {});
    }
};

void seedEvents(Store& store) {
    std::vector<CalendarEvent> rows;
    for (int index = 0; index < eventCount; ++index) {
        CalendarEvent event;
        event.sourceSub = "google";
        event.sourceEventId = "event-" + std::to_string(index);
        event.title = "Meeting " + std::to_string(index);
        event.startsAtMs = nowMs - 10 * 24 * hourMs + index * hourMs / 10;
        event.endsAtMs = *event.startsAtMs + hourMs;
        std::vector<RemoteAttendee> attendees;
        for (int guest = 0; guest < attendeesPerEvent; ++guest) {
            RemoteAttendee attendee;
            const int address = (index * 37 + guest * 101) % guestPool;
            attendee.email = "Guest-" + std::to_string(address) + "@Example.com";
            attendee.displayName = "Guest " + std::to_string(address);
            attendee.responseStatus = "accepted";
            attendees.push_back(std::move(attendee));
        }
        event.attendeesJson = attendeesJSONText(attendees);
        rows.push_back(std::move(event));
    }
    store.events->upsertEvents(rows);
}

void extractionFirstPass(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>("first-" + std::to_string(round++));
        seedEvents(*store);
        auto extractor = store->extractor();
        state.ResumeTiming();
        auto summary = Async::blockOn([extractor] { return extractor->extract(); });
        benchmark::DoNotOptimize(summary);
        state.PauseTiming();
        extractor.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount * attendeesPerEvent);
}
BENCHMARK(extractionFirstPass)->Unit(benchmark::kMillisecond)->Iterations(2);

void extractionUnchangedPass(benchmark::State& state) {
    Store store("unchanged");
    seedEvents(store);
    auto extractor = store.extractor();
    Async::blockOn([extractor] { return extractor->extract(); });
    for (auto _ : state) {
        auto summary = Async::blockOn([extractor] { return extractor->extract(); });
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * eventCount * attendeesPerEvent);
}
BENCHMARK(extractionUnchangedPass)->Unit(benchmark::kMillisecond);

void corpusLedger(benchmark::State& state) {
    Store store("corpus");
    const auto ids = store.seedPersons(2000, 1);
    store.seedItems(ids, 20'000);
    const PersonLedgerService service(
        store.actionItems, store.persons, [] { return nowMs; },
        [] { return *GregorianCalendar::inTimeZone("UTC"); });
    for (auto _ : state) {
        auto ledger = Async::blockOn([&service] { return service.corpusLedger(); });
        benchmark::DoNotOptimize(ledger);
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(corpusLedger)->Unit(benchmark::kMillisecond);

void directoryPage(benchmark::State& state) {
    Store store("directory");
    store.seedPersons(20'000, 3);
    const PersonDirectoryQuery directory(store.persons);
    std::optional<PersonDirectoryCursor> cursor;
    if (state.range(0) > 0)
        cursor = directory.page("", std::nullopt, state.range(0)).nextCursor;
    for (auto _ : state) {
        auto page = directory.page(state.range(1) ? "person 1" : "", cursor, 50);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(directoryPage)
    ->Args({0, 0})
    ->Args({10'000, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

struct QueriesFixture {
    Store store{"queries"};
    ActionItemQueries queries;

    QueriesFixture()
        : queries(
              store.actionItems, store.persons, *GregorianCalendar::inTimeZone("UTC"),
              [] { return nowMs; }, {}, "en_US") {
        const auto ids = store.seedPersons(1000, 1);
        store.seedItems(ids, 10'000);
    }
};

void glance(benchmark::State& state) {
    QueriesFixture fixture;
    for (auto _ : state) {
        auto glance = fixture.queries.glance(5);
        benchmark::DoNotOptimize(glance);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(glance)->Unit(benchmark::kMillisecond);

void waitingOn(benchmark::State& state) {
    QueriesFixture fixture;
    for (auto _ : state) {
        auto waiting = fixture.queries.waitingOn(10);
        benchmark::DoNotOptimize(waiting);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(waitingOn)->Unit(benchmark::kMillisecond);

}  // namespace people_services_bench
