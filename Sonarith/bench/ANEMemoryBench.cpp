#include <benchmark/benchmark.h>

#include <vector>

#include "Sonarith/ML/ANEMemoryUtils.h"

namespace {

// A diarizer fetches its input buffer from the pool once per window; fresh allocation is what the
// pool saves.
void pooledWindowBuffer(benchmark::State& state) {
    Sonarith::ANEMemoryOptimizer optimizer;
    for (auto _ : state) {
        auto buffer = optimizer.getPooledBuffer("waveform", {1, 1, 160000},
                                                ML::MLMultiArrayDataType::float32);
        benchmark::DoNotOptimize(buffer.dataPointer());
    }
}
BENCHMARK(pooledWindowBuffer);

void freshWindowBuffer(benchmark::State& state) {
    Sonarith::ANEMemoryOptimizer optimizer;
    for (auto _ : state) {
        auto buffer =
            optimizer.createAlignedArray({1, 1, 160000}, ML::MLMultiArrayDataType::float32);
        benchmark::DoNotOptimize(buffer.dataPointer());
    }
}
BENCHMARK(freshWindowBuffer);

// Ten seconds of 16 kHz audio into a window buffer.
void copyWindowSamples(benchmark::State& state) {
    Sonarith::ANEMemoryOptimizer optimizer;
    auto buffer =
        optimizer.getPooledBuffer("waveform", {1, 1, 160000}, ML::MLMultiArrayDataType::float32);
    const std::vector<float> samples(150000, 0.25f);
    for (auto _ : state) {
        Sonarith::ANEMemoryOptimizer::copyFloats(samples, buffer, 0, true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 160000 * 4);
}
BENCHMARK(copyWindowSamples);

}  // namespace
