#include "Platform/ML/WhisperCheckpointCompiler.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/ML/Internal/CheckpointFault.h"
#include "Platform/ML/Internal/ModelBundle.h"
#include "Platform/ML/Internal/Safetensors.h"
#include "Platform/ML/Internal/SinusoidalEmbedding.h"
#include "Platform/ML/MLModel.h"

namespace ML {

namespace {

namespace fs = std::filesystem;
using Internal::ModelBundleWriter;
using Internal::SafetensorsFile;
using Internal::WeightType;
using nlohmann::json;

constexpr std::int64_t hopLength = 160;
constexpr std::int64_t fftSize = 400;
constexpr std::int64_t sampleRate = 16000;
constexpr std::int64_t minimumCacheLength = 224;

using Internal::failCheckpoint;

json readJson(const fs::path& path, bool required) {
    std::ifstream file(path);
    if (!file) {
        if (required)
            failCheckpoint("missing " + path.string());
        return json::object();
    }
    const auto document = json::parse(file, nullptr, false);
    if (!document.is_object())
        failCheckpoint("malformed " + path.string());
    return document;
}

struct Dimensions {
    std::int64_t width, encoderLayers, encoderHeads, decoderLayers, decoderHeads, encoderFfn,
        decoderFfn, mels, vocabulary, sourcePositions, targetPositions;
};

std::int64_t positive(const json& config, const std::string& key) {
    const auto found = config.find(key);
    if (found == config.end() || !found->is_number_integer() || found->get<std::int64_t>() < 1)
        failCheckpoint("config.json needs a positive whole number \"" + key + "\"");
    return found->get<std::int64_t>();
}

Dimensions readDimensions(const json& config) {
    Dimensions d{};
    d.width = positive(config, "d_model");
    d.encoderLayers = positive(config, "encoder_layers");
    d.encoderHeads = positive(config, "encoder_attention_heads");
    d.decoderLayers = positive(config, "decoder_layers");
    d.decoderHeads = positive(config, "decoder_attention_heads");
    d.encoderFfn =
        config.contains("encoder_ffn_dim") ? positive(config, "encoder_ffn_dim") : 4 * d.width;
    d.decoderFfn =
        config.contains("decoder_ffn_dim") ? positive(config, "decoder_ffn_dim") : 4 * d.width;
    d.mels = positive(config, "num_mel_bins");
    d.vocabulary = positive(config, "vocab_size");
    d.sourcePositions = positive(config, "max_source_positions");
    d.targetPositions = positive(config, "max_target_positions");
    if (d.width % d.encoderHeads != 0 || d.width % d.decoderHeads != 0)
        failCheckpoint("d_model must be a multiple of the attention head counts");
    return d;
}

double hertzToMel(double hertz) {
    const double linear = hertz / (200.0 / 3.0);
    if (hertz < 1000.0)
        return linear;
    return 15.0 + std::log(hertz / 1000.0) / (std::log(6.4) / 27.0);
}

double melToHertz(double mel) {
    if (mel < 15.0)
        return mel * 200.0 / 3.0;
    return 1000.0 * std::exp(std::log(6.4) / 27.0 * (mel - 15.0));
}

// The Slaney-style triangular filterbank, area-normalised, over the 201 bins of a 400-point DFT.
std::vector<float> melFilters(std::int64_t mels) {
    const std::int64_t bins = fftSize / 2 + 1;
    std::vector<double> edges(static_cast<std::size_t>(mels + 2));
    const double top = hertzToMel(sampleRate / 2.0);
    for (std::int64_t i = 0; i < mels + 2; ++i)
        edges[static_cast<std::size_t>(i)] =
            melToHertz(top * static_cast<double>(i) / static_cast<double>(mels + 1));
    std::vector<float> filters(static_cast<std::size_t>(mels * bins));
    for (std::int64_t m = 0; m < mels; ++m) {
        const double left = edges[static_cast<std::size_t>(m)];
        const double centre = edges[static_cast<std::size_t>(m + 1)];
        const double right = edges[static_cast<std::size_t>(m + 2)];
        const double norm = 2.0 / (right - left);
        for (std::int64_t k = 0; k < bins; ++k) {
            const double hertz = static_cast<double>(k) * sampleRate / fftSize;
            const double lower = (hertz - left) / (centre - left);
            const double upper = (right - hertz) / (right - centre);
            filters[static_cast<std::size_t>(m * bins + k)] =
                static_cast<float>(std::max(0.0, std::min(lower, upper)) * norm);
        }
    }
    return filters;
}

MLFeatureDescription feature(const std::string& name, MLMultiArrayDataType type,
                             std::vector<std::int64_t> shape, bool optional = false) {
    return {name, MLFeatureType::multiArray, MLMultiArrayConstraint{std::move(shape), type},
            optional};
}

void addFeature(std::map<std::string, MLFeatureDescription>& features,
                MLFeatureDescription description) {
    features.emplace(description.name, std::move(description));
}

std::vector<float> concatenated(std::initializer_list<const std::vector<float>*> parts) {
    std::vector<float> joined;
    for (const auto* part : parts)
        joined.insert(joined.end(), part->begin(), part->end());
    return joined;
}

std::vector<float> scaled(std::vector<float> values, float scale) {
    for (auto& value : values)
        value *= scale;
    return values;
}

class Packer {
  public:
    Packer(const SafetensorsFile& weights, ModelBundleWriter& writer, WeightType type)
        : weights_(weights), writer_(writer), type_(type) {}

    std::vector<float> read(const std::string& name, const std::vector<std::int64_t>& shape) const {
        return weights_.floats(name, shape);
    }
    void put(const std::string& name, const std::vector<std::int64_t>& shape,
             const std::vector<float>& values) {
        writer_.addTensor(name, shape, values, type_);
    }
    void copy(const std::string& from, const std::string& to,
              const std::vector<std::int64_t>& shape) {
        put(to, shape, read(from, shape));
    }
    void layerNorm(const std::string& from, const std::string& to, std::int64_t width) {
        copy(from + ".weight", to + ".weight", {width});
        copy(from + ".bias", to + ".bias", {width});
    }
    // Query, key and value projections as one [3d × d] matrix, the query pre-scaled by 1/√head.
    void selfAttention(const std::string& from, const std::string& to, std::int64_t width,
                       std::int64_t heads) {
        const float scale = 1.0f / std::sqrt(static_cast<float>(width / heads));
        const auto q = scaled(read(from + ".q_proj.weight", {width, width}), scale);
        const auto k = read(from + ".k_proj.weight", {width, width});
        const auto v = read(from + ".v_proj.weight", {width, width});
        const auto qBias = scaled(read(from + ".q_proj.bias", {width}), scale);
        const std::vector<float> kBias(static_cast<std::size_t>(width), 0.0f);
        const auto vBias = read(from + ".v_proj.bias", {width});
        put(to + ".qkv.weight", {3 * width, width}, concatenated({&q, &k, &v}));
        put(to + ".qkv.bias", {3 * width}, concatenated({&qBias, &kBias, &vBias}));
        linear(from + ".out_proj", to + ".out", width, width);
    }
    void crossAttention(const std::string& from, const std::string& to, std::int64_t width,
                        std::int64_t heads) {
        const float scale = 1.0f / std::sqrt(static_cast<float>(width / heads));
        put(to + ".query.weight", {width, width},
            scaled(read(from + ".q_proj.weight", {width, width}), scale));
        put(to + ".query.bias", {width}, scaled(read(from + ".q_proj.bias", {width}), scale));
        const auto k = read(from + ".k_proj.weight", {width, width});
        const auto v = read(from + ".v_proj.weight", {width, width});
        const std::vector<float> kBias(static_cast<std::size_t>(width), 0.0f);
        const auto vBias = read(from + ".v_proj.bias", {width});
        put(to + ".kv.weight", {2 * width, width}, concatenated({&k, &v}));
        put(to + ".kv.bias", {2 * width}, concatenated({&kBias, &vBias}));
        linear(from + ".out_proj", to + ".out", width, width);
    }
    void linear(const std::string& from, const std::string& to, std::int64_t out, std::int64_t in) {
        copy(from + ".weight", to + ".weight", {out, in});
        copy(from + ".bias", to + ".bias", {out});
    }

  private:
    const SafetensorsFile& weights_;
    ModelBundleWriter& writer_;
    WeightType type_;
};

std::string number(std::int64_t value) {
    return std::to_string(value);
}

void compileMel(const Dimensions& d, const fs::path& output, WeightType type) {
    const std::int64_t frames = 2 * d.sourcePositions;
    const std::int64_t samples = frames * hopLength;
    MLModelDescription description;
    addFeature(description.inputDescriptionsByName,
               feature("audio", MLMultiArrayDataType::float32, {samples}));
    addFeature(
        description.outputDescriptionsByName,
        feature("melspectrogram_features", MLMultiArrayDataType::float16, {1, d.mels, 1, frames}));
    ModelBundleWriter writer(WhisperCheckpointCompiler::melStageName, description);
    writer.setMetadata("mel_count", number(d.mels));
    writer.setMetadata("window_samples", number(samples));
    writer.setMetadata("frame_count", number(frames));
    writer.addTensor("mel_filters", {d.mels, fftSize / 2 + 1}, melFilters(d.mels), type);
    writer.write(
        (output / (std::string(WhisperCheckpointCompiler::melStageName) + ".mlmodelc")).string());
}

void compileEncoder(const Dimensions& d, const SafetensorsFile& weights, const fs::path& output,
                    WeightType type) {
    const std::int64_t frames = 2 * d.sourcePositions;
    const std::int64_t w = d.width;
    MLModelDescription description;
    addFeature(
        description.inputDescriptionsByName,
        feature("melspectrogram_features", MLMultiArrayDataType::float16, {1, d.mels, 1, frames}));
    addFeature(description.outputDescriptionsByName,
               feature("encoder_output_embeds", MLMultiArrayDataType::float16,
                       {1, w, 1, d.sourcePositions}));
    ModelBundleWriter writer(WhisperCheckpointCompiler::encoderStageName, description);
    writer.setMetadata("mel_count", number(d.mels));
    writer.setMetadata("frame_count", number(frames));
    writer.setMetadata("embed_size", number(w));
    writer.setMetadata("encoder_layers", number(d.encoderLayers));
    writer.setMetadata("encoder_heads", number(d.encoderHeads));
    writer.setMetadata("encoder_ffn_dim", number(d.encoderFfn));
    writer.setMetadata("encoder_sequence_length", number(d.sourcePositions));

    Packer packer(weights, writer, type);
    const std::string e = "model.encoder.";
    packer.put("conv1.weight", {w, d.mels * 3}, packer.read(e + "conv1.weight", {w, d.mels, 3}));
    packer.copy(e + "conv1.bias", "conv1.bias", {w});
    packer.put("conv2.weight", {w, w * 3}, packer.read(e + "conv2.weight", {w, w, 3}));
    packer.copy(e + "conv2.bias", "conv2.bias", {w});
    const std::string positions = e + "embed_positions.weight";
    packer.put("positional_embedding", {d.sourcePositions, w},
               weights.contains(positions) ? packer.read(positions, {d.sourcePositions, w})
                                           : Internal::sinusoids(d.sourcePositions, w));
    for (std::int64_t l = 0; l < d.encoderLayers; ++l) {
        const std::string from = e + "layers." + number(l) + ".";
        const std::string to = "layers." + number(l) + ".";
        packer.layerNorm(from + "self_attn_layer_norm", to + "attn_ln", w);
        packer.selfAttention(from + "self_attn", to + "attn", w, d.encoderHeads);
        packer.layerNorm(from + "final_layer_norm", to + "mlp_ln", w);
        packer.linear(from + "fc1", to + "mlp.fc1", d.encoderFfn, w);
        packer.linear(from + "fc2", to + "mlp.fc2", w, d.encoderFfn);
    }
    packer.layerNorm(e + "layer_norm", "ln_post", w);
    writer.write((output / (std::string(WhisperCheckpointCompiler::encoderStageName) + ".mlmodelc"))
                     .string());
}

json alignmentHeads(const json& generation, const Dimensions& d) {
    const auto found = generation.find("alignment_heads");
    if (found == generation.end() || found->is_null())
        return json::array();
    if (!found->is_array())
        failCheckpoint(
            "generation_config.json: alignment_heads must be a list of [layer, head] pairs");
    for (const auto& pair : *found) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
            !pair[1].is_number_integer() || pair[0].get<std::int64_t>() < 0 ||
            pair[0].get<std::int64_t>() >= d.decoderLayers || pair[1].get<std::int64_t>() < 0 ||
            pair[1].get<std::int64_t>() >= d.decoderHeads)
            failCheckpoint("generation_config.json: alignment head " + pair.dump() +
                           " does not exist");
    }
    return *found;
}

void compileDecoder(const Dimensions& d, const SafetensorsFile& weights, const json& generation,
                    const fs::path& output, const WhisperCompileOptions& options, WeightType type) {
    const std::int64_t w = d.width;
    const std::int64_t embedDim = d.decoderLayers * w;
    const std::int64_t s = options.kvCacheLength;
    const json heads = alignmentHeads(generation, d);
    MLModelDescription description;
    auto& inputs = description.inputDescriptionsByName;
    addFeature(inputs, feature("input_ids", MLMultiArrayDataType::int32, {1}));
    addFeature(inputs, feature("cache_length", MLMultiArrayDataType::int32, {1}));
    addFeature(inputs, feature("key_cache", MLMultiArrayDataType::float16, {1, embedDim, 1, s}));
    addFeature(inputs, feature("value_cache", MLMultiArrayDataType::float16, {1, embedDim, 1, s}));
    addFeature(inputs, feature("kv_cache_update_mask", MLMultiArrayDataType::int32, {1, s}));
    addFeature(inputs, feature("encoder_output_embeds", MLMultiArrayDataType::float16,
                               {1, w, 1, d.sourcePositions}));
    addFeature(inputs, feature("decoder_key_padding_mask", MLMultiArrayDataType::float16, {1, s}));
    auto& outputs = description.outputDescriptionsByName;
    addFeature(outputs, feature("logits", MLMultiArrayDataType::float16, {1, 1, d.vocabulary}));
    addFeature(outputs,
               feature("key_cache_updates", MLMultiArrayDataType::float16, {1, embedDim, 1, 1}));
    addFeature(outputs,
               feature("value_cache_updates", MLMultiArrayDataType::float16, {1, embedDim, 1, 1}));
    if (!heads.empty())
        addFeature(outputs, feature("alignment_heads_weights", MLMultiArrayDataType::float16,
                                    {1, d.sourcePositions}, true));

    ModelBundleWriter writer(WhisperCheckpointCompiler::decoderStageName, description);
    writer.setMetadata("embed_size", number(w));
    writer.setMetadata("decoder_layers", number(d.decoderLayers));
    writer.setMetadata("decoder_heads", number(d.decoderHeads));
    writer.setMetadata("decoder_ffn_dim", number(d.decoderFfn));
    writer.setMetadata("vocab_size", number(d.vocabulary));
    writer.setMetadata("max_target_positions", number(d.targetPositions));
    writer.setMetadata("encoder_sequence_length", number(d.sourcePositions));
    writer.setMetadata("kv_cache_embed_dim", number(embedDim));
    writer.setMetadata("kv_cache_length", number(s));
    writer.setMetadata("alignment_width", number(d.sourcePositions));
    writer.setMetadata("alignment_heads", heads.dump());

    Packer packer(weights, writer, type);
    const std::string e = "model.decoder.";
    packer.copy(e + "embed_tokens.weight", "token_embedding", {d.vocabulary, w});
    packer.copy(e + "embed_positions.weight", "positional_embedding", {d.targetPositions, w});
    for (std::int64_t l = 0; l < d.decoderLayers; ++l) {
        const std::string from = e + "layers." + number(l) + ".";
        const std::string to = "layers." + number(l) + ".";
        packer.layerNorm(from + "self_attn_layer_norm", to + "attn_ln", w);
        packer.selfAttention(from + "self_attn", to + "attn", w, d.decoderHeads);
        packer.layerNorm(from + "encoder_attn_layer_norm", to + "cross_attn_ln", w);
        packer.crossAttention(from + "encoder_attn", to + "cross_attn", w, d.decoderHeads);
        packer.layerNorm(from + "final_layer_norm", to + "mlp_ln", w);
        packer.linear(from + "fc1", to + "mlp.fc1", d.decoderFfn, w);
        packer.linear(from + "fc2", to + "mlp.fc2", w, d.decoderFfn);
    }
    packer.layerNorm(e + "layer_norm", "ln", w);
    writer.write((output / (std::string(WhisperCheckpointCompiler::decoderStageName) + ".mlmodelc"))
                     .string());
}

}  // namespace

void WhisperCheckpointCompiler::compile(const std::string& checkpointFolder,
                                        const std::string& outputFolder,
                                        const WhisperCompileOptions& options) {
    const fs::path folder(checkpointFolder);
    const Dimensions dimensions = readDimensions(readJson(folder / "config.json", true));
    const json generation = readJson(folder / "generation_config.json", false);
    if (options.kvCacheLength < minimumCacheLength)
        failCheckpoint("the key-value cache needs at least " + number(minimumCacheLength) +
                       " positions, " + number(options.kvCacheLength) + " asked");
    if (options.kvCacheLength > dimensions.targetPositions)
        failCheckpoint("the key-value cache cannot exceed max_target_positions (" +
                       number(dimensions.targetPositions) + ")");
    const SafetensorsFile weights((folder / "model.safetensors").string());
    std::error_code error;
    fs::create_directories(outputFolder, error);
    const WeightType type = options.float16Weights ? WeightType::float16 : WeightType::float32;
    compileMel(dimensions, outputFolder, type);
    compileEncoder(dimensions, weights, outputFolder, type);
    compileDecoder(dimensions, weights, generation, outputFolder, options,
                   options.float16DecoderWeights ? WeightType::float16 : WeightType::float32);
}

}  // namespace ML
