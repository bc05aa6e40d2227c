#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryGenerator.h"
#include "TembraCore/Summaries/UserKeySummaryBackend.h"

// The work a summary run does before its first model call, for a 10-hour meeting of 20,000
// segments: the gate, the transcript and attribution reads, labelling, scrubbing, estimating,
// planning and the spend reservation. The model service notes when it is first called and fails,
// so each iteration's time ends there; the released reservation afterwards is not timed.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace summary_generator_bench {

constexpr int segmentCount = 20'000;
constexpr std::int64_t nowMs = 1'765'929'600'000;
const std::string userSub = "bench-user";
const std::string recording = "recording-10h";

void insertEnvelopeRow(SQLite::Connection& db, const std::string& table, const std::string& id,
                       const std::string& columns, const std::string& marks,
                       std::vector<SQLite::Value> values) {
    std::vector<SQLite::Value> all{id, userSub};
    all.insert(all.end(), values.begin(), values.end());
    db.execute("INSERT INTO " + table +
                   " (id, user_sub, origin_device_id, created_at, updated_at, version, "
                   "schema_version, role, " +
                   columns + ") VALUES (?, ?, 'device', 1, 1, 1, " + std::to_string(schemaVersion) +
                   ", 'owner', " + marks + ")",
               SQLite::Arguments(std::move(all)));
}

// Spoken-length lines, with the occasional address or number for the scrubber to find.
std::string segmentText(int index) {
    static const char* const lines[] = {
        "so the plan for next quarter is to ship the importer before the freeze",
        "I can send the numbers to dana.reyes@example.com after this call",
        "the budget looks fine but we should check the vendor contract again",
        "call me on +1 415 555 0100 if the build breaks over the weekend",
        "let's move the review to Thursday and invite the design team as well",
    };
    return lines[index % 5];
}

void generate(SQLite::Connection& db) {
    insertEnvelopeRow(db, "transcriptions", recording, "ical_uid, started_at_ms, state",
                      "'series-uid', ?, 'completed'", {nowMs - 36'000'000});
    const char* const people[][2] = {
        {"person-0", "Jordan Lee"}, {"person-1", "Dana Reyes"}, {"person-2", "Omar Haddad"}};
    for (const auto& person : people)
        insertEnvelopeRow(db, "persons", person[0],
                          "canonical_email, canonicalization_version, display_name", "?, 1, ?",
                          {std::string(person[0]) + "@example.com", person[1]});
    insertEnvelopeRow(db, "person_participations", "pp-self",
                      "person_id, transcription_id, is_self", "'person-0', ?, 1", {recording});
    insertEnvelopeRow(db, "person_participations", "pp-dana", "person_id, transcription_id",
                      "'person-1', ?", {recording});
    insertEnvelopeRow(db, "speaker_attributions", "sa-1",
                      "transcription_id, sub_speaker_id, person_id", "?, 'spk-2', 'person-2'",
                      {recording});
    for (int index = 0; index < segmentCount; ++index) {
        const bool mic = index % 3 == 0;
        insertEnvelopeRow(
            db, "transcript_segments", "segment-" + std::to_string(index),
            "transcription_id, start_ms, end_ms, speaker, sub_speaker_id, text, "
            "sequence, is_final",
            "?, ?, ?, ?, ?, ?, ?, 1",
            {recording, std::int64_t{index} * 1800, std::int64_t{index} * 1800 + 1700,
             mic ? "mic" : "system",
             mic ? SQLite::Value(nullptr) : SQLite::Value("spk-" + std::to_string(index % 4)),
             segmentText(index), std::int64_t{index}});
    }
}

// Notes the instant of the first call and fails it, so the run stops before any model work.
class FirstCallClock final : public SummaryService {
  public:
    Async::Task<SummaryResult> summarize(SummaryRequest) override {
        calledAt = std::chrono::steady_clock::now();
        throw SummaryGenerationError::modelUnavailable();
        co_return SummaryResult{};
    }
    std::chrono::steady_clock::time_point calledAt;
};

class BenchBackend final : public SummaryBackend {
  public:
    Async::Task<bool> isReady() override { co_return true; }
    SummaryCostRegime costRegime() const override { return SummaryCostRegime::localCap; }
    Async::Task<std::optional<SummaryRoute>> makeRoute() override {
        co_return SummaryRoute{"openai", "gpt-4o-mini", ModelPriceTable::gpt4oMini, service, meter};
    }
    std::shared_ptr<FirstCallClock> service = std::make_shared<FirstCallClock>();
    std::shared_ptr<SummaryMetering> meter =
        std::make_shared<PriceTableMetering>(SummaryProviderKind::openai, "gpt-4o-mini", 1000.0);
};

class QuietSummaryNotifier final : public SummaryNotifying {
  public:
    void summaryGenerated(const std::string&, const std::optional<std::string>&) override {}
};

class NoSink final : public ExtractionSink {
  public:
    void write(const SummaryActionItem&, const std::optional<std::string>&, std::int64_t,
               const ExtractionContext&) override {}
    std::set<std::string> existingKeys(const ExtractionContext&) override { return {}; }
};

struct Account {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-generator-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::shared_ptr<BenchBackend> backend = std::make_shared<BenchBackend>();
    std::shared_ptr<SummaryGenerator> generator;

    Account() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        pool->write([](SQLite::Connection& db) { generate(db); });
        const IdentityContext identity{"bench",  userSub,   userSub, "local",
                                       "device", "install", "owner"};
        auto policy = std::make_shared<PermissiveLoggingPolicy>();
        auto persons = std::make_shared<PersonRepository>(pool, identity, policy, nullptr);
        auto accountState =
            std::make_shared<AccountStateRepository>(pool, identity, policy, nullptr);
        AccountStateSettings settings{accountState};
        settings.setSendsTranscriptsToOpenAI(true);
        SummaryGate gate{settings, backend,
                         std::make_shared<SummaryConsentRepository>(pool, identity)};
        generator = std::make_shared<SummaryGenerator>(
            std::make_shared<SummaryRepository>(pool, identity, policy, nullptr),
            std::make_shared<ActionItemRepository>(pool, identity, policy, nullptr),
            std::make_shared<TranscriptSegmentRepository>(pool, identity, policy, nullptr),
            std::make_shared<TranscriptionRepository>(pool, identity, policy, nullptr),
            MeetingAttendeeResolver{persons},
            SpeakerAttributionResolver{
                std::make_shared<SpeakerAttributionRepository>(pool, identity, policy, nullptr),
                persons},
            gate, backend, std::make_shared<QuietSummaryNotifier>(), std::make_shared<NoSink>(),
            [](std::string) -> Async::Task<bool> { co_return false; }, [] { return nowMs; },
            [] { return std::string("UTC"); });
    }

    ~Account() {
        generator.reset();
        pool.reset();
        fs::remove_all(folder);
    }
};

void BM_WorkBeforeTheFirstModelCallOf20kSegments(benchmark::State& state) {
    Account account;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = Async::blockOn([&] { return account.generator->generate(recording); });
        if (outcome != SummaryOutcome::failed({SummaryError::Cause::modelUnavailable, false})) {
            state.SkipWithError("the run did not reach the model call");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(account.backend->service->calledAt - start).count());
    }
}
BENCHMARK(BM_WorkBeforeTheFirstModelCallOf20kSegments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace summary_generator_bench
