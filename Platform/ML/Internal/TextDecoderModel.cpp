// One step of the text decoder over an external key-value cache. The cache holds every layer's keys
// (and values) of every position as [1, E, 1, S] with E = layers × width: layer l's channel c of
// position s is element (l × width + c) × S + s. The step attends to the positions the padding mask
// leaves open, with the new position's own key and value taken where the update mask points, and
// returns that position's keys and values for the caller to write into its cache. The encoder
// output's keys and values for cross-attention are computed once per window and reused while the
// same encoder output comes back.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/ML/Internal/HalfConversion.h"
#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/StageModels.h"
#include "Platform/ML/Internal/WorkspacePool.h"

namespace ML::Internal {

namespace {

// Positions whose padding-mask entry is at or below this are closed; the models use -10000.
constexpr float closedMask = -5000.0f;
// The cache must hold the longest prompt plus sample the decoding loop writes.
constexpr std::int64_t minimumCacheLength = 224;

// A matrix the step multiplies one vector by. Half-precision bundles are read as stored: a step
// reads every such matrix once, so its time is the memory it streams.
struct StepMatrix {
    const Float16* half = nullptr;
    FloatTensor full;
    std::size_t rows = 0;
    std::size_t cols = 0;

    static StepMatrix load(const ModelBundle& bundle, const std::string& name, std::int64_t rows,
                           std::int64_t cols) {
        StepMatrix matrix;
        matrix.rows = static_cast<std::size_t>(rows);
        matrix.cols = static_cast<std::size_t>(cols);
        matrix.half = bundle.halfTensor(name, {rows, cols});
        if (matrix.half == nullptr)
            matrix.full = bundle.tensor(name, {rows, cols});
        return matrix;
    }

    // y = M·x (+ bias) (+ y when `accumulate`), split by rows over `threads`; y must not overlap x.
    void apply(const float* x, const float* bias, float* y, bool accumulate, int threads) const {
        if (half != nullptr)
            dotRowsHalf(half, rows, cols, cols, x, y, threads, bias, accumulate);
        else
            dotRows(full.data, rows, cols, cols, x, y, threads, bias, accumulate);
    }

    void row(std::size_t index, float* target) const {
        if (half != nullptr)
            halfToFloat(half + index * cols, target, cols);
        else
            std::copy_n(full.data + index * cols, cols, target);
    }
};

struct DecoderLayer {
    FloatTensor attnLnWeight, attnLnBias;
    StepMatrix qkvWeight;
    FloatTensor qkvBias;
    StepMatrix outWeight;
    FloatTensor outBias, crossLnWeight, crossLnBias;
    StepMatrix crossQueryWeight;
    FloatTensor crossQueryBias, crossKvWeight, crossKvBias;
    StepMatrix crossOutWeight;
    FloatTensor crossOutBias, mlpLnWeight, mlpLnBias;
    StepMatrix fc1Weight;
    FloatTensor fc1Bias;
    StepMatrix fc2Weight;
    FloatTensor fc2Bias;
};

// Cross-attention keys and values of one encoder output, per layer. Kept in fp16, as the encoder
// output they come from: every step reads all of them, a sixth of a base step's memory traffic at
// fp32. Each head's part is one contiguous run, laid out for the way a step reads it: keys
// channel-major ([width × F], head h's channels in rows h·headWidth onwards), so a head's scores
// are a sum of whole rows, and values head by head, frame-major ([heads × F × headWidth]), so a
// head's output is a weighted sum of short rows held in registers.
struct CrossAttentionCache {
    MLMultiArrayDataType dataType;
    std::vector<std::byte> encoderOutput;
    std::vector<std::vector<Float16>> keys;
    std::vector<std::vector<Float16>> values;
};

// A step's working vectors, kept from step to step: the logits alone are 200 KB at the published
// vocabulary, which fresh memory would fault in and zero on every token. Every vector but the
// alignment weights is written whole before it is read.
struct StepWorkspace {
    std::vector<float> mask, x, normed, qkv, attended, inner, scores, keyUpdates, valueUpdates,
        alignment, logits;
};

class TextDecoderModel final : public MLModel {
  public:
    TextDecoderModel(std::shared_ptr<const ModelBundle> bundle,
                     const MLModelConfiguration& configuration)
        : MLModel(bundle->description(), configuration), bundle_(std::move(bundle)) {
        const ModelBundle& b = *bundle_;
        width_ = boundedInteger(b, "embed_size", 1, 8192);
        layerCount_ = boundedInteger(b, "decoder_layers", 1, 256);
        heads_ = boundedInteger(b, "decoder_heads", 1, width_);
        ffn_ = boundedInteger(b, "decoder_ffn_dim", 1, 65536);
        vocabulary_ = boundedInteger(b, "vocab_size", 1, 1 << 20);
        const auto maxPositions = boundedInteger(b, "max_target_positions", 1, 65536);
        frames_ = boundedInteger(b, "encoder_sequence_length", 1, 100000);
        cacheLength_ = b.integer("kv_cache_length");
        if (cacheLength_ < minimumCacheLength)
            invalid("kv_cache_length " + std::to_string(cacheLength_) + " is below " +
                    std::to_string(minimumCacheLength));
        if (cacheLength_ > maxPositions)
            invalid("kv_cache_length exceeds max_target_positions");
        if (b.integer("kv_cache_embed_dim") != layerCount_ * width_)
            invalid("kv_cache_embed_dim must be decoder_layers × embed_size");
        if (width_ % heads_ != 0)
            invalid("embed_size is not a multiple of decoder_heads");
        for (const auto& [layer, head] : b.integerPairs("alignment_heads")) {
            if (layer < 0 || layer >= layerCount_ || head < 0 || head >= heads_)
                invalid("alignment head (" + std::to_string(layer) + ", " + std::to_string(head) +
                        ") does not exist");
            alignmentHeads_.emplace_back(layer, head);
        }

        const std::int64_t d = width_;
        tokenEmbedding_ = StepMatrix::load(b, "token_embedding", vocabulary_, d);
        positional_ = b.tensor("positional_embedding", {maxPositions, d});
        for (std::int64_t l = 0; l < layerCount_; ++l) {
            const std::string p = "layers." + std::to_string(l) + ".";
            layers_.push_back(DecoderLayer{b.tensor(p + "attn_ln.weight", {d}),
                                           b.tensor(p + "attn_ln.bias", {d}),
                                           StepMatrix::load(b, p + "attn.qkv.weight", 3 * d, d),
                                           b.tensor(p + "attn.qkv.bias", {3 * d}),
                                           StepMatrix::load(b, p + "attn.out.weight", d, d),
                                           b.tensor(p + "attn.out.bias", {d}),
                                           b.tensor(p + "cross_attn_ln.weight", {d}),
                                           b.tensor(p + "cross_attn_ln.bias", {d}),
                                           StepMatrix::load(b, p + "cross_attn.query.weight", d, d),
                                           b.tensor(p + "cross_attn.query.bias", {d}),
                                           b.tensor(p + "cross_attn.kv.weight", {2 * d, d}),
                                           b.tensor(p + "cross_attn.kv.bias", {2 * d}),
                                           StepMatrix::load(b, p + "cross_attn.out.weight", d, d),
                                           b.tensor(p + "cross_attn.out.bias", {d}),
                                           b.tensor(p + "mlp_ln.weight", {d}),
                                           b.tensor(p + "mlp_ln.bias", {d}),
                                           StepMatrix::load(b, p + "mlp.fc1.weight", ffn_, d),
                                           b.tensor(p + "mlp.fc1.bias", {ffn_}),
                                           StepMatrix::load(b, p + "mlp.fc2.weight", d, ffn_),
                                           b.tensor(p + "mlp.fc2.bias", {d})});
        }
        lnWeight_ = b.tensor("ln.weight", {d});
        lnBias_ = b.tensor("ln.bias", {d});
        threads_ = resolvedThreads(configuration.threads);
        prepareThreads(threads_);
    }

    std::unique_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions&) const override {
        const auto d = static_cast<std::size_t>(width_);
        const auto cacheSize = static_cast<std::size_t>(cacheLength_);
        const std::int64_t cacheCount = layerCount_ * width_ * cacheLength_;
        const auto inputIds = requireArray(input, "input_ids", 1);
        const auto position = requireArray(input, "cache_length", 1);
        const auto keyCache = requireArray(input, "key_cache", cacheCount);
        const auto valueCache = requireArray(input, "value_cache", cacheCount);
        const auto updateMask = requireArray(input, "kv_cache_update_mask", cacheLength_);
        const auto encoderOutput = requireArray(input, "encoder_output_embeds", width_ * frames_);
        const auto paddingMask = requireArray(input, "decoder_key_padding_mask", cacheLength_);

        const auto token = static_cast<std::int64_t>(scalar(*inputIds));
        if (token < 0 || token >= vocabulary_)
            throwInvalidInput("input_ids holds " + std::to_string(token) +
                              ", outside the vocabulary of " + std::to_string(vocabulary_));
        const auto t = static_cast<std::int64_t>(scalar(*position));
        if (t < 0 || t >= cacheLength_)
            throwInvalidInput("cache_length " + std::to_string(t) + " is outside the cache of " +
                              std::to_string(cacheLength_) + " positions");

        const auto workspace = workspaces_.borrow();
        auto& mask = workspace->mask;
        mask.resize(cacheSize);
        readFloats(*updateMask, 0, mask.data(), cacheSize);
        std::int64_t update = -1;
        for (std::size_t s = 0; s < cacheSize; ++s) {
            if (mask[s] == 0.0f)
                continue;
            if (update >= 0)
                throwInvalidInput("kv_cache_update_mask marks more than one position");
            update = static_cast<std::int64_t>(s);
        }
        if (update < 0)
            throwInvalidInput("kv_cache_update_mask marks no position");

        readFloats(*paddingMask, 0, mask.data(), cacheSize);
        std::size_t first = cacheSize;
        std::size_t last = 0;
        for (std::size_t s = 0; s < cacheSize; ++s) {
            if (mask[s] > closedMask) {
                first = std::min(first, s);
                last = s;
            }
        }
        if (first == cacheSize)
            throwInvalidInput("decoder_key_padding_mask closes every position");
        const std::size_t open = last - first + 1;

        const auto cross = crossAttention(*encoderOutput);

        auto& x = workspace->x;
        x.resize(d);
        tokenEmbedding_.row(static_cast<std::size_t>(token), x.data());
        const float* positional = positional_.data + static_cast<std::size_t>(t) * d;
        for (std::size_t i = 0; i < d; ++i)
            x[i] += positional[i];

        const auto frames = static_cast<std::size_t>(frames_);
        const auto heads = static_cast<std::size_t>(heads_);
        const std::size_t headWidth = d / heads;
        auto& normed = workspace->normed;
        auto& qkv = workspace->qkv;
        auto& attended = workspace->attended;
        auto& inner = workspace->inner;
        normed.resize(d);
        qkv.resize(3 * d);
        attended.resize(d);
        inner.resize(static_cast<std::size_t>(ffn_));
        const std::size_t scoreLength = std::max(open, frames);
        auto& scores = workspace->scores;
        scores.resize(heads * scoreLength);
        std::vector<Float16> keyCopy, valueCopy;
        const Float16* cachedKeys = halfElements(*keyCache, keyCopy);
        const Float16* cachedValues = halfElements(*valueCache, valueCopy);
        auto& keyUpdates = workspace->keyUpdates;
        auto& valueUpdates = workspace->valueUpdates;
        keyUpdates.resize(static_cast<std::size_t>(cacheCount / cacheLength_));
        valueUpdates.resize(keyUpdates.size());
        auto& alignment = workspace->alignment;
        alignment.assign(frames, 0.0f);
        const int threads = threads_;

        for (std::size_t l = 0; l < layers_.size(); ++l) {
            const DecoderLayer& layer = layers_[l];
            layerNorm(x.data(), 1, d, layer.attnLnWeight.data, layer.attnLnBias.data,
                      normed.data());
            layer.qkvWeight.apply(normed.data(), layer.qkvBias.data, qkv.data(), false, threads);
            std::copy_n(qkv.data() + d, d, keyUpdates.data() + l * d);
            std::copy_n(qkv.data() + 2 * d, d, valueUpdates.data() + l * d);

            const bool updateIsOpen = static_cast<std::size_t>(update) >= first &&
                                      static_cast<std::size_t>(update) <= last;
            const std::size_t updateColumn = static_cast<std::size_t>(update) - first;
            WorkerPool::shared().run(heads, threadsFor(open * d, threads), [&](std::size_t h) {
                const std::size_t firstRow = (l * d + h * headWidth) * cacheSize + first;
                const Float16* headKeys = cachedKeys + firstRow;
                const Float16* headValues = cachedValues + firstRow;
                const float* query = qkv.data() + h * headWidth;
                float* headScores = scores.data() + h * scoreLength;
                float* headOutput = attended.data() + h * headWidth;
                accumulateRowsHalf(headKeys, headWidth, open, cacheSize, query, headScores);
                // The cache still holds what the caller had at the update position; this step's
                // own key and value stand there instead.
                const float* newKey = qkv.data() + d + h * headWidth;
                const float* newValue = qkv.data() + 2 * d + h * headWidth;
                if (updateIsOpen) {
                    float score = 0;
                    for (std::size_t c = 0; c < headWidth; ++c)
                        score += query[c] * newKey[c];
                    headScores[updateColumn] = score;
                }
                add(headScores, mask.data() + first, open);
                softmaxRows(headScores, 1, open, open);
                if (!updateIsOpen) {
                    dotRowsHalf(headValues, headWidth, open, cacheSize, headScores, headOutput);
                    return;
                }
                dotRowsHalf(headValues, headWidth, updateColumn, cacheSize, headScores, headOutput);
                dotRowsHalf(headValues + updateColumn + 1, headWidth, open - updateColumn - 1,
                            cacheSize, headScores + updateColumn + 1, headOutput, 1, nullptr, true);
                const float weight = headScores[updateColumn];
                for (std::size_t c = 0; c < headWidth; ++c)
                    headOutput[c] += weight * newValue[c];
            });
            layer.outWeight.apply(attended.data(), layer.outBias.data, x.data(), true, threads);

            layerNorm(x.data(), 1, d, layer.crossLnWeight.data, layer.crossLnBias.data,
                      normed.data());
            layer.crossQueryWeight.apply(normed.data(), layer.crossQueryBias.data, qkv.data(),
                                         false, threads);
            const Float16* crossKeys = cross->keys[l].data();
            const Float16* crossValues = cross->values[l].data();
            WorkerPool::shared().run(heads, threadsFor(frames * d, threads), [&](std::size_t h) {
                float* headScores = scores.data() + h * scoreLength;
                accumulateRowsHalf(crossKeys + h * headWidth * frames, headWidth, frames, frames,
                                   qkv.data() + h * headWidth, headScores);
                softmaxRows(headScores, 1, frames, frames);
                accumulateRowsHalf(crossValues + h * frames * headWidth, frames, headWidth,
                                   headWidth, headScores, attended.data() + h * headWidth);
            });
            for (std::size_t h = 0; h < heads; ++h) {
                if (isAlignmentHead(l, h))
                    add(alignment.data(), scores.data() + h * scoreLength, frames);
            }
            layer.crossOutWeight.apply(attended.data(), layer.crossOutBias.data, x.data(), true,
                                       threads);

            layerNorm(x.data(), 1, d, layer.mlpLnWeight.data, layer.mlpLnBias.data, normed.data());
            layer.fc1Weight.apply(normed.data(), layer.fc1Bias.data, inner.data(), false, threads);
            gelu(inner.data(), inner.size());
            layer.fc2Weight.apply(inner.data(), layer.fc2Bias.data, x.data(), true, threads);
        }
        layerNorm(x.data(), 1, d, lnWeight_.data, lnBias_.data, normed.data());
        auto& logits = workspace->logits;
        logits.resize(static_cast<std::size_t>(vocabulary_));
        tokenEmbedding_.apply(normed.data(), nullptr, logits.data(), false, threads);

        auto output = std::make_unique<MLDictionaryFeatureProvider>();
        output->set("logits", halfArray({1, 1, vocabulary_}, logits));
        const std::vector<std::int64_t> updateShape = {1, layerCount_ * width_, 1, 1};
        output->set("key_cache_updates", halfArray(updateShape, keyUpdates));
        output->set("value_cache_updates", halfArray(updateShape, valueUpdates));
        if (!alignmentHeads_.empty()) {
            const float scale = 1.0f / static_cast<float>(alignmentHeads_.size());
            for (auto& weight : alignment)
                weight *= scale;
            output->set("alignment_heads_weights", halfArray({1, frames_}, alignment));
        }
        return output;
    }

  private:
    [[noreturn]] void invalid(const std::string& fault) const {
        throw MLModelError(MLModelError::Reason::invalidBundle,
                           "Invalid model bundle at " + bundle_->path() + ": " + fault);
    }

    static float scalar(const MLMultiArray& array) {
        float value = 0;
        readFloats(array, 0, &value, 1);
        return value;
    }

    // The array's elements as dense fp16: in place for the decoding loop's own caches, which are
    // just that, else widened and narrowed into `copy`.
    static const Float16* halfElements(const MLMultiArray& array, std::vector<Float16>& copy) {
        if (array.dataType() == MLMultiArrayDataType::float16 && array.isContiguous())
            return static_cast<const Float16*>(array.dataPointer());
        std::vector<float> values(static_cast<std::size_t>(array.count()));
        readFloats(array, 0, values.data(), values.size());
        copy.resize(values.size());
        floatToHalf(values.data(), copy.data(), values.size());
        return copy.data();
    }

    static MLFeatureValue halfArray(const std::vector<std::int64_t>& shape,
                                    const std::vector<float>& values) {
        MLMultiArray array(shape, MLMultiArrayDataType::float16);
        floatToHalf(values.data(), array.data<Float16>(), values.size());
        return MLFeatureValue::fromMultiArray(std::move(array));
    }

    bool isAlignmentHead(std::size_t layer, std::size_t head) const {
        return std::find(alignmentHeads_.begin(), alignmentHeads_.end(),
                         std::pair<std::int64_t, std::int64_t>(layer, head)) !=
               alignmentHeads_.end();
    }

    std::shared_ptr<const CrossAttentionCache> crossAttention(const MLMultiArray& input) const {
        // The cache is keyed by the output's bytes, so padded rows are first laid out densely.
        const MLMultiArray encoder = input.contiguous();
        const std::size_t bytes =
            static_cast<std::size_t>(encoder.count()) * elementSize(encoder.dataType());
        const auto* raw = static_cast<const std::byte*>(encoder.dataPointer());
        {
            std::lock_guard lock(crossMutex_);
            for (const auto& entry : crossCaches_) {
                if (entry->dataType == encoder.dataType() &&
                    std::memcmp(entry->encoderOutput.data(), raw, bytes) == 0)
                    return entry;
            }
        }

        auto cache = std::make_shared<CrossAttentionCache>();
        cache->dataType = encoder.dataType();
        cache->encoderOutput.assign(raw, raw + bytes);
        const auto d = static_cast<std::size_t>(width_);
        const auto frames = static_cast<std::size_t>(frames_);
        std::vector<float> channelMajor(d * frames);
        readFloats(encoder, 0, channelMajor.data(), channelMajor.size());
        std::vector<float> timeMajor(d * frames);
        for (std::size_t c = 0; c < d; ++c) {
            for (std::size_t f = 0; f < frames; ++f)
                timeMajor[f * d + c] = channelMajor[c * frames + f];
        }
        const std::size_t headWidth = d / static_cast<std::size_t>(heads_);
        std::vector<float> keysAndValues(frames * 2 * d);
        std::vector<Float16> halfKeysAndValues(keysAndValues.size());
        for (const auto& layer : layers_) {
            linear(timeMajor.data(), frames, d, layer.crossKvWeight.data, layer.crossKvBias.data,
                   2 * d, keysAndValues.data(), false, threads_);
            parallelFor(frames, threads_, [&](std::size_t begin, std::size_t end) {
                floatToHalf(keysAndValues.data() + begin * 2 * d,
                            halfKeysAndValues.data() + begin * 2 * d, (end - begin) * 2 * d);
            });
            std::vector<Float16> keys(frames * d);
            std::vector<Float16> values(frames * d);
            parallelFor(d, threads_, [&](std::size_t begin, std::size_t end) {
                for (std::size_t c = begin; c < end; ++c) {
                    const std::size_t h = c / headWidth;
                    const std::size_t within = c % headWidth;
                    for (std::size_t f = 0; f < frames; ++f) {
                        const Float16* row = halfKeysAndValues.data() + f * 2 * d;
                        keys[c * frames + f] = row[c];
                        values[(h * frames + f) * headWidth + within] = row[d + c];
                    }
                }
            });
            cache->keys.push_back(std::move(keys));
            cache->values.push_back(std::move(values));
        }

        std::lock_guard lock(crossMutex_);
        crossCaches_.push_front(cache);
        // A window's encoder output is reused for all its steps; a second entry serves two
        // transcriptions interleaving on one model.
        while (crossCaches_.size() > 2)
            crossCaches_.pop_back();
        return cache;
    }

    std::shared_ptr<const ModelBundle> bundle_;
    std::int64_t width_ = 0, layerCount_ = 0, heads_ = 0, ffn_ = 0, vocabulary_ = 0;
    std::int64_t frames_ = 0, cacheLength_ = 0;
    int threads_ = 1;
    std::vector<std::pair<std::int64_t, std::int64_t>> alignmentHeads_;
    StepMatrix tokenEmbedding_;
    FloatTensor positional_, lnWeight_, lnBias_;
    std::vector<DecoderLayer> layers_;
    mutable std::mutex crossMutex_;
    mutable std::deque<std::shared_ptr<const CrossAttentionCache>> crossCaches_;
    mutable WorkspacePool<StepWorkspace> workspaces_;
};

}  // namespace

std::shared_ptr<MLModel> loadTextDecoder(std::shared_ptr<const ModelBundle> bundle,
                                         const MLModelConfiguration& configuration) {
    return std::make_shared<TextDecoderModel>(std::move(bundle), configuration);
}

}  // namespace ML::Internal
