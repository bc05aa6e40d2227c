#include <benchmark/benchmark.h>

#include <vector>

#include "TembraApp/Audio/WebRTCEchoCanceller.h"
#include "TembraApp/tests/Support/EchoScenario.h"
#include "TembraApp/tests/Support/RoomEchoScenario.h"

namespace {

using TembraApp::WebRTCEchoCanceller;
using TembraApp::Testing::EchoScenario;

// One recording's echo processing as the stage drives it: 11 s of speech on both legs, 40 ms
// chunks of four 10 ms frames per leg, the statistics read after every microphone chunk. The
// counter "realTimeFactor" is the CPU time spent per second of audio.
void BM_EchoCancellationOfSpeech(benchmark::State& state) {
    const auto scenario = TembraApp::Testing::makeEchoScenario(60, 0.3f, 7.0);
    constexpr std::size_t frame = EchoScenario::frameLength;
    constexpr std::size_t framesPerChunk = 4;
    std::vector<std::vector<float>> farFrames;
    std::vector<std::vector<float>> nearFrames;
    for (std::size_t index = 0; index < scenario.frameCount(); ++index) {
        const auto offset = static_cast<long>(index * frame);
        farFrames.emplace_back(scenario.farEnd.begin() + offset,
                               scenario.farEnd.begin() + offset + frame);
        nearFrames.emplace_back(scenario.nearEnd.begin() + offset,
                                scenario.nearEnd.begin() + offset + frame);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto canceller = WebRTCEchoCanceller::create();
        state.ResumeTiming();
        for (std::size_t first = 0; first < farFrames.size(); first += framesPerChunk) {
            const std::size_t end = std::min(farFrames.size(), first + framesPerChunk);
            for (std::size_t index = first; index < end; ++index) {
                canceller->processRender(farFrames[index]);
            }
            for (std::size_t index = first; index < end; ++index) {
                benchmark::DoNotOptimize(canceller->processCapture(nearFrames[index]));
            }
            benchmark::DoNotOptimize(canceller->stats());
        }
        state.PauseTiming();
        canceller.reset();
        state.ResumeTiming();
    }
    const double audioSeconds =
        static_cast<double>(scenario.farEnd.size()) / EchoScenario::sampleRate;
    state.counters["realTimeFactor"] = benchmark::Counter(
        audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EchoCancellationOfSpeech)->Unit(benchmark::kMillisecond);

// The same through a room, 400 ms late, with every frame's host time: the delay estimator's
// cross-correlation of the legs (every 3 s) is part of the cost.
void BM_EchoCancellationThroughARoom(benchmark::State& state) {
    const TembraApp::Testing::RoomEchoScenario room;
    const auto& far = room.farEnd();
    const auto near = room.microphone(400, 0.5f);
    constexpr std::size_t frame = EchoScenario::frameLength;
    constexpr std::size_t framesPerChunk = 4;
    constexpr std::uint64_t frameTicks = 10'000'000;
    const std::size_t frames = far.size() / frame;
    for (auto _ : state) {
        state.PauseTiming();
        auto canceller = WebRTCEchoCanceller::create();
        std::vector<float> buffer(frame);
        state.ResumeTiming();
        for (std::size_t first = 0; first < frames; first += framesPerChunk) {
            const std::size_t end = std::min(frames, first + framesPerChunk);
            for (std::size_t index = first; index < end; ++index) {
                buffer.assign(far.begin() + static_cast<long>(index * frame),
                              far.begin() + static_cast<long>((index + 1) * frame));
                canceller->processRenderAt(buffer, index * frameTicks);
            }
            for (std::size_t index = first; index < end; ++index) {
                buffer.assign(near.begin() + static_cast<long>(index * frame),
                              near.begin() + static_cast<long>((index + 1) * frame));
                benchmark::DoNotOptimize(canceller->processCaptureAt(buffer, index * frameTicks));
            }
            benchmark::DoNotOptimize(canceller->stats());
        }
        state.PauseTiming();
        canceller.reset();
        state.ResumeTiming();
    }
    const double audioSeconds = static_cast<double>(far.size()) / EchoScenario::sampleRate;
    state.counters["realTimeFactor"] = benchmark::Counter(
        audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EchoCancellationThroughARoom)->Unit(benchmark::kMillisecond);

}  // namespace
