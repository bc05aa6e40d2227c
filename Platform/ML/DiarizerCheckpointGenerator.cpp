#include "Platform/ML/DiarizerCheckpointGenerator.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/ML/Internal/RandomTensors.h"
#include "Platform/ML/Internal/Safetensors.h"
#include "Platform/ML/MLModel.h"

namespace ML {

namespace diarizer_generator_detail {

namespace fs = std::filesystem;
using nlohmann::json;
using Shape = std::vector<std::int64_t>;

class Tensors : public Internal::RandomTensors {
  public:
    using RandomTensors::RandomTensors;

    // A convolution or linear weight that keeps activations at about unit size.
    void addWeight(const std::string& name, const Shape& shape, std::int64_t fanIn) {
        add(name, shape, std::sqrt(2.0f / static_cast<float>(fanIn)));
    }
    void addBatchNorm(const std::string& name, std::int64_t channels) {
        add(name + ".weight", {channels}, 0.1f, 1.0f);
        add(name + ".bias", {channels}, 0.1f);
        add(name + ".running_mean", {channels}, 0.1f);
        add(name + ".running_var", {channels}, 0.1f, 1.0f);
    }
    void write(const fs::path& folder, const json& config) const {
        std::error_code error;
        fs::create_directories(folder, error);
        std::ofstream file(folder / "config.json");
        file << config.dump(2) << '\n';
        file.close();
        if (!file)
            throw MLModelError(MLModelError::Reason::invalidCheckpoint,
                               "Cannot write " + (folder / "config.json").string());
        Internal::writeSafetensors((folder / "model.safetensors").string(), tensors(), false);
    }
};

}  // namespace diarizer_generator_detail

using namespace diarizer_generator_detail;

SegmentationCheckpointDimensions SegmentationCheckpointDimensions::tiny() {
    return {8, 6, 8, 2, 8, 2, 7};
}

EmbeddingCheckpointDimensions EmbeddingCheckpointDimensions::tiny() {
    return {80, 4, {1, 1, 1, 1}, 256};
}

void DiarizerCheckpointGenerator::generateSegmentation(const std::string& folder,
                                                       const SegmentationCheckpointDimensions& d,
                                                       std::uint64_t seed) {
    constexpr std::int64_t kernel = 251;
    constexpr std::int64_t convKernel = 5;
    Tensors tensors(seed);
    tensors.add("sincnet.wav_norm1d.weight", {1}, 0.1f, 1.0f);
    tensors.add("sincnet.wav_norm1d.bias", {1}, 0.1f);
    // Cut-offs spread over the band on a mel-like scale, with bandwidths growing with them.
    std::vector<float> low(static_cast<std::size_t>(d.sincFilters));
    std::vector<float> band(low.size());
    for (std::size_t f = 0; f < low.size(); ++f) {
        const double position = (static_cast<double>(f) + 0.5) / static_cast<double>(low.size());
        const double mel = 2595.0 * std::log10(1.0 + 30.0 / 700.0) +
                           position * (2595.0 * std::log10(1.0 + 7000.0 / 700.0) -
                                       2595.0 * std::log10(1.0 + 30.0 / 700.0));
        const double hertz = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
        low[f] = static_cast<float>(hertz * (1.0 + 0.05 * tensors.next()));
        band[f] = static_cast<float>(50.0 + 0.2 * hertz * (1.0 + 0.1 * tensors.next()));
    }
    tensors.addValues("sincnet.conv1d.0.low_hz_", {d.sincFilters, 1}, low);
    tensors.addValues("sincnet.conv1d.0.band_hz_", {d.sincFilters, 1}, band);
    tensors.addWeight("sincnet.conv1d.1.weight", {d.convChannels, d.sincFilters, convKernel},
                      d.sincFilters * convKernel);
    tensors.add("sincnet.conv1d.1.bias", {d.convChannels}, 0.05f);
    tensors.addWeight("sincnet.conv1d.2.weight", {d.convChannels, d.convChannels, convKernel},
                      d.convChannels * convKernel);
    tensors.add("sincnet.conv1d.2.bias", {d.convChannels}, 0.05f);
    for (int i = 0; i < 3; ++i) {
        const std::int64_t rows = i == 0 ? d.sincFilters : d.convChannels;
        tensors.add("sincnet.norm1d." + std::to_string(i) + ".weight", {rows}, 0.1f, 1.0f);
        tensors.add("sincnet.norm1d." + std::to_string(i) + ".bias", {rows}, 0.1f);
    }
    std::int64_t input = d.convChannels;
    const float recurrentSpread = 1.0f / std::sqrt(static_cast<float>(d.lstmHidden));
    for (std::int64_t l = 0; l < d.lstmLayers; ++l) {
        for (const std::string suffix : {"", "_reverse"}) {
            const std::string tail = std::to_string(l) + suffix;
            tensors.add("lstm.weight_ih_l" + tail, {4 * d.lstmHidden, input}, recurrentSpread);
            tensors.add("lstm.weight_hh_l" + tail, {4 * d.lstmHidden, d.lstmHidden},
                        recurrentSpread);
            tensors.add("lstm.bias_ih_l" + tail, {4 * d.lstmHidden}, recurrentSpread);
            tensors.add("lstm.bias_hh_l" + tail, {4 * d.lstmHidden}, recurrentSpread);
        }
        input = 2 * d.lstmHidden;
    }
    for (std::int64_t l = 0; l < d.linearLayers; ++l) {
        const std::string name = "linear." + std::to_string(l);
        tensors.addWeight(name + ".weight", {d.linearHidden, input}, input);
        tensors.add(name + ".bias", {d.linearHidden}, 0.05f);
        input = d.linearHidden;
    }
    tensors.addWeight("classifier.weight", {d.classes, input}, input);
    tensors.add("classifier.bias", {d.classes}, 0.05f);
    const json config = {
        {"architecture", "PyanNet"},
        {"sample_rate", 16000},
        {"num_channels", 1},
        {"duration", 10.0},
        {"sincnet",
         {{"filters", d.sincFilters},
          {"kernel_size", kernel},
          {"stride", 10},
          {"channels", d.convChannels},
          {"conv_kernel_size", convKernel}}},
        {"lstm",
         {{"hidden_size", d.lstmHidden}, {"num_layers", d.lstmLayers}, {"bidirectional", true}}},
        {"linear", {{"hidden_size", d.linearHidden}, {"num_layers", d.linearLayers}}},
        {"num_classes", d.classes}};
    tensors.write(folder, config);
}

void DiarizerCheckpointGenerator::generateEmbedding(const std::string& folder,
                                                    const EmbeddingCheckpointDimensions& d,
                                                    std::uint64_t seed) {
    Tensors tensors(seed);
    const std::int64_t m = d.channels;
    tensors.addWeight("front.conv1.weight", {m, 1, 3, 3}, 9);
    tensors.addBatchNorm("front.bn1", m);
    std::int64_t in = m;
    std::int64_t bins = d.melBins;
    for (int layer = 1; layer <= 4; ++layer) {
        const std::int64_t out = m << (layer - 1);
        for (std::int64_t i = 0; i < d.blocks[static_cast<std::size_t>(layer - 1)]; ++i) {
            const std::string name =
                "front.layer" + std::to_string(layer) + "." + std::to_string(i);
            const bool strided = layer > 1 && i == 0;
            tensors.addWeight(name + ".conv1.weight", {out, in, 3, 3}, in * 9);
            tensors.addBatchNorm(name + ".bn1", out);
            // The residual branch starts small, as trained networks' do, so deep stacks stay
            // in range.
            tensors.add(name + ".conv2.weight", {out, out, 3, 3},
                        0.3f * std::sqrt(2.0f / static_cast<float>(out * 9)));
            tensors.addBatchNorm(name + ".bn2", out);
            if (strided || in != out) {
                tensors.addWeight(name + ".shortcut.0.weight", {out, in, 1, 1}, in);
                tensors.addBatchNorm(name + ".shortcut.1", out);
            }
            if (strided)
                bins = (bins - 1) / 2 + 1;
            in = out;
        }
    }
    const std::int64_t statistics = 2 * in * bins;
    tensors.addWeight("seg_1.weight", {d.embeddingSize, statistics}, statistics);
    tensors.add("seg_1.bias", {d.embeddingSize}, 0.05f);
    const json config = {{"feat_dim", d.melBins},
                         {"embed_dim", d.embeddingSize},
                         {"m_channels", d.channels},
                         {"num_blocks", d.blocks},
                         {"sample_rate", 16000}};
    tensors.write(folder, config);
}

void DiarizerCheckpointGenerator::generatePlda(const std::string& folder, std::uint64_t seed) {
    constexpr std::int64_t input = 256;
    constexpr std::int64_t output = 128;
    Tensors tensors(seed);
    tensors.add("mean1", {input}, 0.5f);
    tensors.add("mean2", {output}, 0.1f);
    tensors.add("lda", {input, output}, 1.0f / std::sqrt(static_cast<float>(input)));
    tensors.add("mu", {output}, 0.1f);
    tensors.add("tr", {output, output}, 1.0f / std::sqrt(static_cast<float>(output)));
    tensors.add("psi", {output}, 0.5f, 2.0f);
    tensors.write(folder, {{"embedding_size", input}, {"rho_size", output}});
}

}  // namespace ML
