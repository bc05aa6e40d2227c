#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Async/Spawn.h"
#include "Sonarith/Diarizer/Online/DiarizerManager.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "Sonarith/tests/Support/LoopbackRegistry.h"
#include "Sonarith/tests/Support/ScopedEnvironment.h"

namespace diarizer_model_download_test {

using namespace Sonarith;
namespace fs = std::filesystem;

const std::string diarizerRepoId = "Velamund/speaker-diarization-coreml";

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves the compiled online bundles as the registry's diarizer repository.
void serveOnlineBundles(Testing::LoopbackRegistry& registry) {
    const auto resources = Testing::DiarizerModelsFixture::shared().resources();
    for (const auto& entry : fs::recursive_directory_iterator(resources)) {
        if (entry.is_regular_file())
            registry.hub.addFile(diarizerRepoId,
                                 entry.path().lexically_relative(resources).generic_string(),
                                 fileText(entry.path()));
    }
}

TEST(DiarizerModelDownload, FetchesLoadsAndRepairsABrokenCacheOnce) {
    Testing::LoopbackRegistry registry;
    serveOnlineBundles(registry);
    const fs::path folder = registry.local.path() / "Models" / "speaker-diarization";
    const ML::MLModelConfiguration cpu{ML::MLComputeUnits::cpuOnly};
    const auto models = Async::blockOn(
        [&] { return DiarizerModelLoading::download(folder, cpu, {}, registry.session()); });
    EXPECT_TRUE(models.segmentationModel && models.embeddingModel);
    for (const auto& name : DiarizerModelLoading::requiredModelNames())
        EXPECT_TRUE(fs::exists(folder / name / DownloadUtils::bundleMarkerFileName)) << name;
    EXPECT_TRUE(registry.logged("DiarizerModels: Checking for diarizer models..."));

    // A damaged description makes the first load fail: the cache is removed and fetched again.
    const auto damaged = folder / ModelNames::Diarizer::segmentationFile / "model.json";
    std::ofstream(damaged, std::ios::trunc) << "{ not json";
    const auto before = registry.hub.requests().size();
    const auto repaired = Async::blockOn(
        [&] { return DiarizerModelLoading::download(folder, cpu, {}, registry.session()); });
    EXPECT_TRUE(repaired.segmentationModel && repaired.embeddingModel);
    EXPECT_GT(registry.hub.requests().size(), before);
    bool firstLoadFailed = false;
    for (const auto& line : registry.logLines())
        firstLoadFailed = firstLoadFailed || line.find("First load failed: ") != std::string::npos;
    EXPECT_TRUE(firstLoadFailed);
}

TEST(DiarizerModelDownload, WithoutAFolderTheDefaultOneUnderTheDataHomeIsUsed) {
    Testing::LoopbackRegistry registry;
    serveOnlineBundles(registry);
    Testing::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (registry.local.path() / "data").string());
    const auto expected =
        registry.local.path() / "data" / "Sonarith" / "Models" / "speaker-diarization";
    EXPECT_EQ(DiarizerModelLoading::defaultModelsDirectory(), expected);
    EXPECT_FALSE(fs::exists(expected));

    const auto models = Async::blockOn([&] {
        return DiarizerModelLoading::downloadIfNeeded(
            std::nullopt, ML::MLModelConfiguration{ML::MLComputeUnits::cpuOnly}, {},
            registry.session());
    });
    EXPECT_TRUE(models.segmentationModel && models.embeddingModel);
    EXPECT_TRUE(fs::exists(expected / ModelNames::Diarizer::embeddingFile));
}

}  // namespace diarizer_model_download_test
