// The speaker-embedding stages: a ResNet of 3×3 convolutions with residual blocks over the log mel
// features (batch norm folded into the convolutions when compiled), statistics pooling weighted by
// the frame weights mapped onto the network's last frames, and a linear layer. "Embedding" takes
// the features ([B, frames, bins] + weights [B, W]); "WaveformEmbedding" computes them itself from
// the waveform ([B, N] + mask [B, W]).

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/Internal/FilterBank.h"
#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/LayerKernels.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

namespace speaker_embedding_detail {

struct Convolution {
    Conv2dShape shape;
    FloatTensor weight;
    FloatTensor bias;
};

struct Block {
    Convolution first;
    Convolution second;
    std::optional<Convolution> shortcut;
};

class SpeakerEmbeddingModel final : public MLModel {
  public:
    SpeakerEmbeddingModel(std::shared_ptr<const ModelBundle> bundle,
                          const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        const ModelBundle& b = *bundle_;
        waveformInput_ = b.kind() == "WaveformEmbedding";
        bins_ = static_cast<std::size_t>(boundedInteger(b, "mel_bins", 8, 512));
        weightFrames_ = static_cast<std::size_t>(boundedInteger(b, "weight_frames", 1, 100000));
        maximumBatch_ = boundedInteger(b, "max_batch", 1, 256);
        const auto channels = boundedInteger(b, "channels", 1, 256);
        embeddingSize_ = static_cast<std::size_t>(boundedInteger(b, "embedding_size", 1, 4096));
        if (waveformInput_) {
            samples_ = static_cast<std::size_t>(
                boundedInteger(b, "window_samples", FilterBank::frameLength, 16000 * 600));
            frames_ = FilterBank::frameCount(samples_);
            filterBank_.emplace(
                b.tensor("mel_filters", {static_cast<std::int64_t>(bins_),
                                         static_cast<std::int64_t>(FilterBank::binCount)}),
                bins_);
        } else {
            frames_ = static_cast<std::size_t>(boundedInteger(b, "frames", 1, 100000));
        }
        stem_ = convolution("conv1", 1, channels, 1);
        std::int64_t inChannels = channels;
        for (int layer = 1; layer <= 4; ++layer) {
            const std::string prefix = "layer" + std::to_string(layer);
            const auto blocks = boundedInteger(b, prefix + "_blocks", 1, 64);
            const std::int64_t outChannels = channels << (layer - 1);
            for (std::int64_t i = 0; i < blocks; ++i) {
                const std::size_t stride = layer > 1 && i == 0 ? 2 : 1;
                const std::string name = prefix + "." + std::to_string(i);
                Block block{convolution(name + ".conv1", inChannels, outChannels, stride),
                            convolution(name + ".conv2", outChannels, outChannels, 1),
                            std::nullopt};
                if (stride != 1 || inChannels != outChannels)
                    block.shortcut =
                        convolution(name + ".shortcut", inChannels, outChannels, stride, 1);
                blocks_.push_back(std::move(block));
                inChannels = outChannels;
            }
        }
        outChannels_ = static_cast<std::size_t>(inChannels);
        std::size_t height = bins_;
        std::size_t width = frames_;
        for (const auto& block : blocks_) {
            height = block.first.shape.outputSize(height);
            width = block.first.shape.outputSize(width);
        }
        if (height == 0 || width == 0)
            throw MLModelError(MLModelError::Reason::invalidBundle,
                               "Invalid model bundle at " + b.path() +
                                   ": the feature map is too small for the network");
        pooledBins_ = height;
        pooledFrames_ = width;
        statistics_ = 2 * outChannels_ * pooledBins_;
        projection_ = b.tensor("seg_1.weight", {static_cast<std::int64_t>(embeddingSize_),
                                                static_cast<std::int64_t>(statistics_)});
        projectionBias_ = b.tensor("seg_1.bias", {static_cast<std::int64_t>(embeddingSize_)});
        const auto rows = waveformInput_ ? maximumBatch_ : 1;
        if (waveformInput_) {
            requireDescribedShape(b, true, "waveform", {rows, static_cast<std::int64_t>(samples_)});
            requireDescribedShape(b, true, "mask",
                                  {rows, static_cast<std::int64_t>(weightFrames_)});
        } else {
            requireDescribedShape(
                b, true, "fbank_features",
                {1, static_cast<std::int64_t>(frames_), static_cast<std::int64_t>(bins_)});
            requireDescribedShape(b, true, "weights",
                                  {1, static_cast<std::int64_t>(weightFrames_)});
        }
        requireDescribedShape(b, false, "embedding",
                              {rows, static_cast<std::int64_t>(embeddingSize_)});
        threads_ = resolvedThreads(configuration.threads);
        prepareThreads(threads_);
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const std::string featureName = waveformInput_ ? "waveform" : "fbank_features";
        const std::string weightName = waveformInput_ ? "mask" : "weights";
        const std::size_t rowCount = waveformInput_ ? samples_ : frames_ * bins_;
        const auto features =
            requireBatch(input, featureName, static_cast<std::int64_t>(rowCount), maximumBatch_);
        const auto weights = requireBatch(input, weightName,
                                          static_cast<std::int64_t>(weightFrames_), maximumBatch_);
        if (weights.batch != features.batch)
            throwInvalidInput("Model inputs \"" + featureName + "\" and \"" + weightName +
                              "\" differ in batch size");

        MLMultiArray embeddings(
            {static_cast<std::int64_t>(features.batch), static_cast<std::int64_t>(embeddingSize_)},
            MLMultiArrayDataType::float32);
        std::vector<float> row(rowCount);
        std::vector<float> frameWeights(weightFrames_);
        for (std::size_t b = 0; b < features.batch; ++b) {
            readFloats(*weights.array, b * weightFrames_, frameWeights.data(), weightFrames_);
            float* embedding = embeddings.data<float>() + b * embeddingSize_;
            // With no weight on any frame the pooled statistics are exactly zero, so the
            // embedding is the projection's bias: the unused rows of a batch cost nothing.
            const bool weighted = std::any_of(frameWeights.begin(), frameWeights.end(),
                                              [](float w) { return w != 0.0f; });
            if (!weighted) {
                std::copy_n(projectionBias_.data, embeddingSize_, embedding);
                continue;
            }
            readFloats(*features.array, b * rowCount, row.data(), rowCount);
            embed(row, frameWeights, embedding);
        }
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("embedding", MLFeatureValue::fromMultiArray(std::move(embeddings)));
        return output;
    }

  private:
    Convolution convolution(const std::string& name, std::int64_t in, std::int64_t out,
                            std::size_t stride, std::int64_t kernel = 3) const {
        Convolution convolution;
        convolution.shape = {static_cast<std::size_t>(in), static_cast<std::size_t>(out),
                             static_cast<std::size_t>(kernel), stride,
                             static_cast<std::size_t>(kernel / 2)};
        convolution.weight = bundle_->tensor(name + ".weight", {out, in, kernel, kernel});
        convolution.bias = bundle_->tensor(name + ".bias", {out});
        return convolution;
    }

    // The network's last feature map [channels × bins × frames] for one input row. The online
    // extractor asks once per speaker of a chunk with the same waveform and another mask, so the
    // map of the last row is kept and reused while the row is the same, value for value.
    std::shared_ptr<const std::vector<float>> featureMap(const std::vector<float>& input) const {
        {
            std::lock_guard lock(cacheLock_);
            if (cachedMap_ && cachedInput_ == input)
                return cachedMap_;
        }
        auto map = std::make_shared<const std::vector<float>>(trunk(input));
        std::lock_guard lock(cacheLock_);
        cachedInput_ = input;
        cachedMap_ = map;
        return map;
    }

    void embed(const std::vector<float>& input, const std::vector<float>& frameWeights,
               float* embedding) const {
        const auto map = featureMap(input);
        // The weights follow the segmentation's frames; each pooled frame takes the nearest one.
        std::vector<float> pooledWeights(pooledFrames_);
        const double step = static_cast<double>(weightFrames_) / static_cast<double>(pooledFrames_);
        for (std::size_t f = 0; f < pooledFrames_; ++f) {
            const auto source = static_cast<std::size_t>(std::floor(static_cast<double>(f) * step));
            pooledWeights[f] = frameWeights[std::min(source, weightFrames_ - 1)];
        }
        std::vector<float> statistics(statistics_);
        weightedStatistics(map->data(), outChannels_ * pooledBins_, pooledFrames_,
                           pooledWeights.data(), statistics.data());
        linear(statistics.data(), 1, statistics_, projection_.data, projectionBias_.data,
               embeddingSize_, embedding);
    }

    std::vector<float> trunk(const std::vector<float>& input) const {
        // The network sees the features as one channel of [bins × frames].
        std::vector<float> features(frames_ * bins_);
        if (waveformInput_) {
            std::vector<float> frameMajor(frames_ * bins_);
            filterBank_->compute(input.data(), samples_, frameMajor.data(), threads_);
            transpose(frameMajor.data(), features.data());
        } else {
            transpose(input.data(), features.data());
        }
        std::size_t height = bins_;
        std::size_t width = frames_;
        std::vector<float> current(stem_.shape.outChannels * height * width);
        conv2d(features.data(), height, width, stem_.shape, stem_.weight.data, stem_.bias.data,
               nullptr, true, current.data(), threads_);
        std::vector<float> middle;
        std::vector<float> shortcut;
        std::vector<float> next;
        for (const auto& block : blocks_) {
            const std::size_t outHeight = block.first.shape.outputSize(height);
            const std::size_t outWidth = block.first.shape.outputSize(width);
            const std::size_t outCount = block.first.shape.outChannels * outHeight * outWidth;
            middle.resize(outCount);
            conv2d(current.data(), height, width, block.first.shape, block.first.weight.data,
                   block.first.bias.data, nullptr, true, middle.data(), threads_);
            const float* residual = current.data();
            if (block.shortcut) {
                shortcut.resize(outCount);
                conv2d(current.data(), height, width, block.shortcut->shape,
                       block.shortcut->weight.data, block.shortcut->bias.data, nullptr, false,
                       shortcut.data(), threads_);
                residual = shortcut.data();
            }
            next.resize(outCount);
            conv2d(middle.data(), outHeight, outWidth, block.second.shape, block.second.weight.data,
                   block.second.bias.data, residual, true, next.data(), threads_);
            std::swap(current, next);
            height = outHeight;
            width = outWidth;
        }
        return current;
    }

    void transpose(const float* frameMajor, float* binMajor) const {
        for (std::size_t f = 0; f < frames_; ++f)
            for (std::size_t b = 0; b < bins_; ++b)
                binMajor[b * frames_ + f] = frameMajor[f * bins_ + b];
    }

    std::shared_ptr<const ModelBundle> bundle_;
    bool waveformInput_ = false;
    std::size_t bins_ = 0;
    std::size_t frames_ = 0;
    std::size_t samples_ = 0;
    std::size_t weightFrames_ = 0;
    std::int64_t maximumBatch_ = 1;
    std::size_t embeddingSize_ = 0;
    std::size_t outChannels_ = 0;
    std::size_t pooledBins_ = 0;
    std::size_t pooledFrames_ = 0;
    std::size_t statistics_ = 0;
    std::optional<FilterBank> filterBank_;
    Convolution stem_;
    std::vector<Block> blocks_;
    FloatTensor projection_;
    FloatTensor projectionBias_;
    int threads_ = 1;
    mutable std::mutex cacheLock_;
    mutable std::vector<float> cachedInput_;
    mutable std::shared_ptr<const std::vector<float>> cachedMap_;
};

}  // namespace speaker_embedding_detail

std::shared_ptr<MLModel> loadSpeakerEmbedding(std::shared_ptr<const ModelBundle> bundle,
                                              const MLModelConfiguration& configuration) {
    return std::make_shared<speaker_embedding_detail::SpeakerEmbeddingModel>(std::move(bundle),
                                                                             configuration);
}

}  // namespace ML::Internal
