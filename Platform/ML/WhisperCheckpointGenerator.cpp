#include "Platform/ML/WhisperCheckpointGenerator.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/ML/Internal/RandomTensors.h"
#include "Platform/ML/Internal/Safetensors.h"
#include "Platform/ML/Internal/SinusoidalEmbedding.h"
#include "Platform/ML/MLModel.h"

namespace ML {

namespace {

using Writer = Internal::RandomTensors;

void addLayerNorm(Writer& writer, const std::string& name, std::int64_t width) {
    writer.add(name + ".weight", {width}, 0.1f, 1.0f);
    writer.add(name + ".bias", {width}, 0.05f);
}

void addLinear(Writer& writer, const std::string& name, std::int64_t out, std::int64_t in,
               bool bias = true) {
    writer.add(name + ".weight", {out, in}, 1.0f / std::sqrt(static_cast<float>(in)));
    if (bias)
        writer.add(name + ".bias", {out}, 0.02f);
}

void addAttention(Writer& writer, const std::string& name, std::int64_t width) {
    addLinear(writer, name + ".q_proj", width, width);
    addLinear(writer, name + ".k_proj", width, width, false);
    addLinear(writer, name + ".v_proj", width, width);
    addLinear(writer, name + ".out_proj", width, width);
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& document) {
    std::ofstream file(path);
    file << document.dump(2) << '\n';
    if (!file)
        throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                           "Cannot write " + path.string());
}

}  // namespace

WhisperCheckpointDimensions WhisperCheckpointDimensions::tiny() {
    return {384, 4, 6, 4, 6, 1536, 80, 51865, 1500, 448};
}

WhisperCheckpointDimensions WhisperCheckpointDimensions::base() {
    return {512, 6, 8, 6, 8, 2048, 80, 51865, 1500, 448};
}

void WhisperCheckpointGenerator::generate(const std::string& folder,
                                          const WhisperCheckpointDimensions& dimensions,
                                          std::uint64_t seed, bool float16) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const auto d = dimensions.dModel;
    const auto& n = dimensions;
    Writer writer(seed);

    const std::string encoder = "model.encoder.";
    writer.add(encoder + "conv1.weight", {d, n.numMelBins, 3},
               1.0f / std::sqrt(static_cast<float>(n.numMelBins * 3)));
    writer.add(encoder + "conv1.bias", {d}, 0.02f);
    writer.add(encoder + "conv2.weight", {d, d, 3}, 1.0f / std::sqrt(static_cast<float>(d * 3)));
    writer.add(encoder + "conv2.bias", {d}, 0.02f);
    writer.addValues(encoder + "embed_positions.weight", {n.maxSourcePositions, d},
                     Internal::sinusoids(n.maxSourcePositions, d));
    for (std::int64_t l = 0; l < n.encoderLayers; ++l) {
        const std::string p = encoder + "layers." + std::to_string(l) + ".";
        addAttention(writer, p + "self_attn", d);
        addLayerNorm(writer, p + "self_attn_layer_norm", d);
        addLinear(writer, p + "fc1", n.ffnDim, d);
        addLinear(writer, p + "fc2", d, n.ffnDim);
        addLayerNorm(writer, p + "final_layer_norm", d);
    }
    addLayerNorm(writer, encoder + "layer_norm", d);

    const std::string decoder = "model.decoder.";
    writer.add(decoder + "embed_tokens.weight", {n.vocabSize, d}, 0.5f);
    writer.add(decoder + "embed_positions.weight", {n.maxTargetPositions, d}, 0.1f);
    for (std::int64_t l = 0; l < n.decoderLayers; ++l) {
        const std::string p = decoder + "layers." + std::to_string(l) + ".";
        addAttention(writer, p + "self_attn", d);
        addLayerNorm(writer, p + "self_attn_layer_norm", d);
        addAttention(writer, p + "encoder_attn", d);
        addLayerNorm(writer, p + "encoder_attn_layer_norm", d);
        addLinear(writer, p + "fc1", n.ffnDim, d);
        addLinear(writer, p + "fc2", d, n.ffnDim);
        addLayerNorm(writer, p + "final_layer_norm", d);
    }
    addLayerNorm(writer, decoder + "layer_norm", d);
    Internal::writeSafetensors((fs::path(folder) / "model.safetensors").string(), writer.tensors(),
                               float16);

    writeJson(fs::path(folder) / "config.json", {{"model_type", "whisper"},
                                                 {"d_model", d},
                                                 {"encoder_layers", n.encoderLayers},
                                                 {"encoder_attention_heads", n.encoderHeads},
                                                 {"decoder_layers", n.decoderLayers},
                                                 {"decoder_attention_heads", n.decoderHeads},
                                                 {"encoder_ffn_dim", n.ffnDim},
                                                 {"decoder_ffn_dim", n.ffnDim},
                                                 {"num_mel_bins", n.numMelBins},
                                                 {"vocab_size", n.vocabSize},
                                                 {"max_source_positions", n.maxSourcePositions},
                                                 {"max_target_positions", n.maxTargetPositions},
                                                 {"torch_dtype", float16 ? "float16" : "float32"}});

    // Heads from the upper half of the decoder, as the published checkpoints choose them.
    nlohmann::json heads = nlohmann::json::array();
    for (std::int64_t l = n.decoderLayers / 2; l < n.decoderLayers; ++l)
        heads.push_back({l, (l * 3 + 1) % n.decoderHeads});
    nlohmann::json suppress = nlohmann::json::array();
    for (std::int64_t id = 1; id < std::min<std::int64_t>(n.vocabSize, 90); id += 7)
        suppress.push_back(id);
    writeJson(fs::path(folder) / "generation_config.json",
              {{"alignment_heads", heads},
               {"suppress_tokens", suppress},
               {"begin_suppress_tokens", {std::min<std::int64_t>(220, n.vocabSize - 1)}},
               {"max_length", n.maxTargetPositions}});
}

}  // namespace ML
