#include "Platform/ML/DiarizerCheckpointCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <vector>

#include "Platform/ML/Internal/CheckpointFault.h"
#include "Platform/ML/Internal/FilterBank.h"
#include "Platform/ML/Internal/ModelBundle.h"
#include "Platform/ML/Internal/Safetensors.h"
#include "Platform/ML/Internal/TorchArchive.h"
#include "Platform/ML/MLModel.h"

namespace ML {

namespace diarizer_compiler_detail {

namespace fs = std::filesystem;
using Internal::FilterBank;
using Internal::ModelBundleWriter;
using Internal::WeightType;
using nlohmann::json;
using Shape = std::vector<std::int64_t>;

constexpr std::int64_t sampleRate = 16000;
constexpr std::int64_t windowSamples = 160000;  // 10 s windows
constexpr std::int64_t weightFrames = 589;      // the segmentation's frames per window
constexpr std::int64_t onlineBatch = 3;

using Internal::failCheckpoint;

json readConfig(const fs::path& folder) {
    const auto path = folder / "config.json";
    std::ifstream file(path);
    if (!file)
        failCheckpoint("missing " + path.string());
    const auto document = json::parse(file, nullptr, false);
    if (!document.is_object())
        failCheckpoint("malformed " + path.string());
    return document;
}

// A whole number from the configuration, within [minimum, maximum], or `fallback` when absent.
std::int64_t sizeOf(const json& config, const std::string& key, std::int64_t minimum,
                    std::int64_t maximum, std::optional<std::int64_t> fallback = std::nullopt) {
    const auto found = config.find(key);
    if (found == config.end() && fallback)
        return *fallback;
    if (found == config.end() || !found->is_number_integer() ||
        found->get<std::int64_t>() < minimum || found->get<std::int64_t>() > maximum)
        failCheckpoint("config.json needs a whole number \"" + key + "\" from " +
                       std::to_string(minimum) + " to " + std::to_string(maximum));
    return found->get<std::int64_t>();
}

const json& section(const json& config, const std::string& key) {
    static const json empty = json::object();
    const auto found = config.find(key);
    if (found == config.end())
        return empty;
    if (!found->is_object())
        failCheckpoint("config.json: \"" + key + "\" must be an object");
    return *found;
}

// The checkpoint's tensors, from safetensors when present, else from the tensor archive.
class WeightSource {
  public:
    explicit WeightSource(const fs::path& folder) {
        std::error_code error;
        if (fs::exists(folder / "model.safetensors", error)) {
            safetensors_ = std::make_unique<Internal::SafetensorsFile>(
                (folder / "model.safetensors").string());
        } else if (fs::exists(folder / "pytorch_model.bin", error)) {
            archive_ =
                std::make_unique<Internal::TorchArchive>((folder / "pytorch_model.bin").string());
        } else {
            failCheckpoint("no model.safetensors or pytorch_model.bin in " + folder.string());
        }
    }
    std::vector<float> floats(const std::string& name, const Shape& shape) const {
        return safetensors_ ? safetensors_->floats(name, shape) : archive_->floats(name, shape);
    }

  private:
    std::unique_ptr<Internal::SafetensorsFile> safetensors_;
    std::unique_ptr<Internal::TorchArchive> archive_;
};

MLFeatureDescription batchedFeature(const std::string& name, Shape shape,
                                    std::int64_t maximumBatch) {
    MLMultiArrayConstraint constraint{shape, MLMultiArrayDataType::float32, {}};
    for (std::size_t i = 0; i < shape.size(); ++i)
        constraint.sizeRangeForDimension.push_back(i == 0 ? MLSizeRange{1, maximumBatch}
                                                          : MLSizeRange{shape[i], shape[i]});
    return {name, MLFeatureType::multiArray, std::move(constraint), false};
}

MLFeatureDescription fixedFeature(const std::string& name, Shape shape) {
    return {name, MLFeatureType::multiArray,
            MLMultiArrayConstraint{std::move(shape), MLMultiArrayDataType::float32, {}}, false};
}

void checkBatch(const DiarizerCompileOptions& options) {
    if (options.maximumBatch < 1 || options.maximumBatch > 256)
        failCheckpoint("the batch limit must lie from 1 to 256");
}

// The mel filters of the filter-bank front end: triangles on the 1127·ln(1 + f/700) scale from
// 20 Hz to the Nyquist frequency over the 256 bins below it (the Nyquist bin gets none).
std::vector<float> melFilters(std::int64_t bins) {
    const auto mel = [](double hertz) { return 1127.0 * std::log(1.0 + hertz / 700.0); };
    const double low = mel(20.0);
    const double high = mel(sampleRate / 2.0);
    const double delta = (high - low) / static_cast<double>(bins + 1);
    const std::size_t columns = FilterBank::binCount;
    std::vector<float> filters(static_cast<std::size_t>(bins) * columns, 0.0f);
    for (std::int64_t b = 0; b < bins; ++b) {
        const double left = low + static_cast<double>(b) * delta;
        const double centre = left + delta;
        const double right = centre + delta;
        for (std::size_t k = 0; k + 1 < columns; ++k) {
            const double m = mel(static_cast<double>(k) * sampleRate / FilterBank::fftSize);
            if (m <= left || m >= right)
                continue;
            const double weight =
                m <= centre ? (m - left) / (centre - left) : (right - m) / (right - centre);
            filters[static_cast<std::size_t>(b) * columns + k] = static_cast<float>(weight);
        }
    }
    return filters;
}

struct EmbeddingSizes {
    std::int64_t bins, channels, embedding;
    std::int64_t blocks[4];
};

EmbeddingSizes embeddingSizes(const json& config) {
    EmbeddingSizes sizes{};
    sizes.bins = sizeOf(config, "feat_dim", 8, 512);
    sizes.channels = sizeOf(config, "m_channels", 1, 256);
    sizes.embedding = sizeOf(config, "embed_dim", 1, 4096);
    const auto blocks = config.find("num_blocks");
    if (blocks == config.end() || !blocks->is_array() || blocks->size() != 4)
        failCheckpoint("config.json needs \"num_blocks\", four whole numbers");
    for (int i = 0; i < 4; ++i) {
        const auto& count = (*blocks)[static_cast<std::size_t>(i)];
        if (!count.is_number_integer() || count.get<std::int64_t>() < 1 ||
            count.get<std::int64_t>() > 64)
            failCheckpoint("config.json: \"num_blocks\" entries must lie from 1 to 64");
        sizes.blocks[i] = count.get<std::int64_t>();
    }
    return sizes;
}

void setFilterBankMetadata(ModelBundleWriter& writer, std::int64_t bins,
                           std::int64_t maximumBatch) {
    writer.setMetadata("mel_bins", std::to_string(bins));
    writer.setMetadata("window_samples", std::to_string(windowSamples));
    writer.setMetadata("max_batch", std::to_string(maximumBatch));
    writer.addTensor("mel_filters", {bins, static_cast<std::int64_t>(FilterBank::binCount)},
                     melFilters(bins), WeightType::float32);
}

// Folds a convolution's batch norm (running statistics, ε = 1e-5) into its weights and a bias.
void addFoldedConvolution(ModelBundleWriter& writer, const WeightSource& weights,
                          const std::string& convolution, const std::string& norm,
                          const std::string& target, std::int64_t in, std::int64_t out,
                          std::int64_t kernel) {
    auto kernelWeights = weights.floats(convolution + ".weight", {out, in, kernel, kernel});
    const auto gamma = weights.floats(norm + ".weight", {out});
    const auto beta = weights.floats(norm + ".bias", {out});
    const auto mean = weights.floats(norm + ".running_mean", {out});
    const auto variance = weights.floats(norm + ".running_var", {out});
    std::vector<float> bias(static_cast<std::size_t>(out));
    const auto perOutput = static_cast<std::size_t>(in * kernel * kernel);
    for (std::size_t o = 0; o < static_cast<std::size_t>(out); ++o) {
        if (!(variance[o] >= 0.0f))
            failCheckpoint(norm + ".running_var holds a negative value");
        const double scale = gamma[o] / std::sqrt(static_cast<double>(variance[o]) + 1e-5);
        for (std::size_t i = 0; i < perOutput; ++i)
            kernelWeights[o * perOutput + i] =
                static_cast<float>(kernelWeights[o * perOutput + i] * scale);
        bias[o] = static_cast<float>(beta[o] - mean[o] * scale);
    }
    writer.addTensor(target + ".weight", {out, in, kernel, kernel}, kernelWeights,
                     WeightType::float32);
    writer.addTensor(target + ".bias", {out}, bias, WeightType::float32);
}

void compileResNet(const std::string& checkpointFolder, const std::string& bundlePath,
                   bool waveformInput, std::int64_t maximumBatch) {
    const json config = readConfig(checkpointFolder);
    const EmbeddingSizes sizes = embeddingSizes(config);
    const WeightSource weights(checkpointFolder);
    const std::int64_t frames =
        static_cast<std::int64_t>(FilterBank::frameCount(static_cast<std::size_t>(windowSamples)));

    MLModelDescription description;
    if (waveformInput) {
        description.inputDescriptionsByName.emplace(
            "waveform", fixedFeature("waveform", {onlineBatch, windowSamples}));
        description.inputDescriptionsByName.emplace(
            "mask", fixedFeature("mask", {onlineBatch, weightFrames}));
        description.outputDescriptionsByName.emplace(
            "embedding", fixedFeature("embedding", {onlineBatch, sizes.embedding}));
    } else {
        description.inputDescriptionsByName.emplace(
            "fbank_features",
            batchedFeature("fbank_features", {1, frames, sizes.bins}, maximumBatch));
        description.inputDescriptionsByName.emplace(
            "weights", batchedFeature("weights", {1, weightFrames}, maximumBatch));
        description.outputDescriptionsByName.emplace(
            "embedding", batchedFeature("embedding", {1, sizes.embedding}, maximumBatch));
    }
    ModelBundleWriter writer(waveformInput ? "WaveformEmbedding" : "Embedding", description);
    if (waveformInput)
        setFilterBankMetadata(writer, sizes.bins, onlineBatch);
    else
        writer.setMetadata("max_batch", std::to_string(maximumBatch));
    writer.setMetadata("mel_bins", std::to_string(sizes.bins));
    writer.setMetadata("frames", std::to_string(frames));
    writer.setMetadata("weight_frames", std::to_string(weightFrames));
    writer.setMetadata("channels", std::to_string(sizes.channels));
    writer.setMetadata("embedding_size", std::to_string(sizes.embedding));

    addFoldedConvolution(writer, weights, "front.conv1", "front.bn1", "conv1", 1, sizes.channels,
                         3);
    std::int64_t in = sizes.channels;
    std::int64_t bins = sizes.bins;
    for (int layer = 1; layer <= 4; ++layer) {
        const std::string name = "layer" + std::to_string(layer);
        writer.setMetadata(name + "_blocks", std::to_string(sizes.blocks[layer - 1]));
        const std::int64_t out = sizes.channels << (layer - 1);
        for (std::int64_t i = 0; i < sizes.blocks[layer - 1]; ++i) {
            const bool strided = layer > 1 && i == 0;
            const std::string from = "front." + name + "." + std::to_string(i);
            const std::string to = name + "." + std::to_string(i);
            addFoldedConvolution(writer, weights, from + ".conv1", from + ".bn1", to + ".conv1", in,
                                 out, 3);
            addFoldedConvolution(writer, weights, from + ".conv2", from + ".bn2", to + ".conv2",
                                 out, out, 3);
            if (strided || in != out)
                addFoldedConvolution(writer, weights, from + ".shortcut.0", from + ".shortcut.1",
                                     to + ".shortcut", in, out, 1);
            if (strided)
                bins = (bins - 1) / 2 + 1;
            in = out;
        }
    }
    const std::int64_t statistics = 2 * in * bins;
    writer.addTensor("seg_1.weight", {sizes.embedding, statistics},
                     weights.floats("seg_1.weight", {sizes.embedding, statistics}),
                     WeightType::float32);
    writer.addTensor("seg_1.bias", {sizes.embedding},
                     weights.floats("seg_1.bias", {sizes.embedding}), WeightType::float32);
    writer.write(bundlePath);
}

// The band-pass filters of the sinc front end from their learned low cut-offs and bandwidths
// (both kept above 50 Hz, the upper edge below the Nyquist frequency), Hamming-windowed and
// normalised to unit gain at the band's centre.
std::vector<float> sincFilters(const std::vector<float>& lowHz, const std::vector<float>& bandHz,
                               std::int64_t kernel) {
    constexpr double minimumLow = 50.0;
    constexpr double minimumBand = 50.0;
    const auto half = static_cast<std::size_t>(kernel / 2);
    std::vector<float> filters(lowHz.size() * static_cast<std::size_t>(kernel));
    for (std::size_t f = 0; f < lowHz.size(); ++f) {
        const double low = minimumLow + std::abs(static_cast<double>(lowHz[f]));
        const double high = std::clamp(low + minimumBand + std::abs(static_cast<double>(bandHz[f])),
                                       minimumLow, sampleRate / 2.0);
        const double band = high - low;
        float* filter = filters.data() + f * static_cast<std::size_t>(kernel);
        for (std::size_t j = 0; j < half; ++j) {
            const double n = 2.0 * std::numbers::pi *
                             (static_cast<double>(j) - static_cast<double>(half)) / sampleRate;
            const double position = static_cast<double>(j) *
                                    (static_cast<double>(kernel) / 2.0 - 1.0) /
                                    static_cast<double>(half - 1);
            const double window = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * position /
                                                         static_cast<double>(kernel));
            const double left = (std::sin(high * n) - std::sin(low * n)) / (n / 2.0) * window;
            filter[j] = static_cast<float>(left / (2.0 * band));
            filter[static_cast<std::size_t>(kernel) - 1 - j] = filter[j];
        }
        filter[half] = 1.0f;
    }
    return filters;
}

}  // namespace diarizer_compiler_detail

using namespace diarizer_compiler_detail;

void DiarizerCheckpointCompiler::compileSegmentation(const std::string& checkpointFolder,
                                                     const std::string& bundlePath,
                                                     const DiarizerCompileOptions& options) {
    checkBatch(options);
    const json config = readConfig(checkpointFolder);
    const json& sinc = section(config, "sincnet");
    const json& lstm = section(config, "lstm");
    const json& linearSection = section(config, "linear");
    if (sizeOf(config, "sample_rate", 1, 1000000, sampleRate) != sampleRate)
        failCheckpoint("the segmentation model must take 16 kHz audio");
    const std::int64_t filters = sizeOf(sinc, "filters", 1, 1024, 80);
    const std::int64_t kernel = sizeOf(sinc, "kernel_size", 3, 4095, 251);
    const std::int64_t stride = sizeOf(sinc, "stride", 1, 1024, 10);
    const std::int64_t channels = sizeOf(sinc, "channels", 1, 1024, 60);
    const std::int64_t convKernel = sizeOf(sinc, "conv_kernel_size", 1, 63, 5);
    const std::int64_t hidden = sizeOf(lstm, "hidden_size", 1, 2048, 128);
    const std::int64_t layers = sizeOf(lstm, "num_layers", 1, 16, 4);
    if (lstm.contains("bidirectional") && lstm.at("bidirectional") != true)
        failCheckpoint("the segmentation LSTM must be bidirectional");
    const std::int64_t linearHidden = sizeOf(linearSection, "hidden_size", 1, 4096, 128);
    const std::int64_t linearLayers = sizeOf(linearSection, "num_layers", 0, 16, 2);
    const std::int64_t classes = sizeOf(config, "num_classes", 1, 1024, 7);
    if (kernel % 2 == 0)
        failCheckpoint("the sinc kernel size must be odd");

    std::int64_t frames = windowSamples;
    frames = (frames - kernel) / stride + 1;
    frames /= 3;
    for (int i = 0; i < 2; ++i)
        frames = (frames - convKernel + 1) / 3;
    if (frames < 1)
        failCheckpoint("the window is too short for the front end");

    const WeightSource weights(checkpointFolder);
    MLModelDescription description;
    description.inputDescriptionsByName.emplace(
        "audio", batchedFeature("audio", {1, 1, windowSamples}, options.maximumBatch));
    description.outputDescriptionsByName.emplace(
        "segments", batchedFeature("segments", {1, frames, classes}, options.maximumBatch));
    ModelBundleWriter writer("Segmentation", description);
    const std::pair<const char*, std::int64_t> metadata[] = {{"window_samples", windowSamples},
                                                             {"max_batch", options.maximumBatch},
                                                             {"sinc_filters", filters},
                                                             {"sinc_kernel", kernel},
                                                             {"sinc_stride", stride},
                                                             {"conv_channels", channels},
                                                             {"conv_kernel", convKernel},
                                                             {"lstm_hidden", hidden},
                                                             {"lstm_layers", layers},
                                                             {"linear_layers", linearLayers},
                                                             {"linear_hidden", linearHidden},
                                                             {"classes", classes},
                                                             {"frames", frames}};
    for (const auto& [key, value] : metadata)
        writer.setMetadata(key, std::to_string(value));
    const auto copy = [&](const std::string& from, const std::string& to, const Shape& shape) {
        writer.addTensor(to, shape, weights.floats(from, shape), WeightType::float32);
    };
    copy("sincnet.wav_norm1d.weight", "wav_norm.weight", {1});
    copy("sincnet.wav_norm1d.bias", "wav_norm.bias", {1});
    writer.addTensor("sinc.weight", {filters, 1, kernel},
                     sincFilters(weights.floats("sincnet.conv1d.0.low_hz_", {filters, 1}),
                                 weights.floats("sincnet.conv1d.0.band_hz_", {filters, 1}), kernel),
                     WeightType::float32);
    copy("sincnet.conv1d.1.weight", "conv1.weight", {channels, filters, convKernel});
    copy("sincnet.conv1d.1.bias", "conv1.bias", {channels});
    copy("sincnet.conv1d.2.weight", "conv2.weight", {channels, channels, convKernel});
    copy("sincnet.conv1d.2.bias", "conv2.bias", {channels});
    for (int i = 0; i < 3; ++i) {
        const std::int64_t rows = i == 0 ? filters : channels;
        const std::string from = "sincnet.norm1d." + std::to_string(i);
        copy(from + ".weight", "norm" + std::to_string(i) + ".weight", {rows});
        copy(from + ".bias", "norm" + std::to_string(i) + ".bias", {rows});
    }
    std::int64_t inputSize = channels;
    for (std::int64_t l = 0; l < layers; ++l) {
        for (int d = 0; d < 2; ++d) {
            const std::string suffix = std::to_string(l) + (d == 0 ? "" : "_reverse");
            const std::string to =
                "lstm." + std::to_string(l) + (d == 0 ? ".forward" : ".backward");
            copy("lstm.weight_ih_l" + suffix, to + ".w_ih", {4 * hidden, inputSize});
            copy("lstm.weight_hh_l" + suffix, to + ".w_hh", {4 * hidden, hidden});
            auto bias = weights.floats("lstm.bias_ih_l" + suffix, {4 * hidden});
            const auto hiddenBias = weights.floats("lstm.bias_hh_l" + suffix, {4 * hidden});
            for (std::size_t i = 0; i < bias.size(); ++i)
                bias[i] += hiddenBias[i];
            writer.addTensor(to + ".bias", {4 * hidden}, bias, WeightType::float32);
        }
        inputSize = 2 * hidden;
    }
    for (std::int64_t l = 0; l < linearLayers; ++l) {
        const std::string name = "linear." + std::to_string(l);
        copy(name + ".weight", name + ".weight", {linearHidden, inputSize});
        copy(name + ".bias", name + ".bias", {linearHidden});
        inputSize = linearHidden;
    }
    copy("classifier.weight", "classifier.weight", {classes, inputSize});
    copy("classifier.bias", "classifier.bias", {classes});
    writer.write(bundlePath);
}

void DiarizerCheckpointCompiler::compileFilterBank(const std::string& embeddingCheckpoint,
                                                   const std::string& bundlePath,
                                                   const DiarizerCompileOptions& options) {
    checkBatch(options);
    const EmbeddingSizes sizes = embeddingSizes(readConfig(embeddingCheckpoint));
    const std::int64_t frames =
        static_cast<std::int64_t>(FilterBank::frameCount(static_cast<std::size_t>(windowSamples)));
    MLModelDescription description;
    description.inputDescriptionsByName.emplace(
        "audio", batchedFeature("audio", {1, 1, windowSamples}, options.maximumBatch));
    description.outputDescriptionsByName.emplace(
        "fbank_features",
        batchedFeature("fbank_features", {1, frames, sizes.bins}, options.maximumBatch));
    ModelBundleWriter writer("FBank", description);
    setFilterBankMetadata(writer, sizes.bins, options.maximumBatch);
    writer.write(bundlePath);
}

void DiarizerCheckpointCompiler::compileEmbedding(const std::string& checkpointFolder,
                                                  const std::string& bundlePath,
                                                  const DiarizerCompileOptions& options) {
    checkBatch(options);
    compileResNet(checkpointFolder, bundlePath, false, options.maximumBatch);
}

void DiarizerCheckpointCompiler::compileWaveformEmbedding(const std::string& checkpointFolder,
                                                          const std::string& bundlePath) {
    compileResNet(checkpointFolder, bundlePath, true, onlineBatch);
}

void DiarizerCheckpointCompiler::compilePldaRho(const std::string& checkpointFolder,
                                                const std::string& bundlePath,
                                                const std::string& parametersPath,
                                                const DiarizerCompileOptions& options) {
    checkBatch(options);
    const json config = readConfig(checkpointFolder);
    const std::int64_t input = sizeOf(config, "embedding_size", 1, 4096, 256);
    const std::int64_t output = sizeOf(config, "rho_size", 1, input, 128);
    const WeightSource weights(checkpointFolder);
    MLModelDescription description;
    description.inputDescriptionsByName.emplace(
        "embeddings", batchedFeature("embeddings", {1, input}, options.maximumBatch));
    description.outputDescriptionsByName.emplace(
        "rho", batchedFeature("rho", {1, output}, options.maximumBatch));
    ModelBundleWriter writer("PldaRho", description);
    writer.setMetadata("embedding_size", std::to_string(input));
    writer.setMetadata("rho_size", std::to_string(output));
    writer.setMetadata("max_batch", std::to_string(options.maximumBatch));
    writer.addTensor("mean1", {input}, weights.floats("mean1", {input}), WeightType::float32);
    writer.addTensor("mean2", {output}, weights.floats("mean2", {output}), WeightType::float32);
    const auto lda = weights.floats("lda", {input, output});
    std::vector<float> transposed(lda.size());
    for (std::int64_t i = 0; i < input; ++i)
        for (std::int64_t o = 0; o < output; ++o)
            transposed[static_cast<std::size_t>(o * input + i)] =
                lda[static_cast<std::size_t>(i * output + o)];
    writer.addTensor("lda_t", {output, input}, transposed, WeightType::float32);
    writer.addTensor("mu", {output}, weights.floats("mu", {output}), WeightType::float32);
    // Only the first d rows of the rotation reach rho.
    const auto rotation = weights.floats("tr", {output, output});
    writer.addTensor("tr", {output, output}, rotation, WeightType::float32);
    const auto psi = weights.floats("psi", {output});
    writer.write(bundlePath);

    // psi as little-endian fp32 in standard base64 under tensors → psi → data_base64.
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes(psi.size() * 4);
    std::memcpy(bytes.data(), psi.data(), bytes.size());
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t triple = (a << 16) | (b << 8) | c;
        encoded += alphabet[(triple >> 18) & 63];
        encoded += alphabet[(triple >> 12) & 63];
        encoded += i + 1 < bytes.size() ? alphabet[(triple >> 6) & 63] : '=';
        encoded += i + 2 < bytes.size() ? alphabet[triple & 63] : '=';
    }
    const json parameters = {
        {"tensors",
         {{"psi", {{"dtype", "float32"}, {"shape", {output}}, {"data_base64", encoded}}}}}};
    std::ofstream file(parametersPath);
    file << parameters.dump(2) << '\n';
    file.close();
    if (!file)
        failCheckpoint("cannot write " + parametersPath);
}

void DiarizerCheckpointCompiler::compileOnline(const std::string& segmentationCheckpoint,
                                               const std::string& embeddingCheckpoint,
                                               const std::string& outputFolder) {
    const fs::path folder(outputFolder);
    std::error_code error;
    fs::create_directories(folder, error);
    compileSegmentation(segmentationCheckpoint, (folder / onlineSegmentationName).string());
    compileWaveformEmbedding(embeddingCheckpoint, (folder / onlineEmbeddingName).string());
}

void DiarizerCheckpointCompiler::compileOffline(const std::string& segmentationCheckpoint,
                                                const std::string& embeddingCheckpoint,
                                                const std::string& pldaCheckpoint,
                                                const std::string& outputFolder,
                                                const DiarizerCompileOptions& options) {
    const fs::path folder(outputFolder);
    std::error_code error;
    fs::create_directories(folder, error);
    compileSegmentation(segmentationCheckpoint, (folder / segmentationName).string(), options);
    compileFilterBank(embeddingCheckpoint, (folder / filterBankName).string(), options);
    compileEmbedding(embeddingCheckpoint, (folder / embeddingName).string(), options);
    compilePldaRho(pldaCheckpoint, (folder / pldaRhoName).string(),
                   (folder / pldaParametersName).string(), options);
}

}  // namespace ML
