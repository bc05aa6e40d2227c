#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Models/ModelDownload.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Murmora/tests/Support/InMemoryHub.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

using namespace Murmora;
using MurmoraTestSupport::EngineLogCapture;
using MurmoraTestSupport::InMemoryHub;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::HubProgress;
using TessaronCore::HubProgressHandler;
using TessaronCore::Logging;
namespace fs = std::filesystem;

namespace {

const std::string repo = ModelDownload::defaultModelRepo;

std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string modelsUnavailableMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::modelsUnavailable);
        return error.message();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "no failure";
}

class ModelDownloadTest : public ::testing::Test {
  protected:
    ModelDownloadTest() {
        hub->addFile(repo, "config.json", "{}");
        hub->addFile(repo, "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin", "enc");
        hub->addFile(repo, "openai_whisper-tiny/TextDecoder.mlmodelc/weights.bin", "dec");
        hub->addFile(repo, "distil-whisper_tiny/AudioEncoder.mlmodelc/weights.bin", "distil");
        hub->addFile(repo, "openai_whisper-base/AudioEncoder.mlmodelc/weights.bin", "base");
        hub->addFile(repo, "openai_whisper-large-v3/AudioEncoder.mlmodelc/weights.bin", "l3");
        hub->addFile(repo, "openai_whisper-large-v3_turbo/AudioEncoder.mlmodelc/weights.bin", "t");
    }

    fs::path download(const std::string& variant, HubProgressHandler progress = {}) {
        return Async::blockOn([&]() -> Async::Task<fs::path> {
            const std::optional<fs::path> base = local.path();
            const std::optional<std::string> token;
            const std::string endpoint = InMemoryHub::endpoint;
            const std::optional<HubProgressHandler> callback =
                progress ? std::optional<HubProgressHandler>(progress) : std::nullopt;
            fs::path folder = co_await ModelDownload::download(variant, base, false, repo, token,
                                                               endpoint, callback, hub);
            co_return folder;
        });
    }

    std::optional<fs::path> setup(const ModelDownload::SetupRequest& request,
                                  std::optional<fs::path> current = std::nullopt) {
        return Async::blockOn([&]() -> Async::Task<std::optional<fs::path>> {
            ModelDownload::DefaultModelLookup lookup =
                [this](std::string repository, std::optional<fs::path>, std::optional<std::string>,
                       std::string configName, std::string) -> Async::Task<std::string> {
                defaultLookups.push_back(repository + " " + configName);
                co_return "base";
            };
            std::optional<fs::path> folder =
                co_await ModelDownload::setupModels(request, current, false, lookup, hub);
            co_return folder;
        });
    }

    ModelDownload::SetupRequest downloadRequest(std::optional<std::string> model) const {
        ModelDownload::SetupRequest request;
        request.model = std::move(model);
        request.downloadBase = local.path();
        request.download = true;
        request.configName = "config.json";
        request.endpoint = InMemoryHub::endpoint;
        return request;
    }

    fs::path repoFolder() const { return local.path() / "models" / repo; }

    TemporaryFolder local;
    std::shared_ptr<InMemoryHub> hub = std::make_shared<InMemoryHub>();
    std::vector<std::string> defaultLookups;
};

}  // namespace

TEST_F(ModelDownloadTest, AUniqueFolderIsDownloadedAndReturnedByItsName) {
    EngineLogCapture log(Logging::LogLevel::debug);
    std::vector<HubProgress> reports;
    const fs::path folder =
        download("whisper-base", [&](const HubProgress& report) { reports.push_back(report); });
    EXPECT_EQ(folder, repoFolder() / "openai_whisper-base");
    EXPECT_EQ(filesBelow(repoFolder()),
              std::vector<std::string>{"openai_whisper-base/AudioEncoder.mlmodelc/weights.bin"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), (HubProgress{1, 1}));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Searching for models matching \"*whisper-base/*\" in models/" + repo),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading model openai_whisper-base..."),
              lines.end());
}

TEST_F(ModelDownloadTest, AnAmbiguousNameResolvesToTheFolderWithOpenaiBeforeIt) {
    const fs::path folder = download("tiny");
    EXPECT_EQ(folder, repoFolder() / "openai_whisper-tiny");
    EXPECT_EQ(filesBelow(repoFolder()),
              (std::vector<std::string>{"openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                                        "openai_whisper-tiny/TextDecoder.mlmodelc/weights.bin"}));
}

TEST_F(ModelDownloadTest, NoOrSeveralFoldersAfterBothPatternsFail) {
    struct Case {
        std::string variant;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"small", "No models found matching \"*openai*small/*\" in models/" + repo},
        {"*", "Multiple models found matching \"*openai**/*\" in models/" + repo},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(modelsUnavailableMessage([&] { download(testCase.variant); }), testCase.message);
    }
    EXPECT_EQ(filesBelow(local.path()), std::vector<std::string>{});
}

TEST_F(ModelDownloadTest, SetupTakesAGivenFolderOrNothingWithoutTouchingTheHub) {
    ModelDownload::SetupRequest request;
    request.modelFolder = "/nowhere/models";
    EXPECT_EQ(setup(request), fs::path("/nowhere/models"));

    const ModelDownload::SetupRequest nothing;
    EXPECT_EQ(setup(nothing), std::nullopt);
    EXPECT_EQ(setup(nothing, fs::path("/kept")), fs::path("/kept"));
    EXPECT_TRUE(hub->requests().empty());
}

TEST_F(ModelDownloadTest, SetupDownloadsTheNamedOrTheDefaultModel) {
    EXPECT_EQ(setup(downloadRequest("large-v3")), repoFolder() / "openai_whisper-large-v3");
    EXPECT_TRUE(defaultLookups.empty());

    EXPECT_EQ(setup(downloadRequest(std::nullopt)), repoFolder() / "openai_whisper-base");
    EXPECT_EQ(defaultLookups, std::vector<std::string>{repo + " config.json"});
}

TEST_F(ModelDownloadTest, SetupReportsAFailedSearchAsModelsUnavailable) {
    EXPECT_EQ(modelsUnavailableMessage([&] { setup(downloadRequest("small")); }),
              "Model not found. Please check the model or repo name and try again.\nError: No "
              "models found matching \"*openai*small/*\" in models/" +
                  repo);
}
