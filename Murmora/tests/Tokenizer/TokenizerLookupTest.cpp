#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Tokenizer/TokenizerLoading.h"
#include "Murmora/Tokenizer/TokenizerLookup.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

using namespace Murmora;
using MurmoraTestSupport::EngineLogCapture;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::Logging;
namespace fs = std::filesystem;

namespace {

// Tokenizer files whose one added token tells the folders apart: "<|here|>" has the given id.
void writeTokenizer(const fs::path& folder, int markerId) {
    fs::create_directories(folder);
    std::ofstream(folder / "tokenizer_config.json") << R"({"tokenizer_class": "WhisperTokenizer"})";
    std::ofstream(folder / "tokenizer.json") << R"({"added_tokens": [{"id": )" << markerId
                                             << R"(, "content": "<|here|>", "special": true}],
              "pre_tokenizer": {"type": "ByteLevel"}, "decoder": {"type": "ByteLevel"},
              "model": {"type": "BPE", "vocab": {"a": 0}, "merges": []}})";
}

int markerOf(const WhisperTokenizer& tokenizer) {
    return tokenizer.tokenId("<|here|>").value();
}

// A hub whose repositories lie below the download base (or `defaultBase`) and whose downloads
// write tokenizer files with marker 99, or fail when `offline`.
struct FakeHub {
    fs::path defaultBase;
    bool offline = false;
    std::vector<std::string> clients;
    std::vector<std::string> downloads;

    TokenizerHubFactory factory() {
        return [this](std::optional<fs::path> downloadBase, bool background) {
            const fs::path base = downloadBase.value_or(defaultBase);
            clients.push_back(base.string() + (background ? " background" : ""));
            auto location = [base](const std::string& repoId) { return base / "models" / repoId; };
            TessaronCore::HubApiWrapper::FileDownload download =
                [this, location](std::string repoId, std::string revision,
                                 std::vector<std::string>) -> Async::Task<fs::path> {
                downloads.push_back(repoId + "@" + revision);
                if (offline)
                    throw std::runtime_error("The Internet connection appears to be offline.");
                writeTokenizer(location(repoId), 99);
                co_return location(repoId);
            };
            return TokenizerHub{location, download};
        };
    }
};

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return found;
}

std::shared_ptr<WhisperTokenizerWrapper> load(FakeHub& hub, ModelVariant variant,
                                              std::optional<fs::path> tokenizerFolder,
                                              std::vector<fs::path> additional = {}) {
    return Async::blockOn(
        [&] { return loadTokenizer(variant, tokenizerFolder, additional, false, hub.factory()); });
}

}  // namespace

TEST(TokenizerLookupTest, TokenizerRepositoryOfEveryVariant) {
    std::vector<std::string> repositories;
    for (ModelVariant variant : allModelVariants)
        repositories.push_back(tokenizerRepository(variant));
    EXPECT_EQ(repositories,
              (std::vector<std::string>{
                  "openai/whisper-tiny", "openai/whisper-tiny.en", "openai/whisper-base",
                  "openai/whisper-base.en", "openai/whisper-small", "openai/whisper-small.en",
                  "openai/whisper-medium", "openai/whisper-medium.en", "openai/whisper-large",
                  "openai/whisper-large-v2", "openai/whisper-large-v3"}));
}

TEST(TokenizerLookupTest, HubClientPlacesRepositoriesBelowTheDownloadBase) {
    const TokenizerHub hub = hubApiTokenizerHub()(fs::path("/base"), false);
    EXPECT_EQ(hub.localRepoLocation("openai/whisper-tiny"),
              fs::path("/base/models/openai/whisper-tiny"));
    EXPECT_TRUE(static_cast<bool>(hub.download));
}

TEST(TokenizerLookupTest, FindsTheFirstFolderHoldingATokenizerAndLogsEachCheck) {
    TemporaryFolder root;
    const fs::path hubLocation = root.path() / "hub";
    const fs::path tokenizerFolder = root.path() / "tokenizer";
    const fs::path other = root.path() / "other";
    writeTokenizer(other, 1);
    EngineLogCapture log(Logging::LogLevel::debug);

    EXPECT_EQ(findLocalTokenizer(hubLocation, tokenizerFolder, {other}), other);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Checking for local tokenizer at " +
                                   (hubLocation / "tokenizer.json").string() + " - not found",
                               "Checking for local tokenizer at " +
                                   (tokenizerFolder / "tokenizer.json").string() + " - not found",
                               "Checking for local tokenizer at " +
                                   (other / "tokenizer.json").string() + " - found",
                               "Found local tokenizer at " + other.string()}));

    writeTokenizer(tokenizerFolder, 2);
    EXPECT_EQ(findLocalTokenizer(hubLocation, tokenizerFolder, {other}), tokenizerFolder);
    writeTokenizer(hubLocation, 3);
    EXPECT_EQ(findLocalTokenizer(hubLocation, tokenizerFolder, {other}), hubLocation);
    EXPECT_EQ(findLocalTokenizer(root.path() / "none", std::nullopt, {}), std::nullopt);
    EXPECT_EQ(log.lines().back(), "No tokenizer found in any local search paths");
}

TEST(TokenizerLookupTest, LoadsTheFirstLocalTokenizerWithoutDownloading) {
    TemporaryFolder root;
    FakeHub hub{root.path() / "default"};
    const fs::path tokenizerFolder = root.path() / "tokenizers";
    const fs::path hubLocation = tokenizerFolder / "models" / "openai" / "whisper-base.en";

    // The tokenizer folder itself serves while the hub location below it holds none.
    writeTokenizer(tokenizerFolder, 10);
    fs::create_directories(hubLocation);
    auto tokenizer = load(hub, ModelVariant::baseEn, tokenizerFolder);
    EXPECT_EQ(markerOf(*tokenizer), 10);
    EXPECT_EQ(tokenizer->tokenizerFolder(), tokenizerFolder);

    // The hub location is searched first.
    writeTokenizer(hubLocation, 11);
    tokenizer = load(hub, ModelVariant::baseEn, tokenizerFolder);
    EXPECT_EQ(markerOf(*tokenizer), 11);
    EXPECT_EQ(tokenizer->tokenizerFolder(), hubLocation);

    EXPECT_TRUE(hub.downloads.empty());
    EXPECT_EQ(hub.clients,
              (std::vector<std::string>{tokenizerFolder.string(), tokenizerFolder.string()}));
}

TEST(TokenizerLookupTest, DownloadsIntoTheHubLocationWhenNoLocalTokenizerServes) {
    struct Case {
        std::string name;
        bool corruptLocal;
    };
    for (const Case& testCase : {Case{"none local", false}, Case{"corrupt local", true}}) {
        TemporaryFolder root;
        FakeHub hub{root.path() / "default"};
        const fs::path other = root.path() / "other";
        if (testCase.corruptLocal) {
            fs::create_directories(other);
            std::ofstream(other / "tokenizer.json") << "{";
        }
        EngineLogCapture log(Logging::LogLevel::debug);
        const auto tokenizer = load(hub, ModelVariant::tiny, std::nullopt, {other});

        const fs::path hubLocation = root.path() / "default" / "models" / "openai" / "whisper-tiny";
        EXPECT_EQ(markerOf(*tokenizer), 99) << testCase.name;
        EXPECT_EQ(tokenizer->tokenizerFolder(), hubLocation) << testCase.name;
        EXPECT_EQ(hub.downloads, std::vector<std::string>{"openai/whisper-tiny@main"});
        const auto lines = log.lines();
        const auto download =
            std::find(lines.begin(), lines.end(),
                      "Downloading tokenizer from Hub at file://" + hubLocation.string());
        ASSERT_NE(download, lines.end()) << testCase.name;
        const std::vector<std::string> before(lines.begin(), download);
        EXPECT_EQ(linesStartingWith(before, "No tokenizer found").size(),
                  testCase.corruptLocal ? 0u : 1u);
        EXPECT_EQ(linesStartingWith(before, "Error loading local tokenizer: ").size(),
                  testCase.corruptLocal ? 1u : 0u);
    }
}

TEST(TokenizerLookupTest, OfflineWithoutLocalTokenizerPassesTheDownloadFailureOn) {
    TemporaryFolder root;
    FakeHub hub{root.path() / "default", true};
    try {
        load(hub, ModelVariant::small, std::nullopt);
        ADD_FAILURE() << "no tokenizer and no network, yet a tokenizer";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The Internet connection appears to be offline.");
    }
    EXPECT_EQ(hub.downloads, std::vector<std::string>{"openai/whisper-small@main"});
}

TEST(TokenizerLookupTest, FormatsModelFolderNamesByVariantThenText) {
    const std::vector<std::string> files = {
        "openai_whisper-large-v3/AudioEncoder.mlmodelc/weights.bin",
        "openai_whisper-base/TextDecoder.mlmodelc/model.json",
        "openai_whisper-base/AudioEncoder.mlmodelc/model.json",
        "openai_whisper-base.en/config.json",
        "openai_whisper-tiny.en/MelSpectrogram.mlmodelc/model.json",
        "openai_whisper-tiny/config.json",
        "config.json",
    };
    EXPECT_EQ(formatModelFiles(files),
              (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-tiny.en",
                                        "openai_whisper-base", "openai_whisper-base.en",
                                        "openai_whisper-large-v3"}));
    EXPECT_TRUE(formatModelFiles({}).empty());
    // A top-level file counts as a folder of its own name.
    EXPECT_EQ(formatModelFiles({"distil_medium.en/a", "openai_whisper-medium/a", "small"}),
              (std::vector<std::string>{"small", "distil_medium.en", "openai_whisper-medium"}));
}

TEST(TokenizerLookupTest, ModelSupportFallsBackToTheBuiltInConfiguration) {
    EXPECT_EQ(modelSupport("Mac14,2", std::nullopt),
              Constants::builtInSupportConfig().supportForDevice("Mac14,2"));
    DeviceSupport own;
    own.identifiers = {"Mac14"};
    own.models.defaultModel = "own";
    const ModelSupportConfig config("someone/models", "main", {own}, false);
    EXPECT_EQ(modelSupport("Mac14,2", config).defaultModel, "own");
}

namespace {

class FakeEngine : public TokenizerLoadingHost {
  public:
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    std::optional<int> logitsSize_;
    std::optional<int> embedSize_;
    std::optional<bool> multilingual_;
    std::optional<ModelVariant> variant_;
    std::optional<double> loadTime_;
    std::optional<fs::path> tokenizerFolder_;
    std::optional<fs::path> modelFolder_;

    std::shared_ptr<WhisperTokenizer> tokenizer() const override { return tokenizer_; }
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) override {
        tokenizer_ = std::move(tokenizer);
    }
    std::optional<int> decoderLogitsSize() const override { return logitsSize_; }
    std::optional<int> encoderEmbedSize() const override { return embedSize_; }
    void setModelMultilingual(bool value) override { multilingual_ = value; }
    void setModelVariant(ModelVariant variant) override { variant_ = variant; }
    void setTokenizerLoadTime(double seconds) override { loadTime_ = seconds; }
    std::optional<fs::path> tokenizerFolder() const override { return tokenizerFolder_; }
    std::optional<fs::path> modelFolder() const override { return modelFolder_; }
    bool useBackgroundDownloadSession() const override { return true; }
};

void loadInto(FakeEngine& engine, FakeHub& hub) {
    Async::blockOn([&] { return loadTokenizerIfNeeded(engine, hub.factory()); });
}

}  // namespace

TEST(TokenizerLoadingTest, DetectsTheVariantAndLoadsItsTokenizerFromTheModelFolders) {
    struct Case {
        int logitsSize;
        int embedSize;
        bool multilingual;
        ModelVariant variant;
        bool inHubLayout;
    };
    const std::vector<Case> cases = {
        {51864, 384, false, ModelVariant::tinyEn, false},
        {51865, 768, true, ModelVariant::small, true},
        {51866, 1280, true, ModelVariant::largev3, false},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder root;
        FakeHub hub{root.path() / "default"};
        FakeEngine engine;
        engine.logitsSize_ = testCase.logitsSize;
        engine.embedSize_ = testCase.embedSize;
        engine.modelFolder_ = root.path() / "model";
        const fs::path expectedFolder =
            testCase.inHubLayout
                ? *engine.modelFolder_ / "models" / tokenizerRepository(testCase.variant)
                : *engine.modelFolder_;
        writeTokenizer(expectedFolder, 5);

        loadInto(engine, hub);
        EXPECT_EQ(engine.multilingual_, testCase.multilingual);
        EXPECT_EQ(engine.variant_, testCase.variant);
        ASSERT_NE(engine.tokenizer_, nullptr);
        EXPECT_EQ(markerOf(*engine.tokenizer_), 5);
        EXPECT_EQ(std::dynamic_pointer_cast<WhisperTokenizerWrapper>(engine.tokenizer_)
                      ->tokenizerFolder(),
                  expectedFolder);
        EXPECT_TRUE(engine.loadTime_.has_value());
        EXPECT_TRUE(hub.downloads.empty());
        // The hub location uses the engine's background flag; the model folder's layout does not.
        EXPECT_EQ(hub.clients,
                  (std::vector<std::string>{engine.modelFolder_->string(),
                                            (root.path() / "default").string() + " background"}));
    }
}

TEST(TokenizerLoadingTest, KeepsAnExistingTokenizerUntouched) {
    TemporaryFolder root;
    FakeHub hub{root.path()};
    FakeEngine engine;
    writeTokenizer(root.path() / "t", 1);
    auto existing = Async::blockOn([&] {
        return loadTokenizer(ModelVariant::base, root.path() / "t", {}, false, hub.factory());
    });
    engine.tokenizer_ = existing;
    engine.logitsSize_ = 51864;
    engine.embedSize_ = 384;
    EngineLogCapture log(Logging::LogLevel::debug);
    loadInto(engine, hub);
    EXPECT_EQ(engine.tokenizer_, existing);
    EXPECT_EQ(engine.variant_, std::nullopt);
    EXPECT_EQ(engine.multilingual_, std::nullopt);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Tokenizer already exists on Murmora, skipping load"});
}

TEST(TokenizerLoadingTest, FailuresLeaveTheVariantAsDetected) {
    TemporaryFolder root;
    FakeHub hub{root.path(), true};
    FakeEngine engine;
    engine.logitsSize_ = 51865;
    try {
        loadInto(engine, hub);
        ADD_FAILURE() << "loaded without an encoder size";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError(WhisperError::Case::tokenizerUnavailable,
                                      "Tokenizer is unavailable"));
    }
    EXPECT_EQ(engine.variant_, std::nullopt);

    engine.embedSize_ = 1024;
    EXPECT_THROW(loadInto(engine, hub), std::runtime_error);
    EXPECT_EQ(engine.variant_, ModelVariant::medium);
    EXPECT_EQ(engine.multilingual_, true);
    EXPECT_EQ(engine.tokenizer_, nullptr);
}
