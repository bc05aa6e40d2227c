#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/tests/Engine/MurmoraEngineFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace {

using namespace MurmoraTestSupport;
using Murmora::ModelState;
using Murmora::WhisperError;
using TessaronCore::Logging;
using Changes = std::vector<std::pair<ModelState, ModelState>>;

Murmora::MurmoraConfig unloadedConfig(const fs::path& modelFolder) {
    Murmora::MurmoraConfig config;
    config.modelFolder = modelFolder.string();
    config.load = false;
    return config;
}

bool holdsModel(const std::shared_ptr<Murmora::Murmora>& engine) {
    return std::dynamic_pointer_cast<Murmora::FeatureExtractor>(engine->featureExtractor())
               ->model() ||
           std::dynamic_pointer_cast<Murmora::AudioEncoder>(engine->audioEncoder())->model() ||
           std::dynamic_pointer_cast<Murmora::TextDecoder>(engine->textDecoder())->model();
}

bool holdsAllModels(const std::shared_ptr<Murmora::Murmora>& engine) {
    return std::dynamic_pointer_cast<Murmora::FeatureExtractor>(engine->featureExtractor())
               ->model() &&
           std::dynamic_pointer_cast<Murmora::AudioEncoder>(engine->audioEncoder())->model() &&
           std::dynamic_pointer_cast<Murmora::TextDecoder>(engine->textDecoder())->model();
}

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(MurmoraLoading, LoadsStagesAndTokenizerAndRecordsTimings) {
    ScratchFolder scratch;
    auto engine = createEngine(unloadedConfig(makeModelFolder(scratch.path() / "model")));
    StateRecorder states(*engine);

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });

    EXPECT_EQ(states.changes(), (Changes{{ModelState::unloaded, ModelState::loading},
                                         {ModelState::loading, ModelState::loaded}}));
    EXPECT_TRUE(holdsAllModels(engine));
    ASSERT_NE(engine->tokenizer(), nullptr);
    EXPECT_EQ(engine->textDecoder()->tokenizer(), engine->tokenizer());
    // The tiny checkpoint's vocabulary is no published one, which counts as base.
    EXPECT_EQ(engine->modelVariant(), Murmora::ModelVariant::base);
    EXPECT_TRUE(engine->textDecoder()->isModelMultilingual());
    const auto timings = engine->currentTimings();
    EXPECT_GT(timings.decoderLoadTime, 0);
    EXPECT_GT(timings.encoderLoadTime, 0);
    EXPECT_GT(timings.tokenizerLoadTime, 0);
    EXPECT_GE(timings.modelLoading, timings.decoderLoadTime + timings.encoderLoadTime);
}

// The engine's compute options decide the CPU threads of every loaded stage's kernels, instead of
// each stage taking one thread per hardware thread.
TEST(MurmoraLoading, StagesComputeOnTheThreadsOfTheComputeOptions) {
    ScratchFolder scratch;
    auto config = unloadedConfig(makeModelFolder(scratch.path() / "model"));
    Murmora::ModelComputeOptions compute(ML::MLComputeUnits::cpuOnly, ML::MLComputeUnits::all,
                                         ML::MLComputeUnits::cpuAndNeuralEngine);
    compute.cpuThreads = 3;
    config.computeOptions = compute;
    auto engine = createEngine(config);

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });

    const std::shared_ptr<Murmora::WhisperMLModel> stages[] = {
        std::dynamic_pointer_cast<Murmora::FeatureExtractor>(engine->featureExtractor()),
        std::dynamic_pointer_cast<Murmora::AudioEncoder>(engine->audioEncoder()),
        std::dynamic_pointer_cast<Murmora::TextDecoder>(engine->textDecoder())};
    const ML::MLComputeUnits units[] = {ML::MLComputeUnits::cpuOnly, ML::MLComputeUnits::all,
                                        ML::MLComputeUnits::cpuAndNeuralEngine};
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        ASSERT_TRUE(stages[i]->model()) << i;
        EXPECT_EQ(stages[i]->model()->configuration(), (ML::MLModelConfiguration{units[i], 3}))
            << i;
    }
}

TEST(MurmoraLoading, PrewarmKeepsNoModelAndCountsTowardsTheLoad) {
    ScratchFolder scratch;
    auto engine = createEngine(unloadedConfig(makeModelFolder(scratch.path() / "model")));
    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    StateRecorder states(*engine);

    run(engine, [](Murmora::Murmora& e) { return e.prewarmModels(); });
    EXPECT_EQ(engine->modelState(), ModelState::prewarmed);
    EXPECT_FALSE(holdsModel(engine));
    const double prewarmTime = engine->currentTimings().prewarmLoadTime;
    EXPECT_GT(prewarmTime, 0);
    EXPECT_GT(engine->currentTimings().decoderSpecializationTime, 0);

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    EXPECT_EQ(states.changes(), (Changes{{ModelState::loaded, ModelState::prewarming},
                                         {ModelState::prewarming, ModelState::prewarmed},
                                         {ModelState::prewarmed, ModelState::loading},
                                         {ModelState::loading, ModelState::loaded}}));
    EXPECT_TRUE(holdsAllModels(engine));
    EXPECT_GE(engine->currentTimings().modelLoading, prewarmTime);
}

TEST(MurmoraLoading, UnloadReleasesStagesAndKeepsTokenizerForTheNextLoad) {
    ScratchFolder scratch;
    auto engine = createEngine(unloadedConfig(makeModelFolder(scratch.path() / "model")));
    StateRecorder states(*engine);
    EngineLogCapture log(Logging::LogLevel::debug);

    run(engine, [](Murmora::Murmora& e) { return e.unloadModels(); });
    EXPECT_EQ(states.changes(), (Changes{{ModelState::unloaded, ModelState::unloading},
                                         {ModelState::unloading, ModelState::unloaded}}));
    EXPECT_TRUE(logged(log.lines(), "Unloaded all models"));

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    const auto tokenizer = engine->tokenizer();
    const auto variant = engine->modelVariant();
    run(engine, [](Murmora::Murmora& e) { return e.unloadModels(); });
    EXPECT_FALSE(holdsModel(engine));
    EXPECT_EQ(engine->tokenizer(), tokenizer);

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
    EXPECT_EQ(engine->tokenizer(), tokenizer);
    EXPECT_EQ(engine->modelVariant(), variant);
    EXPECT_TRUE(logged(log.lines(), "Tokenizer already exists on Murmora, skipping load"));
}

struct LoadFailureCase {
    std::string name;
    // Prepares the engine's folders; returns the message the load must fail with.
    std::function<std::string(Murmora::Murmora& engine, const fs::path& scratch)> arrange;
    // Absent: the runtime's or the hub's own error.
    std::optional<WhisperError::Case> errorCase;

    friend void PrintTo(const LoadFailureCase& failure, std::ostream* stream) {
        *stream << failure.name;
    }
};

class MurmoraLoadFailure : public testing::TestWithParam<LoadFailureCase> {};

// A failed load leaves no stage holding a model, the engine unloaded, and the variant, the
// decoder's multilingual flag, the tokenizer and the timings as they were.
TEST_P(MurmoraLoadFailure, LeavesTheEngineUnloadedAndUnchanged) {
    ScratchFolder scratch;
    Murmora::MurmoraConfig config;
    config.load = false;
    config.download = false;
    config.tokenizerFolder = scratch.path() / "tokenizers";
    auto engine = createEngine(config, std::make_shared<InMemoryHub>());
    const std::string message = GetParam().arrange(*engine, scratch.path());
    StateRecorder states(*engine);

    try {
        run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });
        FAIL() << "the load succeeded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), GetParam().errorCase);
        EXPECT_EQ(error.message(), message);
    } catch (const std::exception& error) {
        EXPECT_FALSE(GetParam().errorCase) << error.what();
    }
    EXPECT_EQ(states.changes(), (Changes{{ModelState::unloaded, ModelState::loading},
                                         {ModelState::loading, ModelState::unloaded}}));
    EXPECT_FALSE(holdsModel(engine));
    EXPECT_EQ(engine->modelVariant(), Murmora::ModelVariant::tiny);
    EXPECT_FALSE(engine->textDecoder()->isModelMultilingual());
    EXPECT_EQ(engine->tokenizer(), nullptr);
    EXPECT_EQ(engine->currentTimings(), Murmora::TranscriptionTimings{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MurmoraLoadFailure,
    testing::Values(LoadFailureCase{"NoModelFolder",
                                    [](Murmora::Murmora&, const fs::path&) {
                                        return std::string("Model folder is not set.");
                                    },
                                    WhisperError::Case::modelsUnavailable},
                    LoadFailureCase{"MissingEncoder",
                                    [](Murmora::Murmora& engine, const fs::path& scratch) {
                                        engine.setModelFolder(
                                            makeModelFolder(scratch / "m", "AudioEncoder"));
                                        return "Model file not found at " +
                                               (scratch / "m" / "AudioEncoder.mlmodelc").string();
                                    },
                                    WhisperError::Case::modelsUnavailable},
                    // The mel stage loads before the broken decoder fails.
                    LoadFailureCase{"BrokenDecoder",
                                    [](Murmora::Murmora& engine, const fs::path& scratch) {
                                        makeModelFolder(scratch / "m", "TextDecoder");
                                        fs::create_directories(scratch / "m" /
                                                               "TextDecoder.mlmodelc");
                                        engine.setModelFolder(scratch / "m");
                                        return std::string();
                                    },
                                    std::nullopt},
                    // Every stage loads; no tokenizer is on disk and the hub has none.
                    LoadFailureCase{"NoTokenizer",
                                    [](Murmora::Murmora& engine, const fs::path& scratch) {
                                        makeModelFolder(scratch / "m");
                                        fs::remove(scratch / "m" / "tokenizer.json");
                                        engine.setModelFolder(scratch / "m");
                                        return std::string();
                                    },
                                    std::nullopt}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

TEST(MurmoraLoading, AStageOfTheCallersOwnWithoutAModelIsSkipped) {
    class SilentEncoder : public Murmora::AudioEncoding {
      public:
        std::optional<int> embedSize() const override { return 64; }
        Async::Task<Murmora::MLArrayRef> encodeFeatures(Murmora::MLArrayRef) override {
            co_return nullptr;
        }
    };
    ScratchFolder scratch;
    auto config = unloadedConfig(makeModelFolder(scratch.path() / "model"));
    config.audioEncoder = std::make_shared<SilentEncoder>();
    auto engine = createEngine(config);

    run(engine, [](Murmora::Murmora& e) { return e.loadModels(); });

    EXPECT_EQ(engine->modelState(), ModelState::loaded);
    EXPECT_EQ(engine->currentTimings().encoderLoadTime, 0);
}

TEST(MurmoraLoading, ConcurrentLoadsShareTheRunningOne) {
    ScratchFolder scratch;
    auto extractor = std::make_shared<CountingFeatureExtractor>();
    auto config = unloadedConfig(makeModelFolder(scratch.path() / "model"));
    config.featureExtractor = extractor;
    auto engine = createEngine(config);
    StateRecorder states(*engine);

    std::vector<Async::TaskHandle<void>> loads;
    for (int i = 0; i < 16; ++i)
        loads.push_back(
            Async::spawn(Async::ThreadPool::shared(), [engine] { return engine->loadModels(); }));
    for (auto& load : loads)
        load.get();

    // Loads that overlap share one run; each run is a whole loading..loaded pair.
    const auto changes = states.changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(static_cast<int>(changes.size()), 2 * extractor->loads.load());
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        EXPECT_EQ(changes[i].second, ModelState::loading);
        EXPECT_EQ(changes[i + 1].second, ModelState::loaded);
    }
    EXPECT_EQ(engine->modelState(), ModelState::loaded);
}

}  // namespace
