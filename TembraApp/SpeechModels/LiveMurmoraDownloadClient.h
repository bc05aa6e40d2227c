#pragma once

// The live download client: fetches a model's public checkpoint (the row's tokenizer repository,
// revision "main") with the hub client into a staging folder of its own, checks every file against
// the hash or size the hub lists for it, and installs the folder in one move beside the previous
// one, so a model folder in storage is either absent or complete. Files already staged and sound
// are not fetched again, so a cancelled transfer resumes where it stopped.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/SpeechModels/ModelStorage.h"
#include "TembraCore/SpeechModels/MurmoraDownloadClient.h"
#include "TessaronCore/Hub/HubHTTPClient.h"

namespace TembraApp {

// A second transfer of a model whose first is still running: refused, so the two never share a
// staging folder.
class ModelDownloadInFlightError : public std::runtime_error {
  public:
    explicit ModelDownloadInFlightError(const std::string& modelId)
        : std::runtime_error("a download of " + modelId + " is already running") {}
};

class LiveMurmoraDownloadClient final : public TembraCore::MurmoraDownloadClient {
  public:
    static constexpr const char* revision = "main";
    // The checkpoint files the loader needs, then the optional ones.
    static const std::vector<std::string>& requiredFiles();
    static const std::vector<std::string>& optionalFiles();
    // Staging lives inside the storage root so the install is a rename on one file system.
    static constexpr const char* stagingFolderName = ".staging";

    // Without an endpoint the hub's is taken from "HF_ENDPOINT", then the public one.
    explicit LiveMurmoraDownloadClient(
        TembraCore::ModelStorage storage, std::optional<std::string> endpoint = std::nullopt,
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);

    Async::Task<TembraCore::ModelAvailability> availability(
        TembraCore::MurmoraModel model) override;
    TembraCore::DownloadProgressStream download(const TembraCore::MurmoraModel& model,
                                                std::int64_t resumingFrom) override;
    Async::Task<void> cancelDownload(TembraCore::MurmoraModel model) override;
    Async::Task<TembraCore::LocalModelState> localState(TembraCore::MurmoraModel model) override;

  private:
    struct Context;
    static void transfer(const Context& context, const TembraCore::MurmoraModel& model,
                         const std::function<bool()>& isCancelled,
                         const std::function<void(TembraCore::DownloadProgress)>& report);

    std::shared_ptr<Context> context_;
    std::mutex lock_;
    std::map<std::string, Async::TaskHandle<void>> activeTasks_;
};

}  // namespace TembraApp
