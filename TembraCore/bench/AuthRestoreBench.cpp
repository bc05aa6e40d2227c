#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Support/FolderHost.h"

// A launch's restore on real files: a fresh database manager (no pool open yet), the active
// pointer, the known account and identity rows of the global file, the account file opened and
// migrated, its "restore" row, and the session mounted. The background check that follows is
// waited for outside the timing.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace auth_restore_bench {

struct SignedInDevice {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-auth-restore-bench-" + std::to_string(::getpid()));
    std::shared_ptr<const HostEnvironmentProviding> host;
    std::shared_ptr<SQLite::Pool> global;
    std::shared_ptr<KnownAccountRepository> knownAccounts;
    std::shared_ptr<AccountIdentityRepository> identities;
    std::shared_ptr<AppPrefsRepository> prefs;
    std::shared_ptr<KeychainManaging> keychain = std::make_shared<InMemoryKeychainManager>();

    SignedInDevice() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        host = std::make_shared<Testing::FolderHost>(folder);
        auto manager = std::make_shared<DatabaseManager>(host);
        global = Async::blockOn([&] { return manager->globalPool(); });
        const IdentityContext device{"", "", "", "", "device", "install", "owner"};
        const auto policy = std::make_shared<PermissiveLoggingPolicy>();
        const RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
        knownAccounts =
            std::make_shared<KnownAccountRepository>(global, device, policy, false, quiet);
        identities = std::make_shared<AccountIdentityRepository>(
            global, device, policy, false, quiet, [] { return std::int64_t{1'700'000'000'000}; });
        prefs = std::make_shared<AppPrefsRepository>(global, device, policy, false, quiet);
        AuthOutcome outcome;
        outcome.principal = Principal{"local-sub", "Ada", "ada@example.com", "owner"};
        outcome.provider = AuthProviderKind::local;
        auto service = launch(manager);
        Async::blockOn([&] { return service->completeSignIn(outcome); });
    }
    ~SignedInDevice() {
        global.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::shared_ptr<AuthService> launch(std::shared_ptr<DatabaseManager> manager) {
        return AuthService::make(
            {}, nullptr, nullptr, keychain, std::move(manager), knownAccounts, identities, prefs,
            "device", "install",
            []() -> Async::Task<std::shared_ptr<LockState>> {
                co_return std::make_shared<LockState>();
            },
            nullptr, std::chrono::seconds(10), Async::ContinuousClock::shared(),
            [] { return GatewayInstant(std::chrono::duration<double>(1'700'000'000.0)); },
            std::nullopt);
    }
};

void BM_LaunchRestoreToMountedSession(benchmark::State& state) {
    SignedInDevice device;
    const AuthService::OnLivenessFailure ignore = [](TembraError) -> Async::Task<void> {
        co_return;
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto service = device.launch(std::make_shared<DatabaseManager>(device.host));
        state.ResumeTiming();
        const auto result = Async::blockOn([&] { return service->restore(ignore); });
        state.PauseTiming();
        if (!std::holds_alternative<AuthService::Restored>(result))
            state.SkipWithError("restore did not mount the session");
        if (auto check = service->livenessTask())
            check->get();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchRestoreToMountedSession)->Unit(benchmark::kMillisecond);

}  // namespace auth_restore_bench
