// The meetings screen's reads through the live reader over an account file of 2,000 meetings
// seeded through the repositories: calendar-linked meetings every 6.5 hours, a completed summary
// each, transcript lines on the newest 250 and attendees on every leg. Budgets (10 % tolerance):
// "meeting-list-query" 100 ms for the browse read, "meeting-search-query" 55 ms for a search.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryFTS.h"
#include "TembraDesignSystem/Meetings/LiveMeetingReader.h"

namespace live_meeting_reader_bench {

using namespace TembraDesignSystem;
namespace fs = std::filesystem;

constexpr int meetingCount = 2000;
constexpr int segmentedMeetings = 250;
constexpr int segmentsPerMeeting = 40;
constexpr int personCount = 50;
constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t newestStartMs = 1'780'000'000'000;

const char* const words[] = {"budget",   "roadmap", "hiring",  "launch",   "customer", "design",
                             "pipeline", "quarter", "review",  "forecast", "risk",     "pricing",
                             "partner",  "support", "release", "security", "metrics",  "travel"};
constexpr int wordCount = sizeof(words) / sizeof(words[0]);

std::string sentence(int seedValue) {
    // Unsigned, so the generator wraps instead of overflowing.
    std::uint32_t seed = static_cast<std::uint32_t>(seedValue);
    std::string text;
    for (std::uint32_t index = 0; index < 12; ++index) {
        text += (index ? " " : "") + std::string(words[(seed * 31 + index * 7) % wordCount]);
        seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
    }
    return text;
}

template <class T>
std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// One account file in a temporary folder, with the reader's repositories over it.
struct SeededAccount {
    fs::path folder;
    std::shared_ptr<SQLite::Pool> pool;
    TembraCore::IdentityContext identity{"acct-bench", "primary-sub", "user-sub", "local",
                                         "device-1",   "install-1",   "owner"};
    std::shared_ptr<TembraCore::AuthorizationPolicy> policy =
        std::make_shared<TembraCore::PermissiveLoggingPolicy>();
    std::unique_ptr<TembraCore::TranscriptionRepository> transcriptions;
    std::unique_ptr<TembraCore::TranscriptSegmentRepository> segments;
    std::unique_ptr<TembraCore::SummaryRepository> summaries;
    std::unique_ptr<TembraCore::ActionItemRepository> actionItems;
    std::unique_ptr<TembraCore::PersonRepository> persons;
    std::unique_ptr<TembraCore::PersonParticipationRepository> participations;
    TembraCore::NotificationCenter center;
    std::unique_ptr<LiveMeetingReader> reader;

    SeededAccount() {
        folder =
            fs::temp_directory_path() / ("tembra-meetings-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  TembraCore::DatabaseConfiguration::standard("account"));
        TembraCore::migrate(TembraCore::DatabaseTier::account, *pool);
        transcriptions = make<TembraCore::TranscriptionRepository>();
        segments = make<TembraCore::TranscriptSegmentRepository>();
        summaries = make<TembraCore::SummaryRepository>();
        actionItems = make<TembraCore::ActionItemRepository>();
        persons = make<TembraCore::PersonRepository>();
        participations = make<TembraCore::PersonParticipationRepository>();
        seed();
        LiveMeetingReader::Services services;
        services.transcriptions = borrowed(*transcriptions);
        services.summaries = borrowed(*summaries);
        services.segments = borrowed(*segments);
        services.actionItems = borrowed(*actionItems);
        services.persons = borrowed(*persons);
        services.participations = borrowed(*participations);
        services.actionItemNotifier =
            std::make_shared<TembraCore::DefaultActionItemNotifier>(center);
        services.calendar = *LocalizedCalendar::inTimeZone("UTC", "en_US");
        services.nowMs = [] { return newestStartMs + dayMs; };
        reader = std::make_unique<LiveMeetingReader>(std::move(services));
    }
    ~SeededAccount() {
        reader.reset();
        pool.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    template <class Repository>
    std::unique_ptr<Repository> make() {
        return std::make_unique<Repository>(pool, identity, policy,
                                            TembraCore::RepositoryTelemetry{});
    }

    void seed() {
        std::vector<std::string> people;
        for (int p = 0; p < personCount; ++p) {
            auto person =
                TembraCore::Person::make("person" + std::to_string(p) + "@example.com", 1);
            person.displayName = "Person " + std::to_string(p);
            people.push_back(persons->insert(person).id);
        }
        for (int m = 0; m < meetingCount; ++m) {
            const std::int64_t startMs = newestStartMs - m * (dayMs * 27 / 100);
            TembraCore::Transcription recording;
            recording.state = "completed";
            recording.sourceSub = "source-a";
            recording.sourceEventId = "event-" + std::to_string(m);
            recording.icalUid = "series-" + std::to_string(m % 200);
            recording.eventSnapshotTitle =
                "Meeting " + std::string(words[m % wordCount]) + " " + std::to_string(m);
            recording.eventSnapshotStartMs = startMs;
            recording.startedAtMs = startMs;
            recording.endedAtMs = startMs + 1'800'000;
            recording.durationSeconds = 1800;
            const std::string id = transcriptions->insert(recording).id;

            TembraCore::Summary summary(id, "completed");
            summary.bodyJson = TembraCore::SummaryBodyCodec::encode(
                {sentence(m), {}, {words[m % wordCount], words[(m + 5) % wordCount]}, {}});
            summary.generatedAtMs = startMs + 2'000'000;
            const std::string summaryId = summaries->insert(summary).id;
            pool->write(
                [&](SQLite::Connection& db) { TembraCore::reindexSummaryFTS(summaryId, db); });

            auto attendee = TembraCore::PersonParticipation::make(people[m % personCount]);
            attendee.transcriptionId = id;
            participations->insert(attendee);
            auto self = TembraCore::PersonParticipation::make(people[0]);
            self.sourceEventId = recording.sourceEventId;
            self.isSelf = true;
            self.isOrganizer = m % 2 == 0;
            participations->insert(self);

            if (m < segmentedMeetings)
                for (int s = 0; s < segmentsPerMeeting; ++s) {
                    TembraCore::TranscriptSegment segment(id, sentence(m * segmentsPerMeeting + s));
                    segment.sequence = s;
                    segments->insert(segment);
                }
        }
    }
};

SeededAccount& account() {
    static SeededAccount shared;
    return shared;
}

// Budget "meeting-list-query": 0.1 s.
void browseAllMeetings(benchmark::State& state) {
    auto& seeded = account();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = Async::blockOn([&] {
                   return seeded.reader->meetings(MeetingFilter::all, std::nullopt);
               }).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(browseAllMeetings)->Unit(benchmark::kMillisecond);

// Budget "meeting-search-query": 0.055 s.
void searchMeetings(benchmark::State& state) {
    auto& seeded = account();
    std::size_t rows = 0;
    for (auto _ : state)
        rows =
            Async::blockOn([&] {
                return seeded.reader->searchMeetings("roadmap", MeetingFilter::all, std::nullopt);
            }).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(searchMeetings)->Unit(benchmark::kMillisecond);

}  // namespace live_meeting_reader_bench
