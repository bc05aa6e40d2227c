#include "TembraApp/SpeechModels/ModelManagementComposition.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>

#include "Platform/Async/Spawn.h"
#include "TembraApp/SpeechModels/LiveMurmoraDownloadClient.h"
#include "TembraCore/Concurrency/SharedAsyncInstance.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraApp {

namespace {

// A /proc/meminfo value line: "<Key>:   <number> kB".
std::optional<std::int64_t> meminfoBytes(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        std::int64_t kilobytes = 0;
        const auto parsed = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        if (parsed.ec != std::errc() || kilobytes < 0 ||
            kilobytes > std::numeric_limits<std::int64_t>::max() / 1024)
            return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

std::atomic<std::int64_t> builds{0};

TembraCore::SharedAsyncInstance<SharedModelManagement>& registry() {
    static auto* instance = new TembraCore::SharedAsyncInstance<SharedModelManagement>();
    return *instance;
}

const TembraCore::IdentityContext& deviceIdentity() {
    static const TembraCore::IdentityContext identity{"device", "device", "device", "device",
                                                      "device", "device", "owner"};
    return identity;
}

Async::Task<std::optional<SharedModelManagement>> build(
    std::shared_ptr<TembraCore::DatabaseManager> database,
    std::shared_ptr<const TembraCore::HostEnvironmentProviding> host) {
    std::shared_ptr<SQLite::Pool> pool;
    try {
        pool = co_await database->globalPool();
    } catch (...) {
        co_return std::nullopt;
    }
    const auto policy = std::make_shared<TembraCore::PermissiveLoggingPolicy>();
    auto states = std::make_shared<TembraCore::MurmoraDownloadStateRepository>(
        pool, deviceIdentity(), policy, false, TembraCore::RepositoryTelemetry{});
    auto prefs = std::make_shared<TembraCore::AppPrefsRepository>(
        pool, deviceIdentity(), policy, false, TembraCore::RepositoryTelemetry{});
    auto selector = std::make_shared<TembraCore::ModelSelector>(
        std::make_shared<LiveHardwareProfileProvider>());
    TembraCore::ModelStorage storage(host);
    TembraCore::ModelStorageRelocation::relocate(
        host->cachesDirectory() / std::string(TembraCore::ModelStorage::folderName),
        storage.rootFolder());
    auto client = std::make_shared<LiveMurmoraDownloadClient>(storage);
    auto manager = TembraCore::MurmoraModelManager::create(
        client, states, storage, *selector,
        std::make_shared<TembraCore::TranscriptionModelChoiceStore>(prefs),
        TembraCore::ModelCatalog::models());
    builds.fetch_add(1);

    const auto interrupted = co_await manager->reconcileOnLaunch();
    if (!interrupted.empty()) {
        Async::spawn(Async::ThreadPool::shared(), [manager, interrupted]() -> Async::Task<void> {
            co_await manager->resumeInterrupted(interrupted);
        });
    }
    co_return SharedModelManagement{manager, selector};
}

}  // namespace

std::optional<TembraCore::HardwareProfile> LiveHardwareProfileProvider::fromMeminfo(
    std::string_view text) {
    const auto total = meminfoBytes(text, "MemTotal");
    if (!total)
        return std::nullopt;
    const auto available = meminfoBytes(text, "MemAvailable");
    return TembraCore::HardwareProfile{*total, available.value_or(*total),
                                       TembraCore::DeviceClass::mac};
}

TembraCore::HardwareProfile LiveHardwareProfileProvider::currentProfile() const {
    std::ifstream stream("/proc/meminfo");
    // /proc/meminfo is a few kilobytes; read no more than this of it.
    std::string text(16384, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (auto profile = fromMeminfo(text))
        return *profile;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::int64_t total =
        pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : 0;
    return TembraCore::HardwareProfile{total, total, TembraCore::DeviceClass::mac};
}

namespace ModelManagementComposition {

Async::Task<std::optional<SharedModelManagement>> sharedModelManagement(
    std::shared_ptr<TembraCore::DatabaseManager> database,
    std::shared_ptr<const TembraCore::HostEnvironmentProviding> host) {
    TembraCore::SharedAsyncInstance<SharedModelManagement>::Make make = [database, host] {
        return build(database, host);
    };
    auto value = co_await registry().value(std::move(make));
    co_return value;
}

std::int64_t buildCount() {
    return builds.load();
}

}  // namespace ModelManagementComposition

}  // namespace TembraApp
