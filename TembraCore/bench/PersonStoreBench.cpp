#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/People/MeetingParticipationRecorder.h"
#include "TembraCore/Repositories/TableBindings.h"

// The person store's record-time write and the person page's history read on a real account
// file: recording an event of 50 attendees the first time (50 persons and participations
// created) and again unchanged (nothing written), and one 50-entry history page of a person
// with 2,000 recorded meetings, first page and a page deep in the list.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace person_store_bench {

constexpr int attendeeCount = 50;
constexpr int historyMeetings = 2000;
constexpr std::int64_t pageSize = 50;

struct Store {
    fs::path folder;
    std::shared_ptr<SQLite::Pool> pool;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    IdentityContext identity{"acct", "primary", "user", "apple", "device", "install", "owner"};
    std::shared_ptr<PersonRepository> persons;
    std::shared_ptr<PersonParticipationRepository> participations;
    std::shared_ptr<ConnectedAccountRepository> accounts;

    explicit Store(const std::string& name)
        : folder(fs::temp_directory_path() /
                 ("tembra-person-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        const RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
        persons = std::make_shared<PersonRepository>(pool, identity, policy, quiet);
        participations =
            std::make_shared<PersonParticipationRepository>(pool, identity, policy, quiet);
        accounts =
            std::make_shared<ConnectedAccountRepository>(pool, identity, policy, false, quiet);
        accounts->insert(ConnectedAccount::make("google", "attendee-0@example.com", std::nullopt));
    }
    ~Store() {
        pool.reset();
        fs::remove_all(folder);
    }
};

ResolvedMeetingEvent eventOf(const std::string& key) {
    ResolvedMeetingEvent event;
    event.id = "local-" + key;
    event.title = "Weekly sync " + key;
    event.sourceSub = "google";
    event.sourceEventId = "event-" + key;
    event.icalUid = "uid-" + key;
    event.startsAtMs = 1'780'000'000'000;
    for (int index = 0; index < attendeeCount; ++index) {
        RemoteAttendee attendee;
        attendee.email = "Attendee-" + std::to_string(index) + "." + key + "@Example.com";
        attendee.displayName = "Attendee " + std::to_string(index);
        attendee.responseStatus = "accepted";
        attendee.isOrganizer = index == 0;
        attendee.isSelf = false;
        event.attendees.push_back(attendee);
    }
    return event;
}

void recordFirst(benchmark::State& state) {
    Store store("first");
    MeetingParticipationRecorder recorder(store.persons, store.participations, store.accounts,
                                          std::nullopt);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto event = eventOf(std::to_string(round++));
        state.ResumeTiming();
        recorder.record(event, "rec-" + event.id);
    }
    state.SetItemsProcessed(state.iterations() * attendeeCount);
}
BENCHMARK(recordFirst)->Unit(benchmark::kMillisecond);

void recordUnchanged(benchmark::State& state) {
    Store store("unchanged");
    MeetingParticipationRecorder recorder(store.persons, store.participations, store.accounts,
                                          std::nullopt);
    const auto event = eventOf("same");
    recorder.record(event, "rec-same");
    for (auto _ : state)
        recorder.record(event, "rec-same");
    state.SetItemsProcessed(state.iterations() * attendeeCount);
}
BENCHMARK(recordUnchanged)->Unit(benchmark::kMillisecond);

// One person with `historyMeetings` recorded meetings, matched through the participation's
// recording id, plus as many calendar-only meetings of their own series.
std::string seedHistory(Store& store) {
    const auto person = store.persons->insert(Person::make("ann@example.com", 1));
    TranscriptionRepository transcriptions(store.pool, store.identity, store.policy,
                                           [](const RepositoryTelemetryEvent&) {});
    std::vector<Transcription> recordings(historyMeetings);
    for (int index = 0; index < historyMeetings; ++index) {
        recordings[index].state = "completed";
        recordings[index].eventSnapshotTitle = "Meeting " + std::to_string(index);
        recordings[index].eventSnapshotStartMs = 1'700'000'000'000 + index * 3'600'000LL;
    }
    const auto stored = transcriptions.applyBatch(std::move(recordings), {});
    std::vector<PersonParticipation> rows;
    for (int index = 0; index < historyMeetings; ++index) {
        auto recorded = PersonParticipation::make(person.id);
        recorded.transcriptionId = stored.upserts[index]->id;
        rows.push_back(recorded);
        auto calendar = PersonParticipation::make(person.id);
        calendar.sourceEventId = "cal-" + std::to_string(index);
        calendar.icalUid = "series-" + std::to_string(index);
        calendar.eventSnapshotStartMs = 1'700'000'000'000 + index * 3'600'000LL + 1;
        rows.push_back(calendar);
    }
    store.participations->applyBatch(std::move(rows), {});
    return person.id;
}

void historyPage(benchmark::State& state) {
    Store store("history");
    const auto person = seedHistory(store);
    std::optional<PersonHistoryCursor> cursor;
    if (state.range(0) > 0) {
        // Start deep in the list: the page after the first `range` entries.
        const auto skipped = store.participations->historyPage(person, 1'900'000'000'000,
                                                               std::nullopt, state.range(0));
        cursor = skipped.nextCursor;
    }
    for (auto _ : state) {
        auto page = store.participations->historyPage(person, 1'900'000'000'000, cursor, pageSize);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(historyPage)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace person_store_bench
