#include <gtest/gtest.h>

#include <algorithm>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Engine/TranscribeTask.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/tests/Engine/MurmoraEngineFixture.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace {

using namespace MurmoraTestSupport;
using Murmora::ModelState;
using Murmora::TranscriptionSegment;
using Murmora::WhisperError;

// Draws every sampled token from one seeded source, so that runs at a temperature repeat.
class SeededEngine : public Murmora::Murmora {
  public:
    static std::shared_ptr<SeededEngine> make(const ::Murmora::MurmoraConfig& config) {
        std::shared_ptr<SeededEngine> engine(new SeededEngine(config));
        Async::blockOn([engine, config] { return engine->setUpFromConfig(config); });
        return engine;
    }

    std::shared_ptr<::Murmora::TranscribeTask> setupTranscribeTask(
        ::Murmora::TranscriptionTimings timings, std::shared_ptr<::Murmora::Progress> progress,
        std::shared_ptr<::Murmora::AudioProcessing> processor,
        std::shared_ptr<::Murmora::AudioEncoding> encoder,
        std::shared_ptr<::Murmora::FeatureExtracting> extractor,
        std::shared_ptr<::Murmora::SegmentSeeking> seeker,
        std::shared_ptr<::Murmora::TextDecoding> decoder,
        std::shared_ptr<::Murmora::WhisperTokenizer> tokenizer) override {
        ++tasksMade;
        auto task = Murmora::setupTranscribeTask(
            timings, std::move(progress), std::move(processor), std::move(encoder),
            std::move(extractor), std::move(seeker), std::move(decoder), std::move(tokenizer));
        task->setRandomSource(::Murmora::RandomSource::seeded(11));
        return task;
    }

    std::atomic<int> tasksMade{0};

  private:
    using Murmora::Murmora;
};

// The first six seconds of the speech fixture: two of the model's windows.
std::vector<float> speech() {
    static const std::vector<float> samples = ::Murmora::AudioProcessor::loadAudioAsFloatArray(
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav",
        ::Murmora::ChannelMode::sumChannels(), 0.0, 6.0);
    return samples;
}

::Murmora::DecodingOptions shortDecoding() {
    ::Murmora::DecodingOptions options;
    options.sampleLength = 6;
    options.temperatureFallbackCount = 1;
    options.wordTimestamps = true;
    return options;
}

::Murmora::MurmoraConfig configFor(const fs::path& modelFolder) {
    ::Murmora::MurmoraConfig config;
    config.modelFolder = modelFolder.string();
    config.load = false;
    return config;
}

template <class Result>
Result await(const std::shared_ptr<::Murmora::Murmora>& engine,
             std::function<Async::Task<Result>(::Murmora::Murmora&)> operation) {
    return Async::blockOn([engine, operation] { return operation(*engine); });
}

::Murmora::Murmora::Results transcribe(const std::shared_ptr<::Murmora::Murmora>& engine,
                                       std::int64_t offset,
                                       ::Murmora::Murmora::SegmentDiscoveryCallback callback) {
    return await<::Murmora::Murmora::Results>(engine, [offset, callback](::Murmora::Murmora& e) {
        return e.transcribe(speech(), offset, shortDecoding(), {}, callback);
    });
}

// Mel, encoder, decoding with fallback, seeker and word timings over real speech and the real
// tokenizer: a seeded run repeats itself, and a run placed inside a longer recording reports its
// segments where they lie in the recording while its result stays its own.
TEST(MurmoraTranscription, SeededRunOverSpeechRepeatsItselfAndReportsItsPlace) {
    auto engine = SeededEngine::make(configFor(SpeechModel::shared().folder()));
    std::vector<TranscriptionSegment> found;
    engine->setSegmentDiscoveryCallback([&found](const std::vector<TranscriptionSegment>& list) {
        found.insert(found.end(), list.begin(), list.end());
    });
    std::vector<TranscriptionSegment> foundInRecording;
    auto inRecording = [&foundInRecording](const std::vector<TranscriptionSegment>& list) {
        foundInRecording.insert(foundInRecording.end(), list.begin(), list.end());
    };

    const auto first = transcribe(engine, 0, {});
    const auto second = transcribe(engine, 16000, inRecording);

    EXPECT_EQ(engine->modelState(), ModelState::loaded);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    const auto result = first.front()->snapshot();
    EXPECT_EQ(result.segments, second.front()->snapshot().segments);
    EXPECT_EQ(result.text, second.front()->snapshot().text);
    ASSERT_FALSE(result.segments.empty());
    for (const auto& segment : result.segments) {
        ASSERT_TRUE(segment.words.has_value());
        EXPECT_GE(segment.start, 0);
        EXPECT_LE(segment.start, segment.end);
    }
    const auto& timings = result.timings;
    EXPECT_GE(timings.totalEncodingRuns, 1);
    EXPECT_GT(timings.decoderLoadTime, 0);
    EXPECT_GT(timings.fullPipeline, 0);
    EXPECT_NE(first.front()->timingsReport().find("Fallbacks"), std::string::npos);
    EXPECT_EQ(result.language, "en");

    ASSERT_EQ(found.size(), foundInRecording.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(foundInRecording[i].seek, found[i].seek + 16000);
        EXPECT_FLOAT_EQ(foundInRecording[i].start, found[i].start + 1.0f);
        EXPECT_FLOAT_EQ(foundInRecording[i].end, found[i].end + 1.0f);
    }
    // Every run has ended, so counting starts afresh.
    EXPECT_EQ(engine->progress()->totalUnitCount(), 0);
}

// The first runs of a batch all find the models unloaded: one load serves them all.
TEST(MurmoraTranscription, ConcurrentFirstRunsLoadTheModelsOnce) {
    auto extractor = std::make_shared<CountingFeatureExtractor>();
    auto config = configFor(SpeechModel::shared().folder());
    config.featureExtractor = extractor;
    auto engine = SeededEngine::make(config);
    StateRecorder states(*engine);

    std::vector<Async::TaskHandle<::Murmora::Murmora::Results>> runs;
    for (int i = 0; i < 16; ++i) {
        runs.push_back(Async::spawn(Async::ThreadPool::shared(), [engine] {
            ::Murmora::DecodingOptions options;
            options.sampleLength = 2;
            options.temperatureFallbackCount = 0;
            return engine->transcribe(std::vector<float>(4000, 0.0f), options);
        }));
    }
    for (auto& run : runs)
        EXPECT_EQ(run.get().size(), 1u);

    EXPECT_EQ(extractor->loads.load(), 1);
    EXPECT_EQ(states.changes(), (std::vector<std::pair<ModelState, ModelState>>{
                                    {ModelState::unloaded, ModelState::loading},
                                    {ModelState::loading, ModelState::loaded}}));
    EXPECT_EQ(engine->tasksMade.load(), 16);
}

// Records which road a transcription takes, without running either.
class RoutingEngine : public Murmora::Murmora {
  public:
    static std::shared_ptr<RoutingEngine> make() {
        ::Murmora::MurmoraConfig config;
        config.download = false;
        std::shared_ptr<RoutingEngine> engine(new RoutingEngine(config));
        Async::blockOn([engine, config] { return engine->setUpFromConfig(config); });
        return engine;
    }

    Async::Task<Results> transcribeWithVAD(std::vector<float>, std::int64_t,
                                           ::Murmora::DecodingOptions,
                                           ::Murmora::TranscriptionCallback) override {
        road = "chunked";
        co_return Results{};
    }
    Async::Task<Results> runTranscribeTask(std::vector<float>,
                                           std::optional<::Murmora::DecodingOptions>,
                                           ::Murmora::TranscriptionCallback,
                                           SegmentDiscoveryCallback) override {
        road = "one run";
        co_return Results{result(), result()};
    }

    static std::shared_ptr<::Murmora::TranscriptionResult> result() {
        return std::make_shared<::Murmora::TranscriptionResult>(
            "", std::vector<TranscriptionSegment>{}, "en", ::Murmora::TranscriptionTimings{});
    }

    std::string road;

  private:
    using Murmora::Murmora;
};

// Without a mel model the window is 30 seconds; only longer audio asked to be chunked is.
TEST(MurmoraTranscription, OnlyAudioLongerThanAWindowAskedToBeChunkedIsChunked) {
    struct Case {
        std::size_t samples;
        std::optional<::Murmora::ChunkingStrategy> strategy;
        bool withOptions;
        std::string road;
    };
    const std::vector<Case> cases = {
        {480000, ::Murmora::ChunkingStrategy::vad, true, "one run"},
        {480001, ::Murmora::ChunkingStrategy::vad, true, "chunked"},
        {480001, ::Murmora::ChunkingStrategy::none, true, "one run"},
        {480001, std::nullopt, false, "one run"},
    };
    for (const auto& testCase : cases) {
        auto engine = RoutingEngine::make();
        std::optional<::Murmora::DecodingOptions> options;
        if (testCase.withOptions) {
            options.emplace();
            options->chunkingStrategy = testCase.strategy;
        }
        const std::vector<float> samples(testCase.samples, 0.0f);
        Async::blockOn([engine, samples, options] { return engine->transcribe(samples, options); });
        EXPECT_EQ(engine->road, testCase.road) << testCase.samples;
    }
}

TEST(MurmoraTranscription, VerboseOptionsLogEveryResult) {
    auto engine = RoutingEngine::make();
    ::Murmora::DecodingOptions options;
    options.verbose = true;
    MurmoraTestSupport::EngineLogCapture log(TessaronCore::Logging::LogLevel::debug);

    const std::vector<float> samples{0.0f};
    Async::blockOn([engine, samples, options] { return engine->transcribe(samples, options); });

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Total Transcription Results: 2", "[Result 0]",
                                                     "[Result 1]"}));
}

struct RefusalCase {
    std::string name;
    // Breaks the loaded engine; the run must then fail with `message`.
    std::function<void(::Murmora::Murmora& engine)> arrange;
    std::string message;

    friend void PrintTo(const RefusalCase& refusal, std::ostream* stream) {
        *stream << refusal.name;
    }
};

class MurmoraRefusal : public testing::TestWithParam<RefusalCase> {};

// Transcription and language identification refuse before any task or audio work.
TEST_P(MurmoraRefusal, FailsBeforeAnyWork) {
    ScratchFolder scratch;
    auto engine = SeededEngine::make(configFor(makeModelFolder(scratch.path() / "model")));
    Async::blockOn([engine] { return engine->loadModels(); });
    GetParam().arrange(*engine);

    for (int entry = 0; entry < 2; ++entry) {
        try {
            if (entry == 0) {
                transcribe(engine, 0, {});
            } else {
                await<::Murmora::LanguageDetection>(engine, [](::Murmora::Murmora& e) {
                    return e.detectLanguage(std::vector<float>());
                });
            }
            ADD_FAILURE() << "entry " << entry << " succeeded";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.message(), GetParam().message) << "entry " << entry;
        }
    }
    EXPECT_EQ(static_cast<SeededEngine&>(*engine).tasksMade.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MurmoraRefusal,
    testing::Values(
        RefusalCase{"NoTokenizer", [](::Murmora::Murmora& engine) { engine.setTokenizer(nullptr); },
                    "Tokenizer is unavailable"},
        // Unloaded with no folder: the on-demand load fails and its error reaches the caller.
        RefusalCase{"LoadFails",
                    [](::Murmora::Murmora& engine) {
                        Async::blockOn([&engine] { return engine.unloadModels(); });
                        engine.setModelFolder(std::nullopt);
                    },
                    "Model folder is not set."}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(MurmoraTranscription, CancelledCallerGetsCancellationAndAFreshProgress) {
    ScratchFolder scratch;
    auto engine = SeededEngine::make(configFor(makeModelFolder(scratch.path() / "model")));
    Async::blockOn([engine] { return engine->loadModels(); });
    const auto before = engine->progress();

    auto cancelled = std::make_shared<Async::CancellationState>();
    cancelled->cancel();
    auto run = Async::spawn(
        Async::ThreadPool::shared(),
        [engine] { return engine->transcribe(speech(), shortDecoding()); }, cancelled);

    EXPECT_THROW(run.get(), Async::CancellationError);
    EXPECT_NE(engine->progress(), before);
    EXPECT_EQ(engine->tasksMade.load(), 0);
}

TEST(MurmoraLanguage, DetectsALanguageOfTheVocabularyInTheFirstWindow) {
    auto engine = SeededEngine::make(configFor(SpeechModel::shared().folder()));

    // Loaded on demand; audio past the first window changes nothing.
    auto samples = speech();
    const auto detected = await<::Murmora::LanguageDetection>(
        engine, [samples](::Murmora::Murmora& e) { return e.detectLanguage(samples); });
    EXPECT_EQ(engine->modelState(), ModelState::loaded);
    std::fill(samples.begin() + 48000, samples.end(), 0.5f);
    const auto again = await<::Murmora::LanguageDetection>(
        engine, [samples](::Murmora::Murmora& e) { return e.detectLanguage(samples); });

    EXPECT_EQ(detected, again);
    EXPECT_TRUE(detected.languageProbs.count(detected.language)) << detected.language;
}

TEST(MurmoraLanguage, EnglishOnlyModelIsRefusedBeforeAnyAudioWork) {
    ScratchFolder scratch;
    auto engine = SeededEngine::make(configFor(makeModelFolder(scratch.path() / "model")));
    Async::blockOn([engine] { return engine->loadModels(); });
    engine->textDecoder()->setIsModelMultilingual(false);

    try {
        await<::Murmora::LanguageDetection>(
            engine, [](::Murmora::Murmora& e) { return e.detectLanguage(std::vector<float>()); });
        FAIL() << "detection succeeded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
        EXPECT_EQ(error.message(), "Language detection not supported for this model");
    }
}

// A decoder whose language detection throws what the test sets.
class FailingDetectionDecoder : public ::Murmora::TextDecoder {
  public:
    Async::Task<::Murmora::DecodingResult> detectLanguage(
        ::Murmora::MLArrayRef, std::shared_ptr<::Murmora::DecodingInputsType>,
        std::shared_ptr<::Murmora::TokenSampling>, ::Murmora::DecodingOptions, float) override {
        std::rethrow_exception(failure);
        co_return ::Murmora::DecodingResult{};
    }

    std::exception_ptr failure;
};

TEST(MurmoraLanguage, CancellationPassesThroughAndOtherFailuresAreReported) {
    ScratchFolder scratch;
    auto decoder = std::make_shared<FailingDetectionDecoder>();
    auto config = configFor(makeModelFolder(scratch.path() / "model"));
    config.textDecoder = decoder;
    auto engine = SeededEngine::make(config);
    auto detect = [engine] {
        return await<::Murmora::LanguageDetection>(engine, [](::Murmora::Murmora& e) {
            return e.detectLanguage(std::vector<float>(16000, 0.1f));
        });
    };

    decoder->failure = std::make_exception_ptr(Async::CancellationError());
    EXPECT_THROW(detect(), Async::CancellationError);

    decoder->failure = std::make_exception_ptr(std::runtime_error("model broke"));
    try {
        detect();
        ADD_FAILURE() << "detection succeeded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
        EXPECT_EQ(error.message(), "Language detection failed");
    }
}

TEST(MurmoraLanguage, MissingFileFailsBeforeAnythingIsRead) {
    ScratchFolder scratch;
    auto engine = SeededEngine::make(configFor(scratch.path() / "nowhere"));
    const std::string path = (scratch.path() / "absent.wav").string();
    try {
        await<::Murmora::LanguageDetection>(
            engine, [path](::Murmora::Murmora& e) { return e.detectLanguage(path); });
        FAIL() << "detection succeeded";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::loadAudioFailed);
        EXPECT_EQ(error.message(), "Resource path does not exist " + path);
    }
    EXPECT_EQ(engine->modelState(), ModelState::unloaded);
}

}  // namespace
