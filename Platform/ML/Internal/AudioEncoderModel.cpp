// The audio encoder: two GELU convolutions (the second halving the frame rate), the positional
// table, pre-norm transformer blocks and a final layer norm, on time-major fp32 activations.

#include <vector>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/StageModels.h"
#include "Platform/ML/Internal/WorkspacePool.h"

namespace ML::Internal {

namespace {

// Query rows per block of attention where each product packs its head's keys and values afresh:
// enough that repacking them for every block costs little beside the block's products, few enough
// that the block's scores (3 MB at 1500 positions) stay in the processor's cache between the two
// products and the softmax, and that heads × blocks leave the pool parts to share.
constexpr std::size_t attentionRows = 512;
// Where the keys and values are packed once per head, blocks small enough that a block's scores
// (384 KB at 1500 positions) and the head's packed keys or values together stay in a core's L2
// cache: the products and the softmax then never wait on the shared cache, which is what a
// second thread would otherwise contend for.
constexpr std::size_t packedAttentionRows = 64;

struct Workspace {
    std::vector<float> mel, columns, hidden, x, normed, qkv, inner, row;
    // Each head's keys (transposed) and values, as the attention products multiply by them.
    std::vector<ProductOperand> keys, values;
};

// Each thread's scores of one attention block, kept for the thread's life: pool threads live as
// long as the process, and a block's buffer is a few megabytes.
std::vector<float>& blockScores(std::size_t count) {
    thread_local std::vector<float> scores;
    if (scores.size() < count)
        scores.resize(count);
    return scores;
}

struct EncoderLayer {
    FloatTensor attnLnWeight, attnLnBias, qkvWeight, qkvBias, outWeight, outBias;
    FloatTensor mlpLnWeight, mlpLnBias, fc1Weight, fc1Bias, fc2Weight, fc2Bias;
};

class AudioEncoderModel final : public MLModel {
  public:
    AudioEncoderModel(std::shared_ptr<const ModelBundle> bundle,
                      const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        const ModelBundle& b = *bundle_;
        melCount_ = boundedInteger(b, "mel_count", 1, 512);
        frames_ = boundedInteger(b, "frame_count", 2, 100000);
        width_ = boundedInteger(b, "embed_size", 1, 8192);
        heads_ = boundedInteger(b, "encoder_heads", 1, width_);
        ffn_ = boundedInteger(b, "encoder_ffn_dim", 1, 65536);
        const auto layers = boundedInteger(b, "encoder_layers", 1, 256);
        positions_ = frames_ / 2;
        if (width_ % heads_ != 0)
            throw MLModelError(MLModelError::Reason::invalidBundle,
                               "Invalid model bundle at " + b.path() +
                                   ": embed_size is not a multiple of encoder_heads");
        if (boundedInteger(b, "encoder_sequence_length", 1, 100000) != positions_)
            throw MLModelError(MLModelError::Reason::invalidBundle,
                               "Invalid model bundle at " + b.path() +
                                   ": encoder_sequence_length must be half of frame_count");
        const std::int64_t d = width_;
        conv1Weight_ = b.tensor("conv1.weight", {d, melCount_ * 3});
        conv1Bias_ = b.tensor("conv1.bias", {d});
        conv2Weight_ = b.tensor("conv2.weight", {d, d * 3});
        conv2Bias_ = b.tensor("conv2.bias", {d});
        positional_ = b.tensor("positional_embedding", {positions_, d});
        for (std::int64_t l = 0; l < layers; ++l) {
            const std::string p = "layers." + std::to_string(l) + ".";
            layers_.push_back(EncoderLayer{
                b.tensor(p + "attn_ln.weight", {d}), b.tensor(p + "attn_ln.bias", {d}),
                b.tensor(p + "attn.qkv.weight", {3 * d, d}), b.tensor(p + "attn.qkv.bias", {3 * d}),
                b.tensor(p + "attn.out.weight", {d, d}), b.tensor(p + "attn.out.bias", {d}),
                b.tensor(p + "mlp_ln.weight", {d}), b.tensor(p + "mlp_ln.bias", {d}),
                b.tensor(p + "mlp.fc1.weight", {ffn_, d}), b.tensor(p + "mlp.fc1.bias", {ffn_}),
                b.tensor(p + "mlp.fc2.weight", {d, ffn_}), b.tensor(p + "mlp.fc2.bias", {d})});
        }
        lnPostWeight_ = b.tensor("ln_post.weight", {d});
        lnPostBias_ = b.tensor("ln_post.bias", {d});
        threads_ = resolvedThreads(configuration.threads);
        prepareThreads(threads_);
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto features = requireArray(input, "melspectrogram_features", melCount_ * frames_);
        const auto d = static_cast<std::size_t>(width_);
        const auto frames = static_cast<std::size_t>(frames_);
        const auto positions = static_cast<std::size_t>(positions_);
        const auto mels = static_cast<std::size_t>(melCount_);

        const auto workspace = workspaces_.borrow();
        auto& mel = workspace->mel;
        mel.resize(mels * frames);
        readFloats(*features, 0, mel.data(), mel.size());

        // Both convolutions as one product each over unfolded (time, channel × tap) rows.
        auto& columns = workspace->columns;
        // Every element of the unfolded rows is written below, padding included, so the buffers
        // are only sized, never cleared.
        columns.resize(frames * mels * 3);
        parallelFor(frames, threads_, [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = 0; c < mels; ++c) {
                const float* channel = mel.data() + c * frames;
                for (std::size_t t = begin; t < end; ++t) {
                    float* row = columns.data() + t * mels * 3 + c * 3;
                    row[0] = t > 0 ? channel[t - 1] : 0.0f;
                    row[1] = channel[t];
                    row[2] = t + 1 < frames ? channel[t + 1] : 0.0f;
                }
            }
        });
        auto& hidden = workspace->hidden;
        hidden.resize(frames * d);
        linear(columns.data(), frames, mels * 3, conv1Weight_.data, conv1Bias_.data, d,
               hidden.data(), false, threads_);
        gelu(hidden.data(), hidden.size(), threads_);

        // Stride 2 over frames: tap k of position t reads frame 2t + k - 1, which is outside the
        // frames only for the first tap of position 0.
        columns.resize(positions * d * 3);
        parallelFor(positions, threads_, [&](std::size_t begin, std::size_t end) {
            for (std::size_t t = begin; t < end; ++t) {
                float* row = columns.data() + t * d * 3;
                for (std::size_t k = 0; k < 3; ++k) {
                    const auto source = static_cast<std::int64_t>(2 * t + k) - 1;
                    if (source < 0 || source >= static_cast<std::int64_t>(frames)) {
                        for (std::size_t c = 0; c < d; ++c)
                            row[c * 3 + k] = 0.0f;
                        continue;
                    }
                    const float* from = hidden.data() + static_cast<std::size_t>(source) * d;
                    for (std::size_t c = 0; c < d; ++c)
                        row[c * 3 + k] = from[c];
                }
            }
        });
        auto& x = workspace->x;
        x.resize(positions * d);
        linear(columns.data(), positions, d * 3, conv2Weight_.data, conv2Bias_.data, d, x.data(),
               false, threads_);
        gelu(x.data(), x.size(), threads_);
        add(x.data(), positional_.data, x.size(), threads_);

        for (const auto& layer : layers_)
            runLayer(layer, *workspace);
        layerNorm(x.data(), positions, d, lnPostWeight_.data, lnPostBias_.data, x.data(), threads_);

        // The output is channel-major, [1, d, 1, positions].
        MLMultiArray embeds({1, width_, 1, positions_}, MLMultiArrayDataType::float16);
        auto& row = workspace->row;
        row.resize(positions);
        Float16* target = embeds.data<Float16>();
        for (std::size_t c = 0; c < d; ++c) {
            for (std::size_t t = 0; t < positions; ++t)
                row[t] = x[t * d + c];
            floatToHalf(row.data(), target + c * positions, positions);
        }
        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("encoder_output_embeds", MLFeatureValue::fromMultiArray(std::move(embeds)));
        return output;
    }

  private:
    void runLayer(const EncoderLayer& layer, Workspace& workspace) const {
        const auto d = static_cast<std::size_t>(width_);
        const auto n = static_cast<std::size_t>(positions_);
        const auto heads = static_cast<std::size_t>(heads_);
        const std::size_t headWidth = d / heads;
        auto& x = workspace.x;
        auto& normed = workspace.normed;
        normed.resize(n * d);
        layerNorm(x.data(), n, d, layer.attnLnWeight.data, layer.attnLnBias.data, normed.data(),
                  threads_);
        auto& qkv = workspace.qkv;
        qkv.resize(n * 3 * d);
        linear(normed.data(), n, d, layer.qkvWeight.data, layer.qkvBias.data, 3 * d, qkv.data(),
               false, threads_);

        // Attention by (head, block of query rows): each head's keys and values are laid out for
        // the products once, then each part's products and softmax run on one thread, on scores
        // that stay in its cache.
        auto& keys = workspace.keys;
        auto& values = workspace.values;
        keys.resize(heads);
        values.resize(heads);
        WorkerPool::shared().run(heads, threads_, [&](std::size_t h) {
            keys[h].prepare(n, headWidth, qkv.data() + d + h * headWidth, 3 * d, true);
            values[h].prepare(headWidth, n, qkv.data() + 2 * d + h * headWidth, 3 * d, false);
        });
        std::vector<float>& attended = normed;
        const std::size_t blockRows = keys.front().packed() ? packedAttentionRows : attentionRows;
        const std::size_t blocks = (n + blockRows - 1) / blockRows;
        WorkerPool::shared().run(heads * blocks, threads_, [&](std::size_t part) {
            const std::size_t h = part / blocks;
            const std::size_t first = (part % blocks) * blockRows;
            const std::size_t rows = std::min(blockRows, n - first);
            std::vector<float>& scores = blockScores(blockRows * n);
            product(rows, qkv.data() + first * 3 * d + h * headWidth, 3 * d, keys[h], scores.data(),
                    n);
            softmaxRows(scores.data(), rows, n, n);
            product(rows, scores.data(), n, values[h], attended.data() + first * d + h * headWidth,
                    d);
        });
        linear(attended.data(), n, d, layer.outWeight.data, layer.outBias.data, d, x.data(), true,
               threads_);

        layerNorm(x.data(), n, d, layer.mlpLnWeight.data, layer.mlpLnBias.data, normed.data(),
                  threads_);
        auto& inner = workspace.inner;
        inner.resize(n * static_cast<std::size_t>(ffn_));
        linear(normed.data(), n, d, layer.fc1Weight.data, layer.fc1Bias.data,
               static_cast<std::size_t>(ffn_), inner.data(), false, threads_);
        gelu(inner.data(), inner.size(), threads_);
        linear(inner.data(), n, static_cast<std::size_t>(ffn_), layer.fc2Weight.data,
               layer.fc2Bias.data, d, x.data(), true, threads_);
    }

    std::shared_ptr<const ModelBundle> bundle_;
    std::int64_t melCount_ = 0, frames_ = 0, width_ = 0, heads_ = 0, ffn_ = 0, positions_ = 0;
    int threads_ = 1;
    FloatTensor conv1Weight_, conv1Bias_, conv2Weight_, conv2Bias_, positional_;
    FloatTensor lnPostWeight_, lnPostBias_;
    std::vector<EncoderLayer> layers_;
    mutable WorkspacePool<Workspace> workspaces_;
};

}  // namespace

std::shared_ptr<MLModel> loadAudioEncoder(std::shared_ptr<const ModelBundle> bundle,
                                          const MLModelConfiguration& configuration) {
    return std::make_shared<AudioEncoderModel>(std::move(bundle), configuration);
}

}  // namespace ML::Internal
