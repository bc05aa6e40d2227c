#pragma once

// Compiles a Whisper checkpoint in the public layout ("config.json", "model.safetensors",
// "generation_config.json") into the three stage bundles the runtime loads:
// "MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc" and "TextDecoder.mlmodelc". Weights are packed
// for the kernels here, once: attention projections joined, query scaling folded in, the mel
// filterbank computed.

#include <cstdint>
#include <string>

namespace ML {

struct WhisperCompileOptions {
    // S, the positions of the decoder's key-value cache; at least 224 and at most the checkpoint's
    // max_target_positions.
    std::int64_t kvCacheLength = 224;
    // Store the mel and encoder weights as fp16 (half the size, widened at load) instead of fp32
    // (mapped as they are).
    bool float16Weights = false;
    // Store the decoder's weights as fp16. Its steps are matrix-vector products whose time is the
    // weight memory they read, and its matrices are read as stored, so this halves a step.
    bool float16DecoderWeights = true;
    bool operator==(const WhisperCompileOptions&) const = default;
};

class WhisperCheckpointCompiler {
  public:
    static constexpr const char* melStageName = "MelSpectrogram";
    static constexpr const char* encoderStageName = "AudioEncoder";
    static constexpr const char* decoderStageName = "TextDecoder";

    // Writes the three bundles into `outputFolder` (created when missing, bundles replaced). Throws
    // MLModelError (invalidCheckpoint) naming the file and the fault.
    static void compile(const std::string& checkpointFolder, const std::string& outputFolder,
                        const WhisperCompileOptions& options = {});
};

}  // namespace ML
