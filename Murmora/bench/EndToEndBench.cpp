// End-to-end real-time factor of the engine: 60 seconds of speech through mel, encoder, decoding,
// seeker and word timings at the base model's dimensions, on random weights, with the engine's
// compute options giving the kernels 1 and 2 threads. Random weights decode nonsense of any length,
// so every window decodes a fixed 100 tokens (the end token suppressed, timestamps and fallbacks
// off): the figure is the cost of a talkative 30-second window, not of what a real model would say.
//
// The checkpoint is generated into a temporary folder at start; when TEMBRA_BENCH_CHECKPOINT_DIR
// names a folder, it is kept there as <folder>/base and reused (the stage benchmark of the model
// runtime keeps the same one), and so is the compiled model folder, <folder>/base-model, so that a
// second run's peak memory is that of transcribing alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Platform/Async/Spawn.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"

namespace fs = std::filesystem;

namespace {

// The bench target has no source-folder definition; the tokenizer fixture finds the shared
// fixtures from the repository root, which this file's own path gives.
std::string repositoryRoot() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

}  // namespace

#define TEMBRA_SOURCE_DIR repositoryRoot()
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace {

constexpr double audioSeconds = 60;
constexpr int tokensPerWindow = 100;

class BaseModelFolder {
  public:
    static const BaseModelFolder& shared() {
        static const BaseModelFolder folder;
        return folder;
    }
    ~BaseModelFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& modelFolder() const { return modelFolder_; }

  private:
    BaseModelFolder()
        : root_(fs::temp_directory_path() / ("murmora-bench-" + std::to_string(::getpid()))),
          modelFolder_(root_ / "model") {
        const char* keptFolder = std::getenv("TEMBRA_BENCH_CHECKPOINT_DIR");
        const bool keep = keptFolder != nullptr && *keptFolder != '\0';
        const fs::path checkpoint = keep ? fs::path(keptFolder) / "base" : root_ / "checkpoint";
        if (keep)
            modelFolder_ = fs::path(keptFolder) / "base-model";
        // The generation config is written last, so its presence marks a complete checkpoint.
        if (!keep || !fs::exists(checkpoint / "generation_config.json"))
            ML::WhisperCheckpointGenerator::generate(checkpoint.string(),
                                                     ML::WhisperCheckpointDimensions::base(), 3);
        // The tokenizer is written last, so its presence marks a complete model folder.
        if (!keep || !fs::exists(modelFolder_ / "tokenizer.json")) {
            ML::WhisperCheckpointCompiler::compile(checkpoint.string(), modelFolder_.string());
            TessaronCore::Testing::writeEnglishWhisperTokenizer(modelFolder_);
        }
        if (!keep)
            fs::remove_all(checkpoint);
    }

    fs::path root_;
    fs::path modelFolder_;
};

// Speech, repeated to the length of the run.
std::vector<float> speech(double seconds) {
    const std::vector<float> once = Murmora::AudioProcessor::loadAudioAsFloatArray(
        repositoryRoot() + "/../shared/fixtures/speech/jfk.wav");
    std::vector<float> samples;
    const auto count = static_cast<std::size_t>(seconds * 16000);
    while (samples.size() < count)
        samples.insert(samples.end(), once.begin(),
                       once.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(once.size(), count - samples.size())));
    return samples;
}

std::shared_ptr<Murmora::Murmora> engineOn(int threads) {
    Murmora::MurmoraConfig config;
    config.modelFolder = BaseModelFolder::shared().modelFolder().string();
    config.download = false;
    Murmora::ModelComputeOptions compute;
    compute.cpuThreads = threads;
    config.computeOptions = compute;
    return Async::blockOn([config] { return Murmora::Murmora::create(config); });
}

Murmora::DecodingOptions fixedLengthDecoding(int endToken) {
    Murmora::DecodingOptions options;
    options.sampleLength = tokensPerWindow;
    options.withoutTimestamps = true;
    options.temperatureFallbackCount = 0;
    options.firstTokenLogProbThreshold = std::nullopt;
    options.suppressTokens = {endToken};
    options.wordTimestamps = true;
    return options;
}

void BM_EndToEndRealTimeFactor(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto engine = engineOn(threads);
    const std::vector<float> samples = speech(audioSeconds);
    const Murmora::DecodingOptions options =
        fixedLengthDecoding(engine->tokenizer()->specialTokens().endToken);
    Murmora::TranscriptionTimings timings;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto results = Async::blockOn(
            [engine, samples, options] { return engine->transcribe(samples, options); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timings = results.front()->timings();
    }
    // Processing time over audio time: below 1 runs faster than the audio plays.
    state.counters["RTF"] = seconds / static_cast<double>(state.iterations()) / audioSeconds;
    // Where the last run's time went, in seconds.
    state.counters["mel"] = timings.logmels;
    state.counters["encoder"] = timings.encoding;
    state.counters["decoder"] = timings.decodingPredictions;
    state.counters["loop"] = timings.decodingLoop;
    state.counters["words"] = timings.decodingWordTimestamps;
    state.counters["windows"] = timings.totalEncodingRuns;
    state.counters["tokens"] = timings.totalDecodingLoops;
    state.SetLabel("base, " + std::to_string(threads) + " thread(s), 60 s of audio, " +
                   ML::MLModel::kernelDescription());
}

BENCHMARK(BM_EndToEndRealTimeFactor)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
