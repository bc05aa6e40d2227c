#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "Platform/ML/tests/Support/TinyWhisper.h"
#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/ModelStore.h"
#include "Sonarith/tests/Support/LoopbackRegistry.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace model_store_test {

using namespace Sonarith;
using TembraCore::Testing::readFile;
using TembraCore::Testing::writeFile;
using TessaronCore::Testing::LoopbackHubAnswer;
namespace fs = std::filesystem;

const std::string repoId = "Velamund/speaker-diarization-coreml";
const std::string segmentation = "pyannote_segmentation.mlmodelc";
const std::string embedding = "wespeaker_v2.mlmodelc";

// Serves the stage bundles of a tiny generated checkpoint as the diarizer repository's two bundles,
// with a few files the store must leave alone, in listing pages of three entries.
class ModelStore : public ::testing::Test {
  protected:
    ModelStore() {
        const auto& whisper = ML::Testing::TinyWhisper::shared();
        serveBundle(whisper.bundle("MelSpectrogram"), segmentation);
        serveBundle(whisper.bundle("AudioEncoder"), embedding);
        registry.hub.addFile(repoId, "config.json", "{}");
        registry.hub.addFile(repoId, "README.md", "not needed");
        registry.hub.addFile(repoId, "Other.mlmodelc/model.json", "{}");
        registry.hub.setTreePageSize(3);
    }

    void serveBundle(const std::string& bundle, const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
            if (entry.is_regular_file())
                registry.hub.addFile(
                    repoId, name + "/" + entry.path().lexically_relative(bundle).generic_string(),
                    readFile(entry.path()));
        }
    }

    ModelLoadRequest request() {
        ModelLoadRequest load;
        load.modelNames = {segmentation, embedding};
        load.directory = registry.local.path() / "Models";
        load.computeUnits = ML::MLComputeUnits::cpuOnly;
        load.progressHandler = [this](const DownloadProgress& progress) {
            std::lock_guard lock(progressMutex);
            reports.push_back(progress);
        };
        load.sessionConfiguration = registry.session();
        return load;
    }

    fs::path repoFolder() const { return registry.local.path() / "Models" / "speaker-diarization"; }

    int fileDownloads() const {
        int count = 0;
        for (const auto& entry : registry.hub.requests())
            count += entry.path.find("/resolve/main/") != std::string::npos ? 1 : 0;
        return count;
    }

    Testing::LoopbackRegistry registry;
    std::mutex progressMutex;
    std::vector<DownloadProgress> reports;
};

TEST_F(ModelStore, DownloadsTheRepositoryItsBundlesLoadAndACompleteFolderAsksNothing) {
    const auto models = DownloadUtils::loadModelsBlocking(request());
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models.at(segmentation)->modelDescription().inputDescriptionsByName.count("audio"),
              1u);
    EXPECT_TRUE(fs::exists(repoFolder() / "config.json"));
    EXPECT_FALSE(fs::exists(repoFolder() / "README.md"));
    EXPECT_FALSE(fs::exists(repoFolder() / "Other.mlmodelc"));
    for (const auto& entry : fs::recursive_directory_iterator(repoFolder()))
        EXPECT_EQ(entry.path().extension() == ".partial" || entry.path().extension() == ".etag",
                  false)
            << entry.path();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (DownloadProgress{0, DownloadPhase::listing()}));
    EXPECT_EQ(reports.back(), (DownloadProgress{1.0, DownloadPhase::compiling("")}));
    EXPECT_TRUE(
        registry.logged("DownloadUtils: Downloaded all required models for speaker-diarization"));

    const auto asked = registry.hub.requests().size();
    reports.clear();
    const auto again = DownloadUtils::loadModelsBlocking(request());
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(registry.hub.requests().size(), asked);
    EXPECT_EQ(reports, (std::vector<DownloadProgress>{
                           {0.5, DownloadPhase::downloading(0, 0)},
                           {0.5, DownloadPhase::compiling(segmentation)},
                           {0.75, DownloadPhase::compiling(embedding)},
                           {1.0, DownloadPhase::compiling("")},
                       }));
    EXPECT_TRUE(
        registry.logged("DownloadUtils: Found speaker-diarization locally, no download needed"));
}

TEST_F(ModelStore, ABundleMissingItsDescriptionIsFetchedOnceMore) {
    DownloadUtils::loadModelsBlocking(request());
    fs::remove(repoFolder() / embedding / "model.json");
    DomainError missing = [&] {
        try {
            DownloadUtils::validateModelBundle(repoFolder() / embedding, embedding);
        } catch (const DomainError& error) {
            return error;
        }
        return DomainError("none", 0, "validated");
    }();
    EXPECT_EQ(missing.code(), DomainError::fileReadCorruptFile);
    EXPECT_STREQ(missing.what(), "Missing model.json in model: wespeaker_v2.mlmodelc");
    EXPECT_EQ(missing.filePath(), (repoFolder() / embedding / "model.json").string());

    const auto models = DownloadUtils::loadModelsWithAutoRecoveryBlocking(request());
    EXPECT_EQ(models.size(), 2u);
    EXPECT_EQ(registry.hub.downloadCount(embedding + "/model.json"), 2);
    EXPECT_EQ(registry.hub.downloadCount(embedding + "/weights.bin"), 1);
    EXPECT_FALSE(registry.logged("DownloadUtils: First load failed: Missing model.json in model: " +
                                 embedding));
}

TEST_F(ModelStore, ABundleThatFailsToLoadIsWipedAndDownloadedOnceMore) {
    DownloadUtils::loadModelsBlocking(request());
    writeFile(repoFolder() / segmentation / "weights.bin", "cut");
    EXPECT_THROW(DownloadUtils::loadModelsBlocking(request()), ML::MLModelError);
    const auto models = DownloadUtils::loadModelsWithAutoRecoveryBlocking(request());
    EXPECT_EQ(models.size(), 2u);
    EXPECT_TRUE(registry.logged("DownloadUtils: Deleting cache and re-downloading…"));
    EXPECT_EQ(registry.hub.downloadCount(segmentation + "/weights.bin"), 2);
    EXPECT_EQ(registry.hub.downloadCount(embedding + "/weights.bin"), 2);
}

TEST_F(ModelStore, ANetworkFailureKeepsWhatIsAlreadyOnDisk) {
    const std::string weights = "/" + repoId + "/resolve/main/" + embedding + "/weights.bin";
    for (int i = 0; i < 4; ++i)
        registry.hub.queueAnswer(weights, LoopbackHubAnswer{503, {}, "busy", "text/plain"});
    const auto models = DownloadUtils::loadModelsWithAutoRecoveryBlocking(request());
    EXPECT_EQ(models.size(), 2u);
    EXPECT_TRUE(
        registry.logged("DownloadUtils: First load failed: Hugging Face rate limit encountered: "
                        "Rate limited while downloading " +
                        embedding + "/weights.bin (HTTP 503)"));
    EXPECT_FALSE(registry.logged("DownloadUtils: Deleting cache and re-downloading…"));
    EXPECT_EQ(registry.hub.downloadCount(segmentation + "/weights.bin"), 1)
        << "complete files were kept for the second try";
}

TEST_F(ModelStore, AListingThatPointsOutsideTheRepositoryWritesAndDeletesNothing) {
    const fs::path outside = registry.local.path() / "Models" / "outside.txt";
    fs::create_directories(outside.parent_path());
    writeFile(outside, "keep me");
    registry.hub.addTreeEntry(
        repoId, segmentation,
        R"({"type":"file","path":"pyannote_segmentation.mlmodelc/../../outside.txt","size":3})");
    try {
        DownloadUtils::loadModelsWithAutoRecoveryBlocking(request());
        ADD_FAILURE() << "a hostile listing must be refused";
    } catch (const TessaronCore::HubClientError& error) {
        EXPECT_EQ(error.kind(), TessaronCore::HubClientError::Kind::unsafeFileName);
    }
    EXPECT_EQ(readFile(outside), "keep me");
    EXPECT_EQ(fileDownloads(), 0);
}

TEST_F(ModelStore, OfflineModeFailsBeforeAnyRequest) {
    auto load = request();
    load.sessionConfiguration->offline = true;
    EXPECT_THROW(DownloadUtils::loadModelsWithAutoRecoveryBlocking(load),
                 TessaronCore::HubClientError);
    EXPECT_TRUE(registry.hub.requests().empty());
}

TEST_F(ModelStore, TheAwaitableFormLoadsOnAThreadOfItsOwn) {
    const auto models = Async::blockOn([&]() -> Async::Task<LoadedModels> {
        LoadedModels loaded = co_await DownloadUtils::loadModelsWithAutoRecovery(request());
        co_return loaded;
    });
    EXPECT_EQ(models.size(), 2u);
    const auto lines = registry.logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("DownloadUtils: Compiled model " + segmentation, 0) == 0;
    }));
}

TEST_F(ModelStore, CancellingTheLoadingTaskStopsTheTransferAndKeepsTheFolder) {
    registry.hub.addFile(repoId, segmentation + "/large.bin", std::string(8 << 20, 'L'));
    std::atomic<bool> transferring{false};
    auto load = request();
    load.progressHandler = [&](const DownloadProgress& progress) {
        if (progress.phase.kind == DownloadPhase::Kind::downloading &&
            progress.fractionCompleted > 0)
            transferring = true;
    };
    const auto handle = Async::spawn(Async::ThreadPool::shared(), [load] {
        return DownloadUtils::loadModelsWithAutoRecovery(load);
    });
    while (!transferring && !handle.isFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handle.cancel();
    try {
        handle.get();
        ADD_FAILURE() << "the load was cancelled";
    } catch (...) {
        EXPECT_TRUE(DownloadUtils::isCancellation(std::current_exception()));
    }
    EXPECT_TRUE(fs::is_directory(repoFolder()));
    const auto lines = registry.logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("DownloadUtils: Load cancelled; preserving model cache. ", 0) == 0;
    }));
    EXPECT_FALSE(registry.logged("DownloadUtils: Deleting cache and re-downloading…"));
}

TEST(ModelStoreFolderTest, ModelsLiveInTheUsersDataFolder) {
    Testing::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(DownloadUtils::defaultModelsDirectory(), fs::path("/data/home/Sonarith/Models"));
    EXPECT_EQ(DownloadUtils::defaultModelsDirectory(Repo::diarizer),
              fs::path("/data/home/Sonarith/Models/speaker-diarization"));
    environment.clear("XDG_DATA_HOME");
    environment.set("HOME", "/home/someone");
    EXPECT_EQ(DownloadUtils::defaultModelsDirectory(),
              fs::path("/home/someone/.local/share/Sonarith/Models"));
}

}  // namespace model_store_test
