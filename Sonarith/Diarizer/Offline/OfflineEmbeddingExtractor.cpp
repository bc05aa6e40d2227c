#include "Sonarith/Diarizer/Offline/OfflineEmbeddingExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineSegmentationProcessor.h"
#include "TessaronCore/Logging/Logging.h"

namespace Sonarith {

namespace offline_embedding_detail {

constexpr float activityThreshold = 0.001f;
constexpr float thinMaskFraction = 0.2f;

std::int64_t lastPositiveDimension(const ML::MLMultiArrayConstraint* constraint,
                                   std::int64_t fallback) {
    if (constraint == nullptr || constraint->shape.empty())
        return fallback;
    const auto& shape = constraint->shape;
    if (shape.back() >= 1)
        return shape.back();
    if (shape.size() >= 2 && shape[shape.size() - 2] >= 1)
        return shape[shape.size() - 2];
    return fallback;
}

std::size_t dimensionCount(const ML::MLMultiArrayConstraint& constraint) {
    return !constraint.shape.empty() ? constraint.shape.size()
                                     : constraint.sizeRangeForDimension.size();
}

std::int64_t filled(const std::vector<std::int64_t>& desired, std::size_t i) {
    const std::int64_t value = i < desired.size() ? desired[i]
                               : desired.empty()  ? 1
                                                  : desired.back();
    return std::max<std::int64_t>(value, 1);
}

std::vector<std::int64_t> resolveShape(const ML::MLMultiArrayConstraint& constraint,
                                       const std::vector<std::int64_t>& desired) {
    std::vector<std::int64_t> shape;
    if (!constraint.shape.empty()) {
        for (std::size_t i = 0; i < constraint.shape.size(); ++i)
            shape.push_back(constraint.shape[i] >= 1 ? constraint.shape[i] : filled(desired, i));
    } else if (!constraint.sizeRangeForDimension.empty()) {
        for (std::size_t i = 0; i < constraint.sizeRangeForDimension.size(); ++i) {
            const std::int64_t lower = constraint.sizeRangeForDimension[i].lowerBound;
            shape.push_back(lower >= 1 ? lower : filled(desired, i));
        }
    } else {
        for (std::size_t i = 0; i < desired.size(); ++i)
            shape.push_back(filled(desired, i));
    }
    return shape;
}

std::string joined(const std::vector<std::int64_t>& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? "×" : "") + std::to_string(shape[i]);
    return text;
}

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

const AppLogger& sharedLogger() {
    static const AppLogger logger(AppLogger::defaultSubsystem(), "OfflineEmbedding");
    return logger;
}

}  // namespace offline_embedding_detail

OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(
    std::shared_ptr<const ML::MLModel> fbankModel,
    std::shared_ptr<const ML::MLModel> embeddingModel, PLDATransform pldaTransform,
    OfflineDiarizerConfig config)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      logger_(AppLogger::defaultSubsystem(), "OfflineEmbedding"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    using namespace offline_embedding_detail;
    auto fail = [&](const std::string& message) {
        logger_.error(message);
        return OfflineDiarizationError::processingFailed(message);
    };
    if (!fbankModel_ || !embeddingModel_)
        throw fail("Offline embedding needs both the FBANK and the embedding model");
    const std::int64_t windowSamples = config_.segmentation.windowSamples();
    const auto& fbankInputs = fbankModel_->modelDescription().inputDescriptionsByName;
    const auto audio = fbankInputs.find(fbankInputName);
    if (audio == fbankInputs.end() || !audio->second.multiArrayConstraint)
        throw fail(
            "FBANK model is missing `audio` multiarray input; required for offline pipeline");
    const auto& audioConstraint = *audio->second.multiArrayConstraint;
    audioSampleCount_ = std::max<std::int64_t>(
        1, std::min(lastPositiveDimension(&audioConstraint, windowSamples), windowSamples));
    std::vector<std::int64_t> desired(std::max<std::size_t>(dimensionCount(audioConstraint), 3), 1);
    desired.back() = audioSampleCount_;
    fbankInputShape_ = resolveShape(audioConstraint, desired);

    const auto& fbankOutputs = fbankModel_->modelDescription().outputDescriptionsByName;
    const auto features = fbankOutputs.find(fbankOutputName);
    if (features == fbankOutputs.end() || features->second.type != ML::MLFeatureType::multiArray)
        throw fail("FBANK model missing `fbank_features` multiarray output");
    const auto& embeddingInputs = embeddingModel_->modelDescription().inputDescriptionsByName;
    const auto consumed = embeddingInputs.find(fbankFeatureName);
    if (consumed == embeddingInputs.end() || consumed->second.type != ML::MLFeatureType::multiArray)
        throw fail("Embedding model missing `fbank_features` multiarray input");
    const auto weights = embeddingInputs.find(weightInputName);
    if (weights == embeddingInputs.end() || !weights->second.multiArrayConstraint)
        throw fail("Embedding model missing `weights` multiarray input");
    const auto& weightConstraint = *weights->second.multiArrayConstraint;
    weightFrameCount_ =
        std::max<std::int64_t>(1, lastPositiveDimension(&weightConstraint, fallbackWeightFrames));
    std::vector<std::int64_t> desiredWeights(
        std::max<std::size_t>(dimensionCount(weightConstraint), 2), 1);
    desiredWeights.back() = weightFrameCount_;
    weightInputShape_ = resolveShape(weightConstraint, desiredWeights);
    modelBatchLimit_ = std::clamp(config_.embedding.batchSize, 1, 32);
    const auto& embeddingOutputs = embeddingModel_->modelDescription().outputDescriptionsByName;
    if (!embeddingOutputs.contains(embeddingOutputName))
        throw fail("Embedding model missing `embedding` multiarray output");
    logger_.debug("Offline embedding configured with FBANK input audio[" +
                  joined(fbankInputShape_) +
                  "] → fbank_features; embedding consumes fbank_features + weights[" +
                  joined(weightInputShape_) + "] (frames=" + std::to_string(weightFrameCount_) +
                  ", maxBatch=" + std::to_string(modelBatchLimit_) + "), output=embedding");
}

ML::MLMultiArray OfflineEmbeddingExtractor::makeAudioInput(const float* samples,
                                                           std::int64_t count) const {
    auto array =
        memoryOptimizer_->createAlignedArray(fbankInputShape_, ML::MLMultiArrayDataType::float32);
    const std::int64_t n = std::min({array.count(), audioSampleCount_, count});
    if (n > 0 && samples != nullptr)
        ANEMemoryOptimizer::copyFloats({samples, static_cast<std::size_t>(n)}, array, 0, false);
    return array;
}

std::vector<ML::MLMultiArray> OfflineEmbeddingExtractor::computeFbankBatch(
    const std::vector<ML::MLMultiArray>& inputs) const {
    if (inputs.empty())
        return {};
    ML::MLArrayBatchProvider batch;
    for (const auto& input : inputs)
        batch.append(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
            std::map<std::string, ML::MLFeatureValue>{
                {fbankInputName, ML::MLFeatureValue::fromMultiArray(input)}}));
    const auto results = fbankModel_->predictions(batch);
    if (!results || results->count() != inputs.size())
        throw OfflineDiarizationError::processingFailed(
            "FBANK batch produced " + std::to_string(results ? results->count() : 0) +
            " outputs for " + std::to_string(inputs.size()) + " inputs");
    std::vector<ML::MLMultiArray> features;
    features.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto value = results->features(i).featureValue(fbankOutputName);
        const auto array = value ? value->multiArrayValue() : nullptr;
        if (!array)
            throw OfflineDiarizationError::processingFailed(
                std::string("FBANK model missing ") + fbankOutputName + " output at batch index " +
                std::to_string(i));
        features.push_back(*array);
    }
    return features;
}

ML::MLMultiArray OfflineEmbeddingExtractor::computeFbank(const ML::MLMultiArray& audio) const {
    return computeFbankBatch({audio}).front();
}

ML::MLMultiArray OfflineEmbeddingExtractor::makeWeightInput(
    const std::vector<float>& weights) const {
    auto array =
        memoryOptimizer_->createAlignedArray(weightInputShape_, ML::MLMultiArrayDataType::float32);
    const std::int64_t n =
        std::min({array.count(), weightFrameCount_, static_cast<std::int64_t>(weights.size())});
    if (n > 0)
        ANEMemoryOptimizer::copyFloats({weights.data(), static_cast<std::size_t>(n)}, array, 0,
                                       false);
    return array;
}

std::vector<float> OfflineEmbeddingExtractor::computeEmbedding(
    const ML::MLMultiArray& features, const ML::MLMultiArray& weights) const {
    const ZeroCopyDiarizerFeatureProvider input(
        {{fbankFeatureName, ML::MLFeatureValue::fromMultiArray(features)},
         {weightInputName, ML::MLFeatureValue::fromMultiArray(weights)}});
    const auto output = embeddingModel_->prediction(input);
    const auto value = output ? output->featureValue(embeddingOutputName) : std::nullopt;
    const auto array = value ? value->multiArrayValue() : nullptr;
    if (!array)
        throw OfflineDiarizationError::processingFailed(std::string("Embedding model missing ") +
                                                        embeddingOutputName + " output");
    return array->toFloatArray();
}

std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& source,
                                                        double start, double end) const {
    using TessaronCore::Logging;
    const double rate = config_.segmentation.sampleRate;
    const std::int64_t windowSamples = config_.segmentation.windowSamples();
    const double startSample = std::round(start * rate);
    const double endSample = std::round(end * rate);
    const double first = std::max(0.0, startSample);
    double length = std::min(static_cast<double>(source.sampleCount()), endSample) - first;
    length = std::min(length, static_cast<double>(windowSamples));
    if (!(length >= 1))
        throw OfflineDiarizationError::processingFailed("embedSpan: empty span [" +
                                                        Logging::describe(start) + "s, " +
                                                        Logging::describe(end) + "s)");
    const auto count = static_cast<std::int64_t>(length);
    std::vector<float> buffer(static_cast<std::size_t>(windowSamples), 0.0f);
    source.copySamples(buffer.data(), static_cast<std::int64_t>(first), count);
    const auto features = computeFbank(makeAudioInput(buffer.data(), count));
    const double active = std::round(length / static_cast<double>(windowSamples) *
                                     static_cast<double>(weightFrameCount_));
    const auto activeFrames = static_cast<std::size_t>(
        std::clamp<double>(active, 1, static_cast<double>(weightFrameCount_)));
    std::vector<float> weights(static_cast<std::size_t>(weightFrameCount_), 0.0f);
    std::fill(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(activeFrames), 1.0f);
    return computeEmbedding(features, makeWeightInput(weights));
}

void OfflineEmbeddingExtractor::warmUp() const {
    const auto features = computeFbank(makeAudioInput(nullptr, 0));
    (void)computeEmbedding(features, makeWeightInput(std::vector<float>(
                                         static_cast<std::size_t>(weightFrameCount_), 0.0f)));
}

float OfflineEmbeddingExtractor::cosineSimilarity(const std::vector<float>& a,
                                                  const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size())
        return 0;
    float dot = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    const float denominator = std::sqrt(aa) * std::sqrt(bb);
    return denominator > 0 ? dot / denominator : 0;
}

void OfflineEmbeddingExtractor::writeProfilingLog(const std::string& message) {
    writeProfilingLine(message, offline_embedding_detail::sharedLogger());
}

OfflineEmbeddingExtractor::EmbeddingRun::EmbeddingRun(const OfflineEmbeddingExtractor& extractor,
                                                      const AudioSampleSource& audio)
    : extractor_(extractor),
      audio_(audio),
      sampleCount_(audio.sampleCount()),
      windowBuffer_(static_cast<std::size_t>(
                        std::max<std::int64_t>(extractor.config_.segmentation.windowSamples(), 1)),
                    0.0f) {
    try {
        extractor_.warmUp();
    } catch (const std::exception& error) {
        extractor_.logger_.debug(std::string("Embedding warmup skipped due to error: ") +
                                 error.what());
    }
}

void OfflineEmbeddingExtractor::EmbeddingRun::consume(const SegmentationChunk& chunk,
                                                      const CancellationCheck& isCancelled) {
    if (isCancelled && isCancelled())
        throw Async::CancellationError();
    const auto& config = extractor_.config_;
    const std::size_t frames = chunk.speakerWeights.size();
    if (frames == 0)
        return;
    const double frameDuration =
        chunk.frameDuration > 0
            ? chunk.frameDuration
            : config.segmentation.windowDurationSeconds / static_cast<double>(frames);
    const double start = std::isfinite(chunk.chunkOffsetSeconds)
                             ? chunk.chunkOffsetSeconds
                             : config.segmentation.windowDurationSeconds * chunk.chunkIndex;
    const double startSample = std::round(start * config.segmentation.sampleRate);
    const std::int64_t windowSamples = static_cast<std::int64_t>(windowBuffer_.size());
    const auto first =
        static_cast<std::int64_t>(std::clamp(startSample, 0.0, static_cast<double>(sampleCount_)));
    const std::int64_t end = std::min(sampleCount_, first + windowSamples);
    const std::int64_t length = end - first;
    if (length <= 0)
        return;
    std::fill(windowBuffer_.begin(), windowBuffer_.end(), 0.0f);
    audio_.copySamples(windowBuffer_.data(), first, windowSamples);
    fbankInputs_.push_back(extractor_.makeAudioInput(windowBuffer_.data(), length));
    fbankRecords_.push_back({chunk.chunkIndex, start, frameDuration, chunk.speakerWeights});
    ++windows_;
    if (static_cast<int>(fbankInputs_.size()) >= extractor_.modelBatchLimit_)
        processFbankBatch();
}

void OfflineEmbeddingExtractor::EmbeddingRun::processFbankBatch() {
    using namespace offline_embedding_detail;
    using Clock = std::chrono::steady_clock;
    const auto& config = extractor_.config_;
    const auto fbankStart = Clock::now();
    const auto features = extractor_.computeFbankBatch(fbankInputs_);
    fbankTime_ += Clock::now() - fbankStart;
    ++fbankBatches_;
    if (features.size() != fbankRecords_.size())
        throw OfflineDiarizationError::processingFailed(
            "FBANK batch produced mismatched output count (" + std::to_string(features.size()) +
            " vs " + std::to_string(fbankRecords_.size()) + ")");
    const auto& strategy = config.embedding.skipStrategy;
    const bool reuse =
        strategy.kind == OfflineDiarizerConfig::EmbeddingSkipStrategy::Kind::maskSimilarity;
    const auto targetFrames = static_cast<std::size_t>(extractor_.weightFrameCount_);

    for (std::size_t i = 0; i < fbankRecords_.size(); ++i) {
        const auto& record = fbankRecords_[i];
        const std::size_t frames = record.speakerWeights.size();
        const std::size_t speakers = frames ? record.speakerWeights.front().size() : 0;
        if (frames == 0 || speakers == 0)
            continue;
        const int minimumActiveFrames =
            record.frameDuration > 0
                ? std::max(1,
                           static_cast<int>(std::ceil(config.embedding.minSegmentDurationSeconds /
                                                      record.frameDuration)))
                : 1;
        std::vector<bool> overlap(frames, false);
        if (config.embedding.excludeOverlap)
            for (std::size_t f = 0; f < frames; ++f) {
                int active = 0;
                for (std::size_t s = 0; s < speakers && s < record.speakerWeights[f].size(); ++s)
                    active += record.speakerWeights[f][s] > activityThreshold;
                overlap[f] = active >= 2;
            }
        for (std::size_t s = 0; s < speakers; ++s) {
            auto maskStart = Clock::now();
            std::vector<float> raw(frames, 0.0f);
            float rawSum = 0;
            for (std::size_t f = 0; f < frames; ++f) {
                raw[f] = s < record.speakerWeights[f].size() ? record.speakerWeights[f][s] : 0.0f;
                rawSum += raw[f];
            }
            if (!(rawSum > 0)) {
                maskTime_ += Clock::now() - maskStart;
                ++emptyMasks_;
                continue;
            }
            std::vector<float> masked = raw;
            float maskedSum = rawSum;
            if (config.embedding.excludeOverlap) {
                maskedSum = 0;
                for (std::size_t f = 0; f < frames; ++f) {
                    if (overlap[f])
                        masked[f] = 0;
                    maskedSum += masked[f];
                }
            }
            if (maskedSum < thinMaskFraction * static_cast<float>(frames)) {
                maskTime_ += Clock::now() - maskStart;
                ++emptyMasks_;
                continue;
            }
            const bool fallback = maskedSum < static_cast<float>(minimumActiveFrames);
            const std::vector<float>& chosen = fallback ? raw : masked;
            const float activeSum = fallback ? rawSum : maskedSum;
            if (fallback)
                ++fallbackMasks_;
            const auto resampleStart = Clock::now();
            maskTime_ += resampleStart - maskStart;

            std::vector<float> resampled =
                chosen.size() == targetFrames
                    ? chosen
                    : OfflineSegmentationProcessor::resampleFrameWeights(
                          chosen, OfflineSegmentationProcessor::makeFrameResamplingPlan(
                                      static_cast<int>(frames), static_cast<int>(targetFrames)));
            float resampledSum = 0;
            for (const float value : resampled)
                resampledSum += value;
            const auto embeddingStart = Clock::now();
            resampleTime_ += embeddingStart - resampleStart;
            if (!(resampledSum > 0)) {
                ++emptyMasks_;
                continue;
            }

            std::vector<float> embedding;
            const auto cached = reuse ? cache_.find(static_cast<int>(s)) : cache_.end();
            if (cached != cache_.end() &&
                cosineSimilarity(chosen, cached->second.mask) >= strategy.threshold) {
                embedding = cached->second.embedding;
                ++skippedMasks_;
            } else {
                embedding =
                    extractor_.computeEmbedding(features[i], extractor_.makeWeightInput(resampled));
                embeddingTime_ += Clock::now() - embeddingStart;
                if (reuse)
                    cache_[static_cast<int>(s)] = {chosen, embedding};
            }

            int startFrame = -1, endFrame = -1;
            for (std::size_t f = 0; f < frames; ++f)
                if (chosen[f] > activityThreshold) {
                    if (startFrame < 0)
                        startFrame = static_cast<int>(f);
                    endFrame = static_cast<int>(f);
                }
            if (startFrame < 0)
                startFrame = endFrame = 0;
            ++validMasks_;
            activeFrameSum_ += activeSum;

            TimedEmbedding pending;
            pending.chunkIndex = record.chunkIndex;
            pending.speakerIndex = static_cast<int>(s);
            pending.startFrame = startFrame;
            pending.endFrame = endFrame;
            pending.frameWeights = chosen;
            pending.startTime = record.chunkOffsetSeconds + record.frameDuration * startFrame;
            pending.endTime = record.chunkOffsetSeconds + record.frameDuration * (endFrame + 1);
            pending.embedding256 = std::move(embedding);
            pldaBatch_.push_back({std::move(pending)});
            if (static_cast<int>(pldaBatch_.size()) >= extractor_.modelBatchLimit_)
                flushPlda();
        }
        maskEvaluations_ += static_cast<std::int64_t>(speakers);
    }
    if (reuse)
        cache_.clear();
    fbankInputs_.clear();
    fbankRecords_.clear();
}

void OfflineEmbeddingExtractor::EmbeddingRun::flushPlda() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(pldaBatch_.size());
    for (const auto& pending : pldaBatch_)
        embeddings.push_back(pending.embedding.embedding256);
    const auto start = Clock::now();
    auto rho = extractor_.pldaTransform_.transform(embeddings);
    pldaTime_ += Clock::now() - start;
    ++pldaBatches_;
    pldaRows_ += static_cast<std::int64_t>(rho.size());
    if (rho.size() != pldaBatch_.size())
        throw OfflineDiarizationError::processingFailed(
            "PldaRho batch size mismatch (expected " + std::to_string(pldaBatch_.size()) +
            ", got " + std::to_string(rho.size()) + ")");
    for (std::size_t i = 0; i < pldaBatch_.size(); ++i) {
        pldaBatch_[i].embedding.rho128 = std::move(rho[i]);
        results_.push_back(std::move(pldaBatch_[i].embedding));
    }
    pldaBatch_.clear();
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::EmbeddingRun::finish() {
    using namespace offline_embedding_detail;
    if (!fbankInputs_.empty())
        processFbankBatch();
    if (!pldaBatch_.empty())
        flushPlda();
    const auto& logger = extractor_.logger_;
    if (validMasks_ < 1)
        logger.debug("Embedding extractor produced no valid speaker masks");
    else
        logger.debug("Embedding masks generated: " + std::to_string(results_.size()) +
                     " (meanActiveFrames=" +
                     formatted("%.2f", activeFrameSum_ / static_cast<double>(validMasks_)) +
                     ", fallbackMasks=" + std::to_string(fallbackMasks_) +
                     ", emptyMasks=" + std::to_string(emptyMasks_) + ")");
    if (windows_ >= 1 || maskEvaluations_ >= 1 || pldaRows_ >= 1) {
        auto per = [](double total, std::int64_t count) {
            return formatted("%.3f", count >= 1 ? total / static_cast<double>(count) : 0.0);
        };
        std::string line =
            "Embedding timings: fbankTotal=" + formatted("%.2f", milliseconds(fbankTime_)) +
            "ms (perWindow=" + per(milliseconds(fbankTime_), windows_) +
            "ms), maskPrepTotal=" + formatted("%.2f", milliseconds(maskTime_)) +
            "ms (perEval=" + per(milliseconds(maskTime_), maskEvaluations_) +
            "ms), resampleTotal=" + formatted("%.2f", milliseconds(resampleTime_)) +
            "ms (perValid=" + per(milliseconds(resampleTime_), validMasks_) +
            "ms), embeddingTotal=" + formatted("%.2f", milliseconds(embeddingTime_)) +
            "ms (perValid=" + per(milliseconds(embeddingTime_), validMasks_) +
            "ms), pldaTotal=" + formatted("%.2f", milliseconds(pldaTime_)) +
            "ms (perValid=" + per(milliseconds(pldaTime_), validMasks_) +
            "ms), batches(fbank=" + std::to_string(fbankBatches_) +
            ", plda=" + std::to_string(pldaBatches_) + ")";
        if (skippedMasks_ >= 1)
            line +=
                ", skipped=" + std::to_string(skippedMasks_) + "/" + std::to_string(validMasks_);
        logger.debug(line);
        writeProfilingLog(line);
    }
    return std::move(results_);
}

std::vector<SegmentationChunk> OfflineEmbeddingExtractor::makeChunks(
    const SegmentationOutput& segmentation, double windowDurationSeconds) {
    std::vector<SegmentationChunk> chunks;
    for (int i = 0; i < segmentation.numChunks; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= segmentation.speakerWeights.size() ||
            segmentation.speakerWeights[index].empty())
            continue;
        SegmentationChunk chunk;
        chunk.chunkIndex = i;
        chunk.chunkOffsetSeconds = index < segmentation.chunkOffsets.size()
                                       ? segmentation.chunkOffsets[index]
                                       : windowDurationSeconds * i;
        chunk.frameDuration = segmentation.frameDuration;
        if (index < segmentation.logProbs.size())
            chunk.logProbs = segmentation.logProbs[index];
        chunk.speakerWeights = segmentation.speakerWeights[index];
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const std::vector<float>& samples, const SegmentationOutput& segmentation) const {
    const ArrayAudioSampleSource source(samples);
    EmbeddingRun run(*this, source);
    for (const auto& chunk : makeChunks(segmentation, config_.segmentation.windowDurationSeconds))
        run.consume(chunk);
    return run.finish();
}

}  // namespace Sonarith
