// Hop latency of live transcription at the base model's sizes (random weights, 2 CPU threads):
// two providers, the microphone and the system leg, share one engine, one inference gate and the
// decode filters, as in a meeting. An iteration feeds both legs 1.5 s of speech; the time runs from
// the frames that complete the hop to the end of both legs' hops (each hop pushes its interim line
// and emits its committed segments before its progress mark). Both legs' decodes must fit inside
// the 1.5 s hop to keep up.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Murmora/Engine/Murmora.h"
#include "Platform/Async/Spawn.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"
#include "TembraApp/tests/Support/WavReader.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace whisper_hop_latency_bench {

namespace fs = std::filesystem;
using TembraApp::MurmoraTranscriptionProvider;
using TembraCore::CapturedSamples;
using TembraCore::ProviderEvent;
using TembraCore::Speaker;

struct BaseBundles {
    static BaseBundles& shared() {
        static BaseBundles instance;
        return instance;
    }
    ~BaseBundles() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root = fs::temp_directory_path() / ("tembra-hop-bench-" + std::to_string(::getpid()));

  private:
    BaseBundles() {
        fs::remove_all(root);
        ML::WhisperCheckpointGenerator::generate((root / "checkpoint").string(),
                                                 ML::WhisperCheckpointDimensions::base(), 3);
        TessaronCore::Testing::writeEnglishWhisperTokenizer(root / "checkpoint");
        ML::WhisperCheckpointCompiler::compile((root / "checkpoint").string(),
                                               (root / "bundles").string());
    }
};

std::vector<float> leg(const char* file) {
    std::vector<float> samples = TembraApp::Testing::readMonoWav(
        fs::path(TEMBRA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "speech" / file);
    std::vector<float> looped;
    while (looped.size() < 16000 * 60)
        looped.insert(looped.end(), samples.begin(), samples.end());
    return looped;
}

// Waits for the leg's next progress mark, the last event of a hop.
void awaitHopEnd(const Async::Channel<ProviderEvent>& events) {
    while (true) {
        auto event = Async::blockOn([events]() -> Async::Task<std::optional<ProviderEvent>> {
            co_return co_await events.next();
        });
        if (!event || std::holds_alternative<ProviderEvent::Progress>(event->payload))
            return;
    }
}

void BM_HopLatencyTwoLegsBaseSize(benchmark::State& state) {
    auto& bundles = BaseBundles::shared();
    Murmora::MurmoraConfig config;
    config.modelFolder = (bundles.root / "bundles").string();
    config.tokenizerFolder = bundles.root / "checkpoint";
    Murmora::ModelComputeOptions compute;
    compute.cpuThreads = 2;
    config.computeOptions = compute;
    config.logLevel = TessaronCore::Logging::LogLevel::error;
    config.load = true;
    config.download = false;
    const auto murmora = Async::blockOn([config] { return Murmora::Murmora::create(config); });
    const auto filters = TembraApp::TranscriptionAssembly::installDecodeFilters(*murmora);
    const auto gate = std::make_shared<TembraCore::InferenceSerialGate>();

    struct Leg {
        std::shared_ptr<MurmoraTranscriptionProvider> provider;
        Async::Channel<CapturedSamples> frames;
        Async::Channel<ProviderEvent> events;
        std::vector<float> audio;
        TembraCore::CaptureSource source;
    };
    std::vector<Leg> legs;
    for (Speaker speaker : {Speaker::mic, Speaker::system}) {
        Leg leg;
        leg.provider = std::make_shared<MurmoraTranscriptionProvider>(
            murmora, speaker, std::optional<std::string>("en"),
            TembraApp::StreamingMode::streaming(TembraApp::StreamingConfig()), gate,
            filters->noSpeechObserver, filters->repetitionGuard, 30, filters->suppressedTokens,
            [] { return std::uint64_t{0}; });
        leg.audio = whisper_hop_latency_bench::leg(speaker == Speaker::mic ? "speakers/vk5qi.wav"
                                                                           : "jfk.wav");
        leg.source = speaker == Speaker::mic ? TembraCore::CaptureSource::mic
                                             : TembraCore::CaptureSource::system;
        leg.events = leg.provider->start(leg.frames, speaker, {});
        legs.push_back(std::move(leg));
    }

    constexpr std::size_t frame = 1600;
    constexpr std::size_t framesPerHop = 15;
    std::size_t at = 0;
    std::int64_t framesSent = 0;
    auto send = [&](std::size_t frames) {
        for (std::size_t f = 0; f < frames; ++f, at += frame) {
            for (Leg& leg : legs) {
                CapturedSamples samples;
                const std::size_t from = at % (leg.audio.size() - frame);
                samples.samples.assign(leg.audio.begin() + static_cast<long>(from),
                                       leg.audio.begin() + static_cast<long>(from + frame));
                samples.hostTime = at * 62500;
                samples.source = leg.source;
                leg.frames.yield(std::move(samples));
            }
            ++framesSent;
        }
    };
    for (auto _ : state) {
        send(framesPerHop - 1);
        for (Leg& leg : legs)
            Async::blockOn([&leg, framesSent] { return leg.provider->settle(framesSent); });
        const auto start = std::chrono::steady_clock::now();
        send(1);
        for (Leg& leg : legs)
            awaitHopEnd(leg.events);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["hopSeconds"] = 1.5;
    for (Leg& leg : legs) {
        Async::blockOn([&leg] { return leg.provider->stop(); });
        leg.frames.finish();
    }
}
BENCHMARK(BM_HopLatencyTwoLegsBaseSize)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace whisper_hop_latency_bench
