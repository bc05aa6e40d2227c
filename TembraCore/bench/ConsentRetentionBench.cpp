#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Consent/LiveConsentGate.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/Repositories/ConsentRepositories.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/TableBindings.h"

// The consent gate's decision before a large meeting (100 attendees, 60 of them known among 2,000
// people, 200 person rules, each decision audited) and one 5,000-row batch of the operational-log
// pass over an audit log of a million rows past the window, on migrated account files.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace consent_retention_bench {

constexpr int peopleCount = 2'000;
constexpr int attendeeCount = 100;
constexpr int knownAttendees = 60;
constexpr int ruleCount = 200;
constexpr std::int64_t auditRows = 1'000'000;
constexpr std::int64_t batchRows = 5'000;
constexpr std::int64_t nowMs = 1'700'000'000'000;

struct AccountFile {
    fs::path folder;
    std::shared_ptr<SQLite::Pool> pool;
    IdentityContext identity{"bench", "u", "u", "local", "device", "install", "owner"};
    std::shared_ptr<const AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();

    explicit AccountFile(const std::string& name)
        : folder(fs::temp_directory_path() /
                 ("tembra-" + name + "-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
    }
    ~AccountFile() {
        pool.reset();
        fs::remove_all(folder);
    }
};

std::string address(int index) {
    return "person" + std::to_string(index) + "@example.com";
}

struct GateAccount : AccountFile {
    NotificationCenter center;
    std::shared_ptr<LiveConsentGate> gate;
    std::vector<PersonRef> attendees;

    GateAccount() : AccountFile("consent-gate") {
        auto persons = std::make_shared<PersonRepository>(pool, identity, policy, nullptr);
        auto policies =
            std::make_shared<ConsentPolicyRepository>(pool, identity, policy, false, nullptr);
        ConsentRepository repository(policies,
                                     RetentionSettings(std::make_shared<AccountStateRepository>(
                                         pool, identity, policy, nullptr)),
                                     std::make_shared<DefaultConsentNotifier>(center));
        for (int i = 0; i < peopleCount; ++i) {
            auto person = Person::make(address(i), 1);
            person.displayName = "Person " + std::to_string(i);
            const auto id = persons->insert(person).id;
            if (i % (peopleCount / ruleCount) == 0)
                repository.setPersonRule(id, i % 3 ? ConsentRule::always : ConsentRule::ask);
        }
        repository.setGlobalDefault(ConsentRule::recordOneOnOneOnly);
        for (int i = 0; i < attendeeCount; ++i)
            attendees.push_back(
                {i < knownAttendees ? address(i * 7) : "guest" + std::to_string(i) + "@other.org",
                 std::nullopt});
        gate = std::make_shared<LiveConsentGate>(
            ConsentEngine{}, repository,
            ConsentAuditWriter{
                std::make_shared<ConsentAuditRepository>(pool, identity, policy, false, nullptr),
                [] { return nowMs; }, TembraLogger("consent")},
            std::make_shared<LivePersonConsentResolver>(persons));
    }
};

struct AuditLogAccount : AccountFile {
    std::shared_ptr<AuthAuditRepository> audit =
        std::make_shared<AuthAuditRepository>(pool, identity, policy, false, nullptr);

    AuditLogAccount() : AccountFile("audit-log") { add(auditRows); }

    void add(std::int64_t rows) {
        pool->write([rows](SQLite::Connection& db) {
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO authorization_audit_log (user_sub, operation, table_name, decision, "
                "detail, created_at_ms) SELECT 'u', 'insert', 'notes', 'allow', "
                "'permissive-default', 1000 + i FROM n",
                {rows});
        });
    }
};

}  // namespace consent_retention_bench

static void BM_ConsentGateDecideHundredAttendees(benchmark::State& state) {
    consent_retention_bench::GateAccount account;
    for (auto _ : state) {
        auto decision =
            Async::blockOn([&] { return account.gate->decide("event-1", account.attendees); });
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_ConsentGateDecideHundredAttendees)->Unit(benchmark::kMillisecond);

// Each batch takes the 5,000 oldest rows; the same number is added back untimed, so every batch
// runs over a million rows.
static void BM_OperationalLogPruneBatchOverAMillionRows(benchmark::State& state) {
    consent_retention_bench::AuditLogAccount account;
    for (auto _ : state) {
        const auto deleted = account.audit->prune(consent_retention_bench::nowMs,
                                                  consent_retention_bench::batchRows);
        benchmark::DoNotOptimize(deleted);
        state.PauseTiming();
        account.add(consent_retention_bench::batchRows);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OperationalLogPruneBatchOverAMillionRows)->Unit(benchmark::kMillisecond);
