#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Auth/PasswordHasher.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Repositories/AccountIdentityRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"

// Local passwords at the stored count of 600,000 iterations: one hash, one verification, and a
// failed local sign-in with a registered and with an unknown address on a real global file. The
// two sign-ins must cost the same, so their times do not tell whether an address has an account.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace credentials_bench {

struct LocalAccounts {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-credentials-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::shared_ptr<LocalAuthProvider> provider;

    LocalAccounts() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool =
            SQLite::Pool::open(folder / "tembra.sqlite", DatabaseConfiguration::standard("global"));
        migrate(DatabaseTier::global, *pool);
        const IdentityContext identity{"device", "device",  "device", "none",
                                       "device", "install", "owner"};
        const auto policy = std::make_shared<PermissiveLoggingPolicy>();
        const RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
        provider = std::make_shared<LocalAuthProvider>(
            std::make_shared<KnownAccountRepository>(pool, identity, policy, false, quiet),
            std::make_shared<LocalCredentialRepository>(pool, identity, policy, false, quiet),
            std::make_shared<AccountIdentityRepository>(pool, identity, policy, false, quiet,
                                                        [] { return std::int64_t{0}; }));
        Async::blockOn([&] {
            return provider->authenticate(
                {AuthMethod::LocalSignUp{"Ada", "ada@example.com", "correct horse"}});
        });
    }
    ~LocalAccounts() {
        pool.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A wrong password: the path whose time an attacker could measure.
    void failedSignIn(const std::string& email) const {
        try {
            Async::blockOn([&] {
                return provider->authenticate({AuthMethod::LocalSignIn{email, "wrong horse"}});
            });
        } catch (const TembraError&) {
            return;
        }
        std::abort();
    }
};

LocalAccounts& accounts() {
    static LocalAccounts shared;
    return shared;
}

void hashDefault(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PasswordHasher::hash("correct horse", PasswordHasher::defaultIterations));
}
BENCHMARK(hashDefault)->Unit(benchmark::kMillisecond);

void verifyDefault(benchmark::State& state) {
    const auto stored = PasswordHasher::hash("correct horse", PasswordHasher::defaultIterations);
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHasher::verify("correct horse", stored));
}
BENCHMARK(verifyDefault)->Unit(benchmark::kMillisecond);

void signInKnownAddress(benchmark::State& state) {
    auto& local = accounts();
    for (auto _ : state)
        local.failedSignIn("ada@example.com");
}
// The provider works on its own executor: wall time is what a caller waits.
BENCHMARK(signInKnownAddress)->Unit(benchmark::kMillisecond)->UseRealTime();

void signInUnknownAddress(benchmark::State& state) {
    auto& local = accounts();
    for (auto _ : state)
        local.failedSignIn("nobody@example.com");
}
BENCHMARK(signInUnknownAddress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace credentials_bench
