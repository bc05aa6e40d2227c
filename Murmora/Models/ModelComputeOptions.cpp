#include "Murmora/Models/ModelComputeOptions.h"

namespace Murmora {

ModelComputeOptions::ModelComputeOptions(
    TessaronCore::MLComputeUnits melCompute,
    std::optional<TessaronCore::MLComputeUnits> audioEncoderCompute,
    TessaronCore::MLComputeUnits textDecoderCompute)
    : melCompute(melCompute),
      audioEncoderCompute(audioEncoderCompute.value_or(defaultAudioEncoderCompute())),
      textDecoderCompute(textDecoderCompute) {}

}  // namespace Murmora
