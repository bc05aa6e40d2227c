#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/Models/ModelDownloader.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"
#include "TessaronCore/tests/Support/NoNetwork.h"

using namespace TessaronCore;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::Testing::LoopbackHub;
using TessaronCore::Testing::NoNetwork;
namespace fs = std::filesystem;

namespace {

const std::string repoId = "tessaroninc/speech-models";

std::string unavailableMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const ModelDownloaderError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "no failure";
}

class ModelDownloaderTest : public ::testing::Test {
  protected:
    ModelDownloaderTest() : hub(served.path()) {
        hub.addFile(repoId, "whisper-tiny/v1/q8/AudioEncoder.mlmodelc/weights.bin", "enc");
        hub.addFile(repoId, "whisper-tiny/v1/q8/TextDecoder.mlmodelc/weights.bin", "dec");
        hub.addFile(repoId, "whisper-base/v1/f16/AudioEncoder.mlmodelc/weights.bin", "base");
    }

    ModelDownloadConfig config(std::optional<std::string> modelFolder = std::nullopt) const {
        return ModelDownloadConfig(local.path().string(), repoId, std::nullopt,
                                   std::move(modelFolder), false, hub.endpoint(), "main");
    }

    fs::path resolve(const ModelDownloader& downloader, const ModelInfo& info,
                     const std::string& stage, bool download,
                     std::optional<fs::path> modelFolder = std::nullopt) {
        return Async::blockOn([&]() -> Async::Task<fs::path> {
            const std::optional<fs::path> base;
            const std::optional<ModelDownloader::ModelStateCallback> callback =
                ModelDownloader::ModelStateCallback(
                    [this](ModelState state) { states.push_back(state); });
            fs::path url = co_await downloader.resolveModel(stage, info, modelFolder, base,
                                                            download, callback);
            co_return url;
        });
    }

    fs::path resolveRepo(const ModelDownloader& downloader, std::vector<std::string> patterns,
                         bool download) {
        return Async::blockOn([&]() -> Async::Task<fs::path> {
            const std::optional<fs::path> base;
            const std::optional<HubProgressHandler> progress;
            fs::path folder = co_await downloader.resolveRepo(patterns, base, download, progress);
            co_return folder;
        });
    }

    fs::path localRepo() const { return local.path() / "models" / repoId; }

    TemporaryFolder served;
    TemporaryFolder local;
    LoopbackHub hub;
    std::vector<ModelState> states;
    const ModelInfo tiny{"v1", "q8", "whisper-tiny", ML::MLComputeUnits::cpuAndNeuralEngine};
};

}  // namespace

TEST(ModelInfoTest, DescribesAndPlacesTheModelByItsParts) {
    const ModelInfo bare{std::nullopt, std::nullopt, "whisper", ML::MLComputeUnits::cpuOnly};
    EXPECT_EQ(bare.description(), "whisper");
    EXPECT_EQ(bare.downloadPattern(), "whisper/*/*/*");
    EXPECT_EQ(bare.debugDescription(),
              "ModelInfo(name: whisper, version: nil, variant: nil, computeUnit: cpuOnly)");
    EXPECT_EQ(bare.modelURL("/base"), fs::path("/base/whisper"));

    const ModelInfo variantOnly{std::nullopt, "q8", "whisper", ML::MLComputeUnits::all};
    EXPECT_EQ(variantOnly.description(), "whisper/q8");
    EXPECT_EQ(variantOnly.downloadPattern(), "whisper/*/q8/*");

    const ModelInfo full{"v2", "q8", "whisper", ML::MLComputeUnits::cpuAndGPU};
    EXPECT_EQ(full.description(), "whisper/v2/q8");
    EXPECT_EQ(full.modelURL("/base"), fs::path("/base/whisper/v2/q8"));
    EXPECT_EQ(full.debugDescription(),
              "ModelInfo(name: whisper, version: v2, variant: q8, computeUnit: cpuAndGPU)");

    EXPECT_EQ(full.findBaseFolder("/models/repo/whisper/v2/q8/AudioEncoder.mlmodelc"),
              fs::path("/models/repo"));
    EXPECT_EQ(full.findBaseFolder("/models/repo/whisper"), fs::path("/models/repo"));
    EXPECT_EQ(full.findBaseFolder("/models/repo/other/v2"), std::nullopt);
}

TEST_F(ModelDownloaderTest, AModelFolderHoldingTheModelAnswersWithoutTheHub) {
    fs::create_directories(local.path() / "own" / "whisper-tiny/v1/q8/AudioEncoder.mlmodelc");
    const ModelDownloader downloader(config((local.path() / "own").string()),
                                     std::make_shared<NoNetwork>());
    EXPECT_EQ(resolve(downloader, tiny, "AudioEncoder", false),
              local.path() / "own/whisper-tiny/v1/q8/AudioEncoder.mlmodelc");
    EXPECT_TRUE(states.empty());
}

TEST_F(ModelDownloaderTest, DownloadsAMissingModelAndFindsItOfflineAfterwards) {
    const ModelDownloader online(config());
    const fs::path expected = localRepo() / "whisper-tiny/v1/q8/AudioEncoder.mlmodelc";
    EXPECT_EQ(resolve(online, tiny, "AudioEncoder", true), expected);
    EXPECT_EQ(states, (std::vector<ModelState>{ModelState::downloading, ModelState::downloaded}));
    EXPECT_EQ(hub.downloadCount("whisper-base/v1/f16/AudioEncoder.mlmodelc/weights.bin"), 0);

    // With no network at all, the local copy alone serves, even with downloading allowed.
    states.clear();
    const ModelDownloader offline(config(), std::make_shared<NoNetwork>());
    EXPECT_EQ(resolve(offline, tiny, "AudioEncoder", true), expected);
    EXPECT_EQ(states, std::vector<ModelState>{ModelState::downloaded});
}

TEST_F(ModelDownloaderTest, WhatCannotBeFoundFailsWithItsMessage) {
    const ModelDownloader offline(config(), std::make_shared<NoNetwork>());
    EXPECT_EQ(unavailableMessage([&] { resolve(offline, tiny, "AudioEncoder", false); }),
              "No model found for AudioEncoder (download disabled)");
    EXPECT_TRUE(states.empty());

    // Downloaded, but the stage is not among the files.
    const ModelDownloader online(config());
    EXPECT_EQ(unavailableMessage([&] { resolve(online, tiny, "MelSpectrogram", true); }),
              "No model found for MelSpectrogram");
    EXPECT_EQ(states, std::vector<ModelState>{ModelState::downloading});
}

TEST_F(ModelDownloaderTest, ResolvesARepositoryFromItsLocalCopyOrTheHub) {
    const ModelDownloader offline(config(), std::make_shared<NoNetwork>());
    EXPECT_EQ(unavailableMessage([&] { resolveRepo(offline, {"whisper-tiny/*"}, false); }),
              "No valid local models found for repo '" + repoId + "' and download is disabled.");

    const ModelDownloader online(config());
    EXPECT_EQ(resolveRepo(online, {"whisper-tiny/*"}, true), localRepo());
    EXPECT_TRUE(fs::exists(localRepo() / "whisper-tiny/v1/q8/TextDecoder.mlmodelc/weights.bin"));

    EXPECT_EQ(resolveRepo(offline, {"whisper-tiny/*"}, false), localRepo());
    // A pattern that starts with "*" never passes the local check.
    EXPECT_EQ(unavailableMessage([&] { resolveRepo(offline, {"*tiny/*"}, false); }),
              "No valid local models found for repo '" + repoId + "' and download is disabled.");
}

TEST_F(ModelDownloaderTest, FetchesMatchingFileNamesFromTheHub) {
    const ModelDownloader downloader(config());
    auto names = Async::blockOn([&]() -> Async::Task<std::vector<std::string>> {
        const std::vector<std::string> patterns{"*AudioEncoder*"};
        const std::optional<fs::path> base;
        std::vector<std::string> result = co_await downloader.fetchFilenames(patterns, base);
        co_return result;
    });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"whisper-base/v1/f16/AudioEncoder.mlmodelc/weights.bin",
                                        "whisper-tiny/v1/q8/AudioEncoder.mlmodelc/weights.bin"}));
    EXPECT_EQ(hub.totalDownloads(), 0);
}
