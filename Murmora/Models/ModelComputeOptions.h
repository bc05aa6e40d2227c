#pragma once

// Where each model stage runs. The runtime accepts every compute-unit choice and runs it on the
// CPU: each choice maps to the CPU threads the stage's kernels may use (`threadsFor`), all of them
// drawn from the one worker pool of the runtime.

#include <optional>

#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

struct ModelComputeOptions {
    TessaronCore::MLComputeUnits melCompute = TessaronCore::MLComputeUnits::cpuAndGPU;
    TessaronCore::MLComputeUnits audioEncoderCompute = defaultAudioEncoderCompute();
    TessaronCore::MLComputeUnits textDecoderCompute =
        TessaronCore::MLComputeUnits::cpuAndNeuralEngine;
    // The CPU threads a stage may compute on (the calling thread included); 0 chooses
    // `automaticCpuThreads()`. At most `maximumCpuThreads`.
    int cpuThreads = 0;

    ModelComputeOptions() = default;
    // Without encoder units the encoder gets the platform default.
    ModelComputeOptions(TessaronCore::MLComputeUnits melCompute,
                        std::optional<TessaronCore::MLComputeUnits> audioEncoderCompute,
                        TessaronCore::MLComputeUnits textDecoderCompute);

    // CPU and Neural Engine: every system this engine runs on counts as current, so the older
    // systems' CPU-and-GPU fallback never applies.
    static constexpr TessaronCore::MLComputeUnits defaultAudioEncoderCompute() {
        return TessaronCore::MLComputeUnits::cpuAndNeuralEngine;
    }

    static constexpr int maximumCpuThreads = 64;

    // One thread per physical core as far as the system tells (half the hardware threads, which
    // share cores in pairs on most machines), at least 1 and at most 8: the matrix products gain
    // little from a core's second thread, and a meeting is transcribed while the rest of the
    // computer is in use.
    static int automaticCpuThreads();

    // The threads a stage placed on `units` computes on. Every choice runs on the CPU here, so
    // each maps to the whole budget: `cpuThreads`, or the automatic count when it is 0, clamped
    // to 1…`maximumCpuThreads`.
    int threadsFor(TessaronCore::MLComputeUnits units) const;

    bool operator==(const ModelComputeOptions&) const = default;
};

}  // namespace Murmora
