#pragma once

// Where each model stage runs. The runtime accepts every compute-unit choice and runs it on the
// CPU, so these choices only matter where another runtime honours them.

#include <optional>

#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

struct ModelComputeOptions {
    TessaronCore::MLComputeUnits melCompute = TessaronCore::MLComputeUnits::cpuAndGPU;
    TessaronCore::MLComputeUnits audioEncoderCompute = defaultAudioEncoderCompute();
    TessaronCore::MLComputeUnits textDecoderCompute =
        TessaronCore::MLComputeUnits::cpuAndNeuralEngine;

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

    bool operator==(const ModelComputeOptions&) const = default;
};

}  // namespace Murmora
