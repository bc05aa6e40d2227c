#pragma once

// Compiles the speaker-diarization checkpoints in their public layouts into stage bundles:
// - segmentation: "config.json" (sizes of the sinc filterbank, convolutions, LSTM and linear
//   layers) and its weights under the standard parameter names;
// - speaker embedding: "config.json" (feature bins, base channels, blocks per layer, embedding
//   size) and the ResNet's weights, batch norm folded into the convolutions here, once;
// - PLDA: "config.json" and the arrays mean1, mean2, lda, mu, tr and psi.
// Weights are read from "model.safetensors", or else from the zip-and-pickle tensor archive
// "pytorch_model.bin" through a reader that accepts nothing but tensor data.

#include <cstdint>
#include <string>

namespace ML {

struct DiarizerCompileOptions {
    // Most windows or embeddings one prediction takes (the batch dimension's upper bound).
    std::int64_t maximumBatch = 32;
    bool operator==(const DiarizerCompileOptions&) const = default;
};

class DiarizerCheckpointCompiler {
  public:
    // Bundle names of the online pair and of the offline set.
    static constexpr const char* onlineSegmentationName = "pyannote_segmentation.mlmodelc";
    static constexpr const char* onlineEmbeddingName = "wespeaker_v2.mlmodelc";
    static constexpr const char* segmentationName = "Segmentation.mlmodelc";
    static constexpr const char* filterBankName = "FBank.mlmodelc";
    static constexpr const char* embeddingName = "Embedding.mlmodelc";
    static constexpr const char* pldaRhoName = "PldaRho.mlmodelc";
    static constexpr const char* pldaParametersName = "plda-parameters.json";

    // Each writes one bundle at `bundlePath` (replaced when present). All throw MLModelError
    // (invalidCheckpoint) naming the file and the fault.
    static void compileSegmentation(const std::string& checkpointFolder,
                                    const std::string& bundlePath,
                                    const DiarizerCompileOptions& options = {});
    // "audio" [B, 1, N] → "fbank_features" [B, frames, bins], sized from the embedding
    // checkpoint's configuration.
    static void compileFilterBank(const std::string& embeddingCheckpoint,
                                  const std::string& bundlePath,
                                  const DiarizerCompileOptions& options = {});
    // "fbank_features" + "weights" [B, 589] → "embedding" [B, size].
    static void compileEmbedding(const std::string& checkpointFolder, const std::string& bundlePath,
                                 const DiarizerCompileOptions& options = {});
    // The online form: "waveform" [3, N] + "mask" [3, 589] → "embedding" [3, size].
    static void compileWaveformEmbedding(const std::string& checkpointFolder,
                                         const std::string& bundlePath);
    // "embeddings" [B, D] → "rho" [B, d], and the parameters file holding psi.
    static void compilePldaRho(const std::string& checkpointFolder, const std::string& bundlePath,
                               const std::string& parametersPath,
                               const DiarizerCompileOptions& options = {});

    // The online pair into `outputFolder`.
    static void compileOnline(const std::string& segmentationCheckpoint,
                              const std::string& embeddingCheckpoint,
                              const std::string& outputFolder);
    // The offline set (four bundles and the parameters file) into `outputFolder`.
    static void compileOffline(const std::string& segmentationCheckpoint,
                               const std::string& embeddingCheckpoint,
                               const std::string& pldaCheckpoint, const std::string& outputFolder,
                               const DiarizerCompileOptions& options = {});
};

}  // namespace ML
