#include "Sonarith/Diarizer/Offline/OfflineSegmentationProcessor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"

namespace Sonarith {

namespace offline_segmentation_detail {

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string listText(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace offline_segmentation_detail

void writeProfilingLine(const std::string& text, const AppLogger& logger) {
    const std::string line = "[Profiling] " + text + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            logger.warning(std::string("Failed to write profiling log: ") + std::strerror(errno));
            return;
        }
        written += static_cast<std::size_t>(result);
    }
}

OfflineSegmentationProcessor::OfflineSegmentationProcessor()
    : logger_(AppLogger::defaultSubsystem(), "OfflineSegmentation"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

const std::vector<std::vector<int>>& OfflineSegmentationProcessor::powerset() {
    static const std::vector<std::vector<int>> table{{},     {0},    {1},    {2},
                                                     {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    return table;
}

SegmentationOutput OfflineSegmentationProcessor::process(
    const AudioSampleSource& audioSource, const ML::MLModel& model,
    const OfflineDiarizerConfig::Segmentation& config, const ChunkHandler& chunkHandler,
    const CancellationCheck& isCancelled) {
    using namespace offline_segmentation_detail;
    using Clock = std::chrono::steady_clock;
    const std::int64_t totalSamples = audioSource.sampleCount();
    if (totalSamples <= 0)
        throw OfflineDiarizationError::noSpeechDetected();
    const std::int64_t chunkSize = config.windowSamples();
    const std::int64_t stepSize = config.stepSamples();
    // validate() keeps the window within 32 bits; a configuration that skipped it stops here.
    if (chunkSize < 1 || chunkSize > std::numeric_limits<std::int32_t>::max())
        throw OfflineDiarizationError::processingFailed(
            "Segmentation window of " + std::to_string(chunkSize) + " samples is out of range");
    logger_.debug("Offline segmentation: chunkSize=" + std::to_string(chunkSize) + ", stepSize=" +
                  std::to_string(stepSize) + ", totalSamples=" + std::to_string(totalSamples));
    auto checkCancelled = [&] {
        if (isCancelled && isCancelled())
            throw Async::CancellationError();
    };

    try {
        auto warmup = memoryOptimizer_->getOrCreateBuffer(
            "offline_segmentation_warmup_" + std::to_string(chunkSize), {1, 1, chunkSize},
            ML::MLMultiArrayDataType::float32);
        std::fill_n(warmup.data<float>(), warmup.storageCount(), 0.0f);
        const ZeroCopyDiarizerFeatureProvider input(
            {{"audio", ML::MLFeatureValue::fromMultiArray(warmup)}});
        (void)model.prediction(input);
    } catch (const std::exception& error) {
        logger_.debug(std::string("Segmentation warmup skipped due to error: ") + error.what());
    }

    const auto& table = powerset();
    SegmentationOutput output;
    output.numSpeakers = localSpeakers;
    std::vector<float> window(static_cast<std::size_t>(chunkSize), 0.0f);
    std::optional<std::int64_t> previousStart;
    bool handlerActive = static_cast<bool>(chunkHandler);
    std::int64_t nextStart = 0;
    int framesPerWindow = 0;
    double prepareMilliseconds = 0;
    double predictionMilliseconds = 0;
    std::int64_t totalFrames = 0;
    std::int64_t speechFrames = 0;
    double nonSpeechProbabilitySum = 0;
    std::int64_t maskSpeechFrames = 0;
    std::vector<std::int64_t> firstWindowCounts(localSpeakers, 0);
    constexpr double winningThresholds[] = {0.5, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.999};
    std::int64_t winningCount = 0;
    double winningSum = 0, winningMin = 1.0, winningMax = 0.0, emptyOnSpeechSum = 0;
    std::vector<std::int64_t> winningAtLeast(std::size(winningThresholds), 0);
    bool classWarningLogged = false;

    for (bool firstBatch = true;; firstBatch = false) {
        std::vector<std::int64_t> starts;
        while (static_cast<int>(starts.size()) < maxBatchWindows && nextStart < totalSamples) {
            starts.push_back(nextStart);
            nextStart += stepSize;
        }
        if (starts.empty()) {
            if (firstBatch)
                throw OfflineDiarizationError::processingFailed(
                    "Segmentation produced no analysis windows");
            break;
        }
        checkCancelled();
        const auto batchSize = static_cast<std::int64_t>(starts.size());
        auto batch = memoryOptimizer_->getOrCreateBuffer(
            "offline_segmentation_audio_" + std::to_string(batchSize) + "_" +
                std::to_string(chunkSize),
            {batchSize, 1, chunkSize}, ML::MLMultiArrayDataType::float32);
        const std::int64_t rowStride = batch.strides().front();
        const auto prepareStart = Clock::now();
        for (std::int64_t b = 0; b < batchSize; ++b) {
            const std::int64_t start = starts[static_cast<std::size_t>(b)];
            if (stepSize < chunkSize && previousStart && *previousStart + stepSize == start) {
                // Overlapping windows: keep what the previous window read, read only the new step.
                std::move(window.begin() + stepSize, window.end(), window.begin());
                const std::int64_t readFrom = start + chunkSize - stepSize;
                const std::int64_t available =
                    std::clamp<std::int64_t>(totalSamples - readFrom, 0, stepSize);
                std::fill(window.begin() + (chunkSize - stepSize), window.end(), 0.0f);
                audioSource.copySamples(window.data() + (chunkSize - stepSize), readFrom,
                                        available);
            } else {
                std::fill(window.begin(), window.end(), 0.0f);
                audioSource.copySamples(window.data(), start,
                                        std::min(totalSamples - start, chunkSize));
            }
            previousStart = start;
            ANEMemoryOptimizer::copyFloats(window, batch, b * rowStride, false);
        }
        prepareMilliseconds += millisecondsSince(prepareStart);

        checkCancelled();
        const ZeroCopyDiarizerFeatureProvider input(
            {{"audio", ML::MLFeatureValue::fromMultiArray(batch)}});
        const auto predictionStart = Clock::now();
        const auto result = model.prediction(input);
        predictionMilliseconds += millisecondsSince(predictionStart);

        std::shared_ptr<ML::MLMultiArray> scores;
        for (const char* name : {"segments", "log_probs"}) {
            const auto value = result->featureValue(name);
            if (value && value->multiArrayValue()) {
                scores = value->multiArrayValue();
                break;
            }
        }
        std::vector<std::string> names;
        if (!scores)
            for (const auto& name : result->featureNames()) {
                names.push_back("\"" + name + "\"");
                const auto value = result->featureValue(name);
                if (!scores && value && value->multiArrayValue())
                    scores = value->multiArrayValue();
            }
        if (!scores) {
            std::string list = "[";
            for (std::size_t i = 0; i < names.size(); ++i)
                list += (i ? ", " : "") + names[i];
            throw OfflineDiarizationError::processingFailed(
                "Segmentation model missing expected multiarray output. Available: " + list + "]");
        }
        const auto& shape = scores->shape();
        if (shape.size() != 2 && shape.size() != 3)
            throw OfflineDiarizationError::processingFailed(
                "Unexpected segmentation output shape " + listText(shape));
        const std::int64_t outputBatch = shape.size() == 3 ? shape[0] : 1;
        const std::int64_t frames = shape[shape.size() - 2];
        const std::int64_t classes = shape.back();
        if (frames < 1 || classes < 1 || frames > std::numeric_limits<std::int32_t>::max())
            throw OfflineDiarizationError::processingFailed(
                "Unexpected segmentation output shape " + listText(shape));
        if (classes > static_cast<std::int64_t>(table.size()) && !classWarningLogged) {
            logger_.error("Segmentation model returned " + std::to_string(classes) +
                          " classes but only " + std::to_string(table.size()) +
                          " powerset entries available");
            classWarningLogged = true;
        }
        const std::vector<float> values = scores->toFloatArray();
        framesPerWindow = static_cast<int>(frames);
        const double frameDuration = config.windowDurationSeconds / static_cast<double>(frames);
        const std::int64_t decoded = std::min(batchSize, outputBatch);
        for (std::int64_t b = 0; b < decoded; ++b) {
            SegmentationChunk chunk;
            chunk.chunkIndex = output.numChunks;
            chunk.chunkOffsetSeconds =
                static_cast<double>(starts[static_cast<std::size_t>(b)]) / config.sampleRate;
            chunk.frameDuration = frameDuration;
            chunk.logProbs.reserve(static_cast<std::size_t>(frames));
            chunk.speakerWeights.reserve(static_cast<std::size_t>(frames));
            for (std::int64_t f = 0; f < frames; ++f) {
                const float* x = values.data() + (b * frames + f) * classes;
                // The first of equal largest scores wins.
                float largest = x[0];
                std::size_t winner = 0;
                for (std::int64_t k = 1; k < classes; ++k)
                    if (x[k] > largest) {
                        largest = x[k];
                        winner = static_cast<std::size_t>(k);
                    }
                double sum = 0;
                for (std::int64_t k = 0; k < classes; ++k)
                    sum += std::exp(static_cast<double>(x[k]) - largest);
                const double logSum = static_cast<double>(largest) + std::log(sum);
                std::vector<float> logProbs(static_cast<std::size_t>(classes));
                for (std::int64_t k = 0; k < classes; ++k)
                    logProbs[static_cast<std::size_t>(k)] = static_cast<float>(x[k] - logSum);
                winner = std::min(winner, table.size() - 1);
                std::vector<float> weights(localSpeakers, 0.0f);
                for (const int speaker : table[winner])
                    weights[static_cast<std::size_t>(speaker)] = 1.0f;

                const double silence = std::exp(static_cast<double>(logProbs[0]));
                ++totalFrames;
                if (winner != 0)
                    ++speechFrames;
                nonSpeechProbabilitySum += silence;
                if (!table[winner].empty()) {
                    const double winning = winner < logProbs.size()
                                               ? std::exp(static_cast<double>(logProbs[winner]))
                                               : 0.0;
                    ++winningCount;
                    winningSum += winning;
                    winningMin = std::min(winningMin, winning);
                    winningMax = std::max(winningMax, winning);
                    emptyOnSpeechSum += silence;
                    for (std::size_t t = 0; t < std::size(winningThresholds); ++t)
                        winningAtLeast[t] += winning >= winningThresholds[t];
                }
                if (std::clamp(1.0 - silence, 0.0, 1.0) >= config.speechOnsetThreshold)
                    ++maskSpeechFrames;
                if (output.numChunks == 0)
                    for (int s = 0; s < localSpeakers; ++s)
                        if (weights[static_cast<std::size_t>(s)] >= config.speechOnsetThreshold)
                            ++firstWindowCounts[static_cast<std::size_t>(s)];
                chunk.logProbs.push_back(std::move(logProbs));
                chunk.speakerWeights.push_back(std::move(weights));
            }
            output.logProbs.push_back(chunk.logProbs);
            output.speakerWeights.push_back(chunk.speakerWeights);
            output.chunkOffsets.push_back(chunk.chunkOffsetSeconds);
            ++output.numChunks;
            if (handlerActive && chunkHandler(chunk))
                handlerActive = false;
        }
    }

    output.numFrames = framesPerWindow;
    output.frameDuration = framesPerWindow > 0
                               ? config.windowDurationSeconds / static_cast<double>(framesPerWindow)
                               : 0;
    logger_.debug("Chunk 0 speaker frame counts: " + listText(firstWindowCounts));
    if (totalFrames > 0)
        logger_.debug(
            "Segmentation histogram: speechFrames=" + std::to_string(speechFrames) +
            " totalFrames=" + std::to_string(totalFrames) +
            " speechRatio=" + formatted("%.3f", static_cast<double>(speechFrames) / totalFrames) +
            " avgNonSpeechProb=" + formatted("%.3f", nonSpeechProbabilitySum / totalFrames));
    const std::int64_t gridFrames = static_cast<std::int64_t>(output.numChunks) * framesPerWindow;
    if (gridFrames > 0)
        logger_.debug(
            "Segmentation mask speech frames = " + std::to_string(maskSpeechFrames) + " / " +
            std::to_string(gridFrames) +
            " (ratio=" + formatted("%.3f", static_cast<double>(maskSpeechFrames) / gridFrames) +
            ", speechSeconds≈" +
            formatted("%.1f", output.frameDuration * static_cast<double>(maskSpeechFrames)) + "s)");
    if (winningCount > 0) {
        const double count = static_cast<double>(winningCount);
        logger_.debug("Winning speaker probability stats: count=" + std::to_string(winningCount) +
                      ", avg=" + formatted("%.3f", winningSum / count) + ", min=" +
                      formatted("%.3f", winningMin) + ", max=" + formatted("%.3f", winningMax));
        std::string distribution = "Winning probability distribution ";
        for (std::size_t t = 0; t < std::size(winningThresholds); ++t)
            distribution += (t ? ", ≥" : "≥") + formatted("%.3f", winningThresholds[t]) + ":" +
                            std::to_string(winningAtLeast[t]);
        logger_.debug(distribution);
        logger_.debug("Empty-class probability on speech frames: avg=" +
                      formatted("%.3f", emptyOnSpeechSum / count));
    }
    if (output.numChunks > 0) {
        const double windows = output.numChunks;
        const std::string timings =
            "Segmentation timings: windows=" + std::to_string(output.numChunks) +
            " prepareTotal=" + formatted("%.2f", prepareMilliseconds) +
            "ms (perWindow=" + formatted("%.4f", prepareMilliseconds / windows) +
            "ms) predictionTotal=" + formatted("%.2f", predictionMilliseconds) +
            "ms (perWindow=" + formatted("%.4f", predictionMilliseconds / windows) + "ms)";
        logger_.debug(timings);
        writeProfilingLine(timings, logger_);
    }
    return output;
}

FrameResamplingPlan OfflineSegmentationProcessor::makeFrameResamplingPlan(int sourceCount,
                                                                          int targetCount) {
    sourceCount = std::max(sourceCount, 1);
    targetCount = std::max(targetCount, 1);
    const float scale = static_cast<float>(targetCount) / static_cast<float>(sourceCount);
    FrameResamplingPlan plan;
    plan.targetCount = targetCount;
    const auto target = static_cast<std::size_t>(targetCount);
    plan.lowerIndices.resize(target);
    plan.upperIndices.resize(target);
    plan.lowerWeights.resize(target);
    plan.upperWeights.resize(target);
    for (std::size_t i = 0; i < target; ++i) {
        const float source = std::clamp((static_cast<float>(i) + 0.5f) / scale - 0.5f, 0.0f,
                                        static_cast<float>(sourceCount - 1));
        const int lower = static_cast<int>(std::floor(source));
        const int upper = std::min(lower + 1, sourceCount - 1);
        plan.lowerIndices[i] = lower;
        plan.upperIndices[i] = upper;
        plan.upperWeights[i] = source - static_cast<float>(lower);
        plan.lowerWeights[i] = 1.0f - plan.upperWeights[i];
        plan.maxSourceIndex = std::max(plan.maxSourceIndex, upper);
    }
    return plan;
}

std::vector<float> OfflineSegmentationProcessor::resampleFrameWeights(
    const std::vector<float>& weights, const FrameResamplingPlan& plan) {
    if (weights.empty())
        return {};
    if (weights.size() <= static_cast<std::size_t>(plan.maxSourceIndex))
        return std::vector<float>(static_cast<std::size_t>(plan.targetCount), 0.0f);
    std::vector<float> out(static_cast<std::size_t>(plan.targetCount));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = weights[static_cast<std::size_t>(plan.lowerIndices[i])] * plan.lowerWeights[i] +
                 weights[static_cast<std::size_t>(plan.upperIndices[i])] * plan.upperWeights[i];
    return out;
}

}  // namespace Sonarith
