#pragma once

// What the application's speech-model tests share: a tiny random Whisper checkpoint with the
// English tokenizer, published once per process as the hub repository "openai/whisper-base", a
// model manager over the live client, and an HTTP client that holds one download until the
// transfer is cancelled.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TembraApp/SpeechModels/LiveMurmoraDownloadClient.h"
#include "TembraCore/SpeechModels/MurmoraModelManager.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace TembraApp::Testing {

namespace fs = std::filesystem;

inline constexpr const char* servedRepo = "openai/whisper-base";

// The served repositories, one folder per owner and name.
class PublishedCheckpoint {
  public:
    static const PublishedCheckpoint& shared() {
        static const PublishedCheckpoint instance;
        return instance;
    }
    ~PublishedCheckpoint() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    fs::path repoFolder() const { return root_ / servedRepo; }

  private:
    PublishedCheckpoint()
        : root_(fs::temp_directory_path() / ("tembra-app-hub-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        ML::WhisperCheckpointDimensions dimensions;
        dimensions.dModel = 32;
        dimensions.ffnDim = 128;
        dimensions.vocabSize = 51865;
        dimensions.maxSourcePositions = 150;
        ML::WhisperCheckpointGenerator::generate(repoFolder().string(), dimensions, 7);
        TessaronCore::Testing::writeEnglishWhisperTokenizer(repoFolder());
    }
    fs::path root_;
};

// The base row pointing at the served repository, its digest pinned at install.
inline TembraCore::MurmoraModel servedModel() {
    TembraCore::MurmoraModel model = TembraCore::ModelCatalog::base();
    model.approxBytes = 20000000;
    return model;
}

// Passes requests to the real client; the download whose URL ends with `heldSuffix` waits until
// its transfer is cancelled, then fails as a cancelled transfer does.
class HoldingHTTPClient final : public TessaronCore::HubHTTPClient {
  public:
    explicit HoldingHTTPClient(std::string heldSuffix) : heldSuffix_(std::move(heldSuffix)) {}

    TessaronCore::HubHTTPResponse get(const TessaronCore::HubHTTPRequest& request) override {
        return inner_->get(request);
    }
    TessaronCore::HubHTTPResponse download(const TessaronCore::HubHTTPRequest& request,
                                           const fs::path& destination) override {
        const bool hold = !heldSuffix_.empty() && request.url.size() >= heldSuffix_.size() &&
                          request.url.compare(request.url.size() - heldSuffix_.size(),
                                              heldSuffix_.size(), heldSuffix_) == 0;
        if (!hold)
            return inner_->download(request, destination);
        {
            std::lock_guard lock(mutex_);
            held_ = true;
        }
        changed_.notify_all();
        while (!(request.isCancelled && request.isCancelled()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        throw TessaronCore::HubClientError(TessaronCore::HubClientError::Kind::networkError,
                                           "transfer cancelled");
    }

    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
    }
    // Later downloads of the held file go through.
    void stopHolding() { heldSuffix_.clear(); }

  private:
    std::shared_ptr<TessaronCore::HubHTTPClient> inner_ = TessaronCore::defaultHubHTTPClient();
    std::string heldSuffix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

// The manager over the live client, the loopback hub and a real global database file.
struct LiveHarness {
    explicit LiveHarness(std::shared_ptr<TessaronCore::HubHTTPClient> http = nullptr)
        : hub(PublishedCheckpoint::shared().root()),
          host(std::make_shared<TembraCore::Testing::FolderHost>(folder.path())),
          storage(host),
          client(std::make_shared<LiveMurmoraDownloadClient>(storage, hub.endpoint(),
                                                             std::move(http))),
          repository(std::make_shared<TembraCore::MurmoraDownloadStateRepository>(
              database.repository<TembraCore::MurmoraDownloadStateRepository>())),
          manager(TembraCore::MurmoraModelManager::create(
              client, repository, storage,
              TembraCore::ModelSelector(std::make_shared<TembraCore::FixedHardwareProfileProvider>(
                  TembraCore::HardwareProfile{16000000000, 8000000000,
                                              TembraCore::DeviceClass::mac})),
              std::make_shared<TembraCore::TranscriptionModelChoiceStore>(
                  std::make_shared<TembraCore::AppPrefsRepository>(
                      database.repository<TembraCore::AppPrefsRepository>())),
              {servedModel()})) {}

    TembraCore::DownloadState download() {
        return Async::blockOn([this] { return manager->download(servedModel()); });
    }

    TembraCore::Testing::TemporaryFolder folder;
    TembraCore::Testing::MigratedDatabase database{TembraCore::DatabaseTier::global};
    TessaronCore::Testing::LoopbackHub hub;
    std::shared_ptr<TembraCore::Testing::FolderHost> host;
    TembraCore::ModelStorage storage;
    std::shared_ptr<LiveMurmoraDownloadClient> client;
    std::shared_ptr<TembraCore::MurmoraDownloadStateRepository> repository;
    std::shared_ptr<TembraCore::MurmoraModelManager> manager;
};

}  // namespace TembraApp::Testing
