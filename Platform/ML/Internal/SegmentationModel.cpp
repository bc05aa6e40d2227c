// The speaker-segmentation stage: windows [B, 1, N] to powerset log-probabilities [B, frames,
// classes]. The waveform is normalised, filtered by the sinc band-pass filterbank (its filters
// computed from the learned cut-off frequencies when compiled), rectified, pooled and normalised,
// passed through two more 1-D convolutions, stacked bidirectional LSTM layers, linear layers and
// the class head.

#include <string>
#include <vector>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/LayerKernels.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

namespace segmentation_model_detail {

constexpr std::size_t poolWindow = 3;

struct RecurrentLayer {
    std::size_t inputSize = 0;
    FloatTensor inputWeights[2];
    FloatTensor hiddenWeights[2];
    FloatTensor bias[2];
};

struct Dense {
    std::size_t in = 0;
    std::size_t out = 0;
    FloatTensor weight;
    FloatTensor bias;
};

class SegmentationModel final : public MLModel {
  public:
    SegmentationModel(std::shared_ptr<const ModelBundle> bundle,
                      const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        const ModelBundle& b = *bundle_;
        samples_ = static_cast<std::size_t>(boundedInteger(b, "window_samples", 1000, 16000 * 600));
        maximumBatch_ = boundedInteger(b, "max_batch", 1, 256);
        const auto filters = boundedInteger(b, "sinc_filters", 1, 1024);
        const auto kernel = boundedInteger(b, "sinc_kernel", 1, 4096);
        const auto stride = boundedInteger(b, "sinc_stride", 1, 1024);
        const auto channels = boundedInteger(b, "conv_channels", 1, 1024);
        const auto convKernel = boundedInteger(b, "conv_kernel", 1, 64);
        hidden_ = static_cast<std::size_t>(boundedInteger(b, "lstm_hidden", 1, 2048));
        const auto layers = boundedInteger(b, "lstm_layers", 1, 16);
        const auto linearLayers = boundedInteger(b, "linear_layers", 0, 16);
        const auto linearSize = boundedInteger(b, "linear_hidden", 1, 4096);
        classes_ = static_cast<std::size_t>(boundedInteger(b, "classes", 1, 1024));

        waveNorm_[0] = b.tensor("wav_norm.weight", {1});
        waveNorm_[1] = b.tensor("wav_norm.bias", {1});
        convShapes_[0] = {1, static_cast<std::size_t>(filters), static_cast<std::size_t>(kernel),
                          static_cast<std::size_t>(stride), 0};
        convShapes_[1] = {static_cast<std::size_t>(filters), static_cast<std::size_t>(channels),
                          static_cast<std::size_t>(convKernel), 1, 0};
        convShapes_[2] = {static_cast<std::size_t>(channels), static_cast<std::size_t>(channels),
                          static_cast<std::size_t>(convKernel), 1, 0};
        convWeights_[0] = b.tensor("sinc.weight", {filters, 1, kernel});
        convWeights_[1] = b.tensor("conv1.weight", {channels, filters, convKernel});
        convBias_[1] = b.tensor("conv1.bias", {channels});
        convWeights_[2] = b.tensor("conv2.weight", {channels, channels, convKernel});
        convBias_[2] = b.tensor("conv2.bias", {channels});
        std::size_t length = samples_;
        for (int i = 0; i < 3; ++i) {
            const auto rows = static_cast<std::int64_t>(convShapes_[i].outChannels);
            norms_[i][0] = b.tensor("norm" + std::to_string(i) + ".weight", {rows});
            norms_[i][1] = b.tensor("norm" + std::to_string(i) + ".bias", {rows});
            length = convShapes_[i].outputLength(length) / poolWindow;
        }
        frames_ = length;
        if (frames_ == 0)
            fail("the window is too short for the filterbank and pooling");
        std::size_t inputSize = static_cast<std::size_t>(channels);
        for (std::int64_t l = 0; l < layers; ++l) {
            RecurrentLayer layer;
            layer.inputSize = inputSize;
            const auto gates = static_cast<std::int64_t>(4 * hidden_);
            for (int d = 0; d < 2; ++d) {
                const std::string prefix =
                    "lstm." + std::to_string(l) + (d == 0 ? ".forward" : ".backward");
                layer.inputWeights[d] =
                    b.tensor(prefix + ".w_ih", {gates, static_cast<std::int64_t>(inputSize)});
                layer.hiddenWeights[d] =
                    b.tensor(prefix + ".w_hh", {gates, static_cast<std::int64_t>(hidden_)});
                layer.bias[d] = b.tensor(prefix + ".bias", {gates});
            }
            recurrent_.push_back(std::move(layer));
            inputSize = 2 * hidden_;
        }
        for (std::int64_t l = 0; l < linearLayers; ++l) {
            const std::string prefix = "linear." + std::to_string(l);
            dense_.push_back(
                {inputSize, static_cast<std::size_t>(linearSize),
                 b.tensor(prefix + ".weight", {linearSize, static_cast<std::int64_t>(inputSize)}),
                 b.tensor(prefix + ".bias", {linearSize})});
            inputSize = static_cast<std::size_t>(linearSize);
        }
        classifier_ = {inputSize, classes_,
                       b.tensor("classifier.weight", {static_cast<std::int64_t>(classes_),
                                                      static_cast<std::int64_t>(inputSize)}),
                       b.tensor("classifier.bias", {static_cast<std::int64_t>(classes_)})};
        threads_ = resolvedThreads(configuration.threads);
        prepareThreads(threads_);
        requireDescribedShape(b, true, "audio", {1, 1, static_cast<std::int64_t>(samples_)});
        requireDescribedShape(
            b, false, "segments",
            {1, static_cast<std::int64_t>(frames_), static_cast<std::int64_t>(classes_)});
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto audio =
            requireBatch(input, "audio", static_cast<std::int64_t>(samples_), maximumBatch_);
        MLMultiArray segments(
            {static_cast<std::int64_t>(audio.batch), static_cast<std::int64_t>(frames_),
             static_cast<std::int64_t>(classes_)},
            MLMultiArrayDataType::float32);
        float* out = segments.data<float>();
        // Rows of a batch are independent: spread them over the threads when there are several,
        // otherwise spread the layers' work within the one row.
        const bool acrossRows = audio.batch > 1 && threads_ > 1;
        parallelFor(
            audio.batch, acrossRows ? threads_ : 1, [&](std::size_t first, std::size_t last) {
                for (std::size_t b = first; b < last; ++b) {
                    // Each row's buffer is consumed by its pass.
                    std::vector<float> samples(samples_);
                    readFloats(*audio.array, b * samples_, samples.data(), samples_);
                    segment(samples, out + b * frames_ * classes_, acrossRows ? 1 : threads_);
                }
            });
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("segments", MLFeatureValue::fromMultiArray(std::move(segments)));
        return output;
    }

  private:
    [[noreturn]] void fail(const std::string& fault) const {
        throw MLModelError(MLModelError::Reason::invalidBundle,
                           "Invalid model bundle at " + bundle_->path() + ": " + fault);
    }

    void segment(std::vector<float>& samples, float* scores, int threads) const {
        instanceNorm(samples.data(), 1, samples_, waveNorm_[0].data, waveNorm_[1].data);
        std::vector<float> current = std::move(samples);
        std::size_t length = samples_;
        std::vector<float> convolved;
        for (int i = 0; i < 3; ++i) {
            const Conv1dShape& shape = convShapes_[i];
            const std::size_t outLength = shape.outputLength(length);
            convolved.resize(shape.outChannels * outLength);
            conv1d(current.data(), length, shape, convWeights_[i].data,
                   i == 0 ? nullptr : convBias_[i].data, convolved.data(), threads);
            if (i == 0)
                absolute(convolved.data(), convolved.size());
            length = outLength / poolWindow;
            current.resize(shape.outChannels * length);
            maxPoolRows(convolved.data(), shape.outChannels, outLength, poolWindow, current.data());
            instanceNorm(current.data(), shape.outChannels, length, norms_[i][0].data,
                         norms_[i][1].data);
            leakyRelu(current.data(), current.size());
        }
        // To time-major rows for the recurrent layers.
        const std::size_t channels = convShapes_[2].outChannels;
        std::vector<float> sequence(frames_ * channels);
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t t = 0; t < frames_; ++t)
                sequence[t * channels + c] = current[c * frames_ + t];
        std::vector<float> next;
        for (const auto& layer : recurrent_) {
            next.assign(frames_ * 2 * hidden_, 0.0f);
            // The two directions are independent: each takes a thread when there are two.
            parallelFor(2, threads, [&](std::size_t first, std::size_t last) {
                for (std::size_t d = first; d < last; ++d)
                    lstmDirection(sequence.data(), frames_, layer.inputSize,
                                  layer.inputWeights[d].data, layer.hiddenWeights[d].data,
                                  layer.bias[d].data, hidden_, d == 1, next.data(), 2 * hidden_,
                                  d * hidden_);
            });
            std::swap(sequence, next);
        }
        for (const auto& dense : dense_) {
            next.resize(frames_ * dense.out);
            linear(sequence.data(), frames_, dense.in, dense.weight.data, dense.bias.data,
                   dense.out, next.data(), false, threads);
            leakyRelu(next.data(), next.size());
            std::swap(sequence, next);
        }
        linear(sequence.data(), frames_, classifier_.in, classifier_.weight.data,
               classifier_.bias.data, classes_, scores, false, threads);
        logSoftmaxRows(scores, frames_, classes_);
    }

    std::shared_ptr<const ModelBundle> bundle_;
    std::size_t samples_ = 0;
    std::int64_t maximumBatch_ = 1;
    std::size_t hidden_ = 0;
    std::size_t classes_ = 0;
    std::size_t frames_ = 0;
    FloatTensor waveNorm_[2];
    Conv1dShape convShapes_[3];
    FloatTensor convWeights_[3];
    FloatTensor convBias_[3];
    FloatTensor norms_[3][2];
    std::vector<RecurrentLayer> recurrent_;
    std::vector<Dense> dense_;
    Dense classifier_;
    int threads_ = 1;
};

}  // namespace segmentation_model_detail

std::shared_ptr<MLModel> loadSegmentation(std::shared_ptr<const ModelBundle> bundle,
                                          const MLModelConfiguration& configuration) {
    return std::make_shared<segmentation_model_detail::SegmentationModel>(std::move(bundle),
                                                                          configuration);
}

}  // namespace ML::Internal
