#include "Murmora/Models/ModelComputeOptions.h"

#include <algorithm>
#include <thread>

namespace Murmora {

ModelComputeOptions::ModelComputeOptions(
    TessaronCore::MLComputeUnits melCompute,
    std::optional<TessaronCore::MLComputeUnits> audioEncoderCompute,
    TessaronCore::MLComputeUnits textDecoderCompute)
    : melCompute(melCompute),
      audioEncoderCompute(audioEncoderCompute.value_or(defaultAudioEncoderCompute())),
      textDecoderCompute(textDecoderCompute) {}

int ModelComputeOptions::automaticCpuThreads() {
    const auto hardware = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hardware / 2, 1, 8);
}

int ModelComputeOptions::threadsFor(TessaronCore::MLComputeUnits) const {
    return std::clamp(cpuThreads > 0 ? cpuThreads : automaticCpuThreads(), 1, maximumCpuThreads);
}

}  // namespace Murmora
