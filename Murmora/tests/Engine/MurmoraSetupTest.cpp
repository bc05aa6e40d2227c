#include <gtest/gtest.h>

#include <algorithm>

#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/tests/Engine/MurmoraEngineFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Murmora/tests/Support/FakeTokenizer.h"

namespace MurmoraSetupTest {

using namespace MurmoraTestSupport;
using Murmora::ModelState;
using Murmora::WhisperError;
using TessaronCore::Logging;

constexpr const char* repo = "tessaroninc/murmora-coreml";

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(MurmoraSetup, CreationTakesTheConfigurationAndLooksAtNothingOnDisk) {
    ScratchFolder scratch;
    Murmora::MurmoraConfig config;
    config.modelFolder = (scratch.path() / "not-there").string();
    config.downloadBase = scratch.path() / "downloads";
    config.load = false;
    config.computeOptions = Murmora::ModelComputeOptions(ML::MLComputeUnits::cpuOnly, std::nullopt,
                                                         ML::MLComputeUnits::cpuOnly);
    const auto filter = std::make_shared<Murmora::SuppressBlankFilter>(Murmora::SpecialTokens{}, 1);
    config.logitsFilters = std::vector<std::shared_ptr<Murmora::LogitsFiltering>>{filter};
    config.verbose = true;
    config.logLevel = Logging::LogLevel::error;
    auto hub = std::make_shared<InMemoryHub>();

    auto engine = createEngine(config, hub);

    EXPECT_EQ(engine->modelFolder(), scratch.path() / "not-there");
    EXPECT_EQ(engine->tokenizerFolder(), scratch.path() / "downloads");
    EXPECT_EQ(engine->modelCompute(), *config.computeOptions);
    EXPECT_EQ(engine->textDecoder()->logitsFilters(),
              std::vector<std::shared_ptr<Murmora::LogitsFiltering>>{filter});
    EXPECT_EQ(engine->modelState(), ModelState::unloaded);
    EXPECT_EQ(engine->modelVariant(), Murmora::ModelVariant::tiny);
    EXPECT_EQ(Logging::shared().logLevel(), Logging::LogLevel::error);
    EXPECT_EQ(engine->progress()->totalUnitCount(), 0);
    EXPECT_TRUE(hub->requests().empty());

    config.verbose = false;
    createEngine(config);
    EXPECT_EQ(Logging::shared().logLevel(), Logging::LogLevel::none);
}

struct StartCase {
    std::string name;
    std::optional<bool> prewarm;
    std::optional<bool> load;
    ModelState expected;

    friend void PrintTo(const StartCase& start, std::ostream* stream) { *stream << start.name; }
};

class MurmoraStart : public testing::TestWithParam<StartCase> {};

// A given model folder is loaded unless loading is switched off; prewarming runs first.
TEST_P(MurmoraStart, PrewarmsAndLoadsAsConfigured) {
    ScratchFolder scratch;
    Murmora::MurmoraConfig config;
    config.modelFolder = makeModelFolder(scratch.path() / "model").string();
    config.prewarm = GetParam().prewarm;
    config.load = GetParam().load;

    auto engine = createEngine(config);

    EXPECT_EQ(engine->modelState(), GetParam().expected);
    const auto timings = engine->currentTimings();
    EXPECT_EQ(timings.prewarmLoadTime > 0, GetParam().prewarm.value_or(false));
    if (GetParam().expected == ModelState::loaded) {
        EXPECT_GE(timings.modelLoading, timings.prewarmLoadTime);
        EXPECT_NE(engine->tokenizer(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MurmoraStart,
    testing::Values(StartCase{"FolderAlone", std::nullopt, std::nullopt, ModelState::loaded},
                    StartCase{"LoadOff", std::nullopt, false, ModelState::unloaded},
                    StartCase{"PrewarmOnly", true, false, ModelState::prewarmed},
                    StartCase{"PrewarmThenLoad", true, true, ModelState::loaded}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

struct DownloadCase {
    std::string name;
    std::optional<std::string> model;
    // The folder the hub holds; absent: this machine's default model.
    std::optional<std::string> folder;

    friend void PrintTo(const DownloadCase& download, std::ostream* stream) {
        *stream << download.name;
    }
};

class MurmoraDownload : public testing::TestWithParam<DownloadCase> {};

// Without a model folder the model is downloaded from the hub, the folder set and nothing loaded;
// the downloaded folder then loads.
TEST_P(MurmoraDownload, DownloadsTheModelAndLeavesItUnloaded) {
    ScratchFolder scratch;
    const std::string folderName =
        GetParam().folder.value_or(Murmora::Murmora::recommendedModels().defaultModel);
    auto hub = std::make_shared<InMemoryHub>();
    publishFolder(*hub, repo, makeModelFolder(scratch.path() / "published"), folderName);
    hub->addFile(repo, "openai_whisper-other/TextDecoder.mlmodelc/model.json", "{}");
    Murmora::MurmoraConfig config;
    config.model = GetParam().model;
    config.downloadBase = scratch.path() / "downloads";
    config.modelEndpoint = InMemoryHub::endpoint;
    config.verbose = true;
    EngineLogCapture log(Logging::LogLevel::info);

    auto engine = createEngine(config, hub);

    const fs::path expected = scratch.path() / "downloads" / "models" / repo / folderName;
    EXPECT_EQ(engine->modelFolder(), expected);
    EXPECT_EQ(engine->modelState(), ModelState::unloaded);
    EXPECT_TRUE(fs::exists(expected / "AudioEncoder.mlmodelc"));
    EXPECT_EQ(logged(log.lines(), "No config files found matching \"config.json\" in " +
                                      std::string(repo) + ", using fallback"),
              !GetParam().model.has_value());
    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    EXPECT_EQ(engine->modelState(), ModelState::loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MurmoraDownload,
    testing::Values(DownloadCase{"NamedModel", "tiny", "openai_whisper-tiny"},
                    DownloadCase{"MachineDefault", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return info.param.name; });

TEST(MurmoraSetup, AModelTheHubDoesNotHoldFailsCreation) {
    ScratchFolder scratch;
    Murmora::MurmoraConfig config;
    config.model = "huge";
    config.downloadBase = scratch.path();
    config.modelEndpoint = InMemoryHub::endpoint;
    auto hub = std::make_shared<InMemoryHub>();
    hub->addFile(repo, "openai_whisper-tiny/AudioEncoder.mlmodelc/model.json", "{}");

    try {
        createEngine(config, hub);
        FAIL() << "creation succeeded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::modelsUnavailable);
        EXPECT_EQ(error.message().rfind("Model not found. Please check the model or repo name and "
                                        "try again.\nError: No models found matching ",
                                        0),
                  0u)
            << error.message();
    }
}

TEST(MurmoraSetup, TheTokenizerIsAlwaysTheDecoders) {
    Murmora::MurmoraConfig config;
    config.download = false;
    auto engine = createEngine(config);
    const auto tokenizer =
        std::make_shared<Murmora::Testing::FakeTokenizer>(std::map<int, std::string>{});

    engine->setTokenizer(tokenizer);
    EXPECT_EQ(engine->tokenizer(), tokenizer);
    EXPECT_EQ(engine->textDecoder()->tokenizer(), tokenizer);

    engine->setTokenizer(nullptr);
    EXPECT_EQ(engine->textDecoder()->tokenizer(), nullptr);
}

// A support file naming this machine, published in the repository.
Murmora::ModelSupportConfig publishedSupport() {
    Murmora::DeviceSupport thisMachine;
    thisMachine.identifiers = {Murmora::Murmora::deviceIdentifier()};
    thisMachine.models.defaultModel = "openai_whisper-base";
    thisMachine.models.supported = {"openai_whisper-base", "openai_whisper-tiny",
                                    "openai_whisper-tiny", "my-own-model"};
    return Murmora::ModelSupportConfig("tembra/test-models", "1", {thisMachine}, false);
}

TEST(MurmoraSupport, ThePublishedFileDecidesAndAnUnreachableHubFallsBack) {
    auto hub = std::make_shared<InMemoryHub>();
    hub->addFile(repo, "config.json", publishedSupport().toJSON());
    ScratchFolder scratch;
    auto fetch = [&](std::string repository) {
        return Async::blockOn([&scratch, hub, repository] {
            return Murmora::Murmora::fetchModelSupportConfig(repository, scratch.path(),
                                                             std::nullopt, "config.json",
                                                             InMemoryHub::endpoint, hub);
        });
    };
    EngineLogCapture log(Logging::LogLevel::error);

    const auto published = fetch(repo);
    EXPECT_EQ(published.supportForDevice(Murmora::Murmora::deviceIdentifier()).defaultModel,
              "openai_whisper-base");

    EXPECT_EQ(fetch("nobody/nothing"), Murmora::Constants::builtInSupportConfig());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Fetch model support config failed with error: ", 0), 0u);
}

TEST(MurmoraSupport, AvailableModelsAreTheSupportedVariantsMatchingAPattern) {
    auto hub = std::make_shared<InMemoryHub>();
    hub->addFile(repo, "config.json", publishedSupport().toJSON());
    ScratchFolder scratch;
    auto available = [&](std::vector<std::string> patterns) {
        return Async::blockOn([&scratch, hub, patterns] {
            return Murmora::Murmora::fetchAvailableModels(repo, patterns, scratch.path(),
                                                          std::nullopt, "config.json",
                                                          InMemoryHub::endpoint, hub);
        });
    };

    EXPECT_EQ(available({"*"}),
              (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-base"}));
    EXPECT_EQ(available({"*base"}), std::vector<std::string>{"openai_whisper-base"});
    EXPECT_TRUE(available({"*large*"}).empty());
    EXPECT_TRUE(available({}).empty());
}

}  // namespace MurmoraSetupTest
