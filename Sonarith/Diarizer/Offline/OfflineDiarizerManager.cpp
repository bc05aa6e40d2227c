#include "Sonarith/Diarizer/Offline/OfflineDiarizerManager.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "Sonarith/Diarizer/Offline/AHCClustering.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineEmbeddingExtractor.h"
#include "Sonarith/Diarizer/Offline/OfflineReconstruction.h"
#include "Sonarith/Diarizer/Offline/OfflineSegmentationProcessor.h"
#include "Sonarith/Diarizer/Offline/VBxClustering.h"
#include "Sonarith/Download/RetryPolicy.h"
#include "TessaronCore/Hub/BlockingWork.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/Logging/Logging.h"

namespace Sonarith {

namespace offline_diarizer_detail {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::vector<double> l2Normalized(const std::vector<double>& vector) {
    double squared = 0;
    for (const double value : vector)
        squared += value * value;
    if (!(squared > 0))
        return vector;
    const double norm = std::sqrt(squared);
    std::vector<double> result(vector.size());
    for (std::size_t i = 0; i < vector.size(); ++i)
        result[i] = vector[i] / norm;
    return result;
}

bool allFinite(const std::vector<double>& vector) {
    return std::ranges::all_of(vector, [](double value) { return std::isfinite(value); });
}

// Per distinct label, in ascending order, the mean of its embeddings.
std::vector<std::vector<double>> labelCentroids(const std::vector<std::vector<double>>& embeddings,
                                                const std::vector<int>& labels) {
    if (embeddings.size() != labels.size() || embeddings.empty())
        return {};
    std::map<int, std::pair<std::vector<double>, int>> sums;
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        auto& [sum, count] = sums[labels[i]];
        if (sum.empty())
            sum.assign(embeddings[i].size(), 0.0);
        for (std::size_t d = 0; d < sum.size() && d < embeddings[i].size(); ++d)
            sum[d] += embeddings[i][d];
        ++count;
    }
    std::vector<std::vector<double>> centroids;
    for (auto& [label, entry] : sums) {
        for (auto& value : entry.first)
            value /= entry.second;
        centroids.push_back(std::move(entry.first));
    }
    return centroids;
}

// With bounds requested, only clusters that won at least one embedding become speakers, so the
// number of speakers never exceeds the distinct labels the bounds were checked against.
std::vector<std::vector<double>> deriveCentroids(const std::vector<std::vector<double>>& embeddings,
                                                 const VBxOutput& vbx,
                                                 const std::vector<int>& labels, bool bounded) {
    if (embeddings.empty())
        return {};
    if (vbx.wasAdjusted && !vbx.centroids.empty())
        return vbx.centroids;
    const std::vector<int>& hard = vbx.hardClusters.empty() ? labels : vbx.hardClusters.front();
    if (!vbx.gamma.empty() && !vbx.pi.empty()) {
        std::vector<std::vector<double>> centroids;
        const std::size_t dimension = embeddings.front().size();
        const std::size_t rows = std::min(embeddings.size(), vbx.gamma.size());
        for (std::size_t c = 0; c < vbx.pi.size(); ++c) {
            if (!(vbx.pi[c] > 1e-7))
                continue;
            if (bounded && std::ranges::find(hard, static_cast<int>(c)) == hard.end())
                continue;
            std::vector<double> sum(dimension, 0.0);
            double weight = 0;
            for (std::size_t t = 0; t < rows; ++t) {
                const double g = c < vbx.gamma[t].size() ? vbx.gamma[t][c] : 0.0;
                if (!(g > 0))
                    continue;
                for (std::size_t d = 0; d < dimension; ++d)
                    sum[d] += g * embeddings[t][d];
                weight += g;
            }
            if (weight > 0)
                for (auto& value : sum)
                    value /= weight;
            else
                std::fill(sum.begin(), sum.end(), 0.0);
            centroids.push_back(std::move(sum));
        }
        if (!centroids.empty())
            return centroids;
    }
    return labelCentroids(embeddings, hard);
}

std::vector<std::vector<double>> meanCentroid(const std::vector<std::vector<double>>& vectors) {
    if (vectors.empty())
        return {};
    std::vector<double> mean(vectors.front().size(), 0.0);
    for (const auto& vector : vectors)
        for (std::size_t d = 0; d < mean.size() && d < vector.size(); ++d)
            mean[d] += vector[d];
    for (auto& value : mean)
        value /= static_cast<double>(vectors.size());
    return {mean};
}

// A 32-bit float as the double with the same shortest decimal text, so 0.1f is written 0.1.
double shortestDouble(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

std::string histogramText(const std::vector<int>& assignments) {
    std::map<int, int> histogram;
    for (const int assignment : assignments)
        ++histogram[assignment];
    std::string text = "[";
    bool first = true;
    for (const auto& [cluster, count] : histogram) {
        text += (first ? "" : ", ") + std::to_string(cluster) + ": " + std::to_string(count);
        first = false;
    }
    return text + "]";
}

bool offlineModeRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TessaronCore::HubClientError& failure) {
        return failure.kind() == TessaronCore::HubClientError::Kind::offlineModeError;
    } catch (...) {
        return false;
    }
}

struct SegmentationResult {
    SegmentationOutput output;
    double seconds = 0;
};

struct EmbeddingResult {
    std::vector<TimedEmbedding> embeddings;
    double seconds = 0;
};

CancellationCheck checkOf(const std::shared_ptr<Async::CancellationState>& cancellation) {
    return [cancellation] { return cancellation && cancellation->isCancelled(); };
}

}  // namespace offline_diarizer_detail

OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config)
    : logger_(AppLogger::defaultSubsystem(), "OfflineDiarizer"), config_(std::move(config)) {}

void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
    models_ = std::move(models);
    logger_.info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(
    const std::optional<std::filesystem::path>& directory,
    std::optional<ML::MLModelConfiguration> configuration, bool forceRedownload,
    const CancellationCheck& isCancelled,
    const std::optional<DownloadSessionConfiguration>& sessionConfiguration) {
    using namespace offline_diarizer_detail;
    if (!forceRedownload && models_) {
        logger_.debug("Offline diarizer models already prepared; skipping load");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::absolute(
            directory.value_or(OfflineDiarizerModels::defaultModelsDirectory()))
            .lexically_normal();
    const std::filesystem::path repository = folder / Repo::diarizer.folderName();
    auto removeRepository = [&](const char* context) {
        std::error_code error;
        std::filesystem::remove_all(repository, error);
        if (error)
            logger_.warning(std::string(context) + error.message());
    };
    if (forceRedownload)
        removeRepository("Failed to purge diarizer cache during forced reload: ");

    auto installed = [&](OfflineDiarizerModels loaded) {
        models_ = std::move(loaded);
        logger_.info("Offline diarizer models initialized");
        prewarm(*models_);
    };
    std::exception_ptr failure;
    try {
        installed(OfflineDiarizerModels::load(folder, configuration, {}, isCancelled,
                                              sessionConfiguration));
        logger_.info("Offline diarizer models loaded from " + folder.string());
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled load says nothing about the cache: pass it on and keep the files. Offline,
    // a purge could not be followed by a download, so the files stay too.
    if (DownloadUtils::isCancellation(failure))
        std::rethrow_exception(failure);
    if (offlineModeRefusal(failure)) {
        logger_.warning("Offline mode: load failed and re-download blocked. " +
                        describeError(failure));
        std::rethrow_exception(failure);
    }
    logger_.error("Initial offline diarizer model load failed: " + describeError(failure));
    logger_.info("Attempting fallback download and compilation");
    removeRepository("Failed to remove cached diarizer repo before fallback: ");
    try {
        installed(OfflineDiarizerModels::load(folder, configuration, {}, isCancelled,
                                              sessionConfiguration));
    } catch (...) {
        const std::exception_ptr second = std::current_exception();
        logger_.error("Fallback offline diarizer model load failed: " + describeError(second));
        std::rethrow_exception(second);
    }
    logger_.info("Fallback download + compile completed in " +
                 fixed("%.2f", models_->compilationDuration) + "s at " + folder.string());
}

void OfflineDiarizerManager::prewarm(const OfflineDiarizerModels& models) const {
    using namespace offline_diarizer_detail;
    const std::int64_t windowSamples = config_.segmentation.windowSamples();
    auto start = Clock::now();
    try {
        if (!models.segmentationModel)
            throw OfflineDiarizationError::modelNotLoaded("Segmentation");
        const ML::MLMultiArray silence({1, 1, windowSamples}, ML::MLMultiArrayDataType::float32);
        const ZeroCopyDiarizerFeatureProvider input(
            {{"audio", ML::MLFeatureValue::fromMultiArray(silence)}});
        (void)models.segmentationModel->prediction(input);
        logger_.debug("Segmentation model prewarmed in " + fixed("%.3f", secondsSince(start)) +
                      "s");
    } catch (const std::exception& error) {
        logger_.debug(std::string("Segmentation prewarm skipped: ") + error.what());
    }
    start = Clock::now();
    try {
        const OfflineEmbeddingExtractor extractor(
            models.fbankModel, models.embeddingModel,
            PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
        SegmentationOutput one;
        one.logProbs = {{{0.0f}}};
        one.speakerWeights = {{{1.0f}}};
        one.numChunks = one.numFrames = one.numSpeakers = 1;
        one.chunkOffsets = {0};
        one.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
        (void)extractor.extractEmbeddings(
            std::vector<float>(static_cast<std::size_t>(std::max<std::int64_t>(windowSamples, 0)),
                               0.0f),
            one);
        logger_.debug("Embedding stack prewarmed in " + fixed("%.3f", secondsSince(start)) + "s");
    } catch (const std::exception& error) {
        logger_.debug(std::string("Embedding prewarm skipped: ") + error.what());
    }
}

Async::Task<OfflineDiarizationRun> OfflineDiarizerManager::process(std::vector<float> audio,
                                                                   Progress progress) {
    auto source = std::make_shared<const ArrayAudioSampleSource>(std::move(audio));
    OfflineDiarizationRun run = co_await process(source, std::move(progress), 0.0);
    co_return run;
}

Async::Task<OfflineDiarizationRun> OfflineDiarizerManager::process(std::filesystem::path audioFile,
                                                                   Progress progress) {
    using namespace offline_diarizer_detail;
    const auto start = Clock::now();
    // The scratch file is unlinked as soon as it is mapped, so nothing is left behind whatever
    // happens to the run.
    std::shared_ptr<const AudioSampleSource> source = MappedAudioSampleSource::fromFile(
        audioFile, static_cast<double>(config_.segmentation.sampleRate));
    const double loadingSeconds = secondsSince(start);
    OfflineDiarizationRun run = co_await process(source, std::move(progress), loadingSeconds);
    co_return run;
}

Async::Task<OfflineDiarizationRun> OfflineDiarizerManager::process(
    std::shared_ptr<const AudioSampleSource> audioSource, Progress progress,
    double audioLoadingSeconds) {
    using namespace offline_diarizer_detail;
    const OfflineDiarizerConfig config = config_;
    config.validate();
    if (!models_) {
        const Async::TaskContext context = co_await Async::currentContext();
        std::function<int()> load = [this, check = checkOf(context.cancellation)] {
            prepareModels(std::nullopt, std::nullopt, false, check);
            return 0;
        };
        (void)co_await TessaronCore::runBlocking(std::move(load));
    }
    if (!models_)
        throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
    const OfflineDiarizerModels models = *models_;
    const auto processingStart = Clock::now();

    const std::int64_t sampleCount = audioSource->sampleCount();
    const std::int64_t step = config.segmentation.stepSamples();
    const int expectedWindows = static_cast<int>(
        std::clamp<std::int64_t>((std::max<std::int64_t>(sampleCount, 0) + step - 1) / step, 1,
                                 std::numeric_limits<int>::max()));
    Async::Channel<SegmentationChunk> channel(Async::BufferingPolicy::unbounded());

    auto segmentationWork = [audioSource, models, config, channel, progress,
                             expectedWindows]() -> Async::Task<SegmentationResult> {
        const Async::TaskContext context = co_await Async::currentContext();
        const CancellationCheck isCancelled = checkOf(context.cancellation);
        SegmentationResult result;
        std::exception_ptr failure;
        try {
            OfflineSegmentationProcessor processor;
            const auto start = Clock::now();
            const OfflineSegmentationProcessor::ChunkHandler handler =
                [&](const SegmentationChunk& chunk) {
                    if (progress)
                        progress(chunk.chunkIndex + 1, expectedWindows);
                    return channel.yield(chunk).kind ==
                           Async::YieldResult<SegmentationChunk>::Kind::terminated;
                };
            if (!models.segmentationModel)
                throw OfflineDiarizationError::modelNotLoaded("Segmentation");
            result.output = processor.process(*audioSource, *models.segmentationModel,
                                              config.segmentation, handler, isCancelled);
            result.seconds = secondsSince(start);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            channel.finish(failure);
            std::rethrow_exception(failure);
        }
        channel.finish();
        co_return result;
    };
    auto embeddingWork = [audioSource, models, config, channel]() -> Async::Task<EmbeddingResult> {
        const Async::TaskContext context = co_await Async::currentContext();
        const CancellationCheck isCancelled = checkOf(context.cancellation);
        const OfflineEmbeddingExtractor extractor(
            models.fbankModel, models.embeddingModel,
            PLDATransform(models.pldaRhoModel, models.pldaPsi), config);
        const auto start = Clock::now();
        OfflineEmbeddingExtractor::EmbeddingRun run(extractor, *audioSource);
        while (auto chunk = co_await channel.next())
            run.consume(*chunk, isCancelled);
        EmbeddingResult result;
        result.embeddings = run.finish();
        result.seconds = secondsSince(start);
        co_return result;
    };
    auto& pool = Async::ThreadPool::shared();
    const auto segmentationTask = Async::spawn(pool, std::move(segmentationWork));
    const auto embeddingTask = Async::spawn(pool, std::move(embeddingWork));

    std::optional<SegmentationResult> segmentation;
    std::optional<EmbeddingResult> embedding;
    std::exception_ptr failure;
    try {
        segmentation = co_await segmentationTask.value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            embedding = co_await embeddingTask.value();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        segmentationTask.cancel();
        embeddingTask.cancel();
        channel.finish(failure);
        std::rethrow_exception(failure);
    }
    const std::vector<TimedEmbedding>& embeddings = embedding->embeddings;
    logger_.debug("Segmentation completed in " +
                  TessaronCore::Logging::describe(segmentation->seconds) + "s (async)");
    logger_.debug("Embedding extraction produced " + std::to_string(embeddings.size()) +
                  " vectors in " + TessaronCore::Logging::describe(embedding->seconds) +
                  "s (async)");
    if (embeddings.empty())
        throw OfflineDiarizationError::noSpeechDetected();

    const auto clusteringStart = Clock::now();
    const Clustering clustering = cluster(segmentation->output, embeddings);
    const double clusteringSeconds = secondsSince(clusteringStart);

    OfflineReconstruction::ReembedSpan reembed;
    std::shared_ptr<const OfflineEmbeddingExtractor> reembedder;
    if (config.zeroVoteReembed.enabled && !clustering.centroids.empty()) {
        reembedder = std::make_shared<const OfflineEmbeddingExtractor>(
            models.fbankModel, models.embeddingModel,
            PLDATransform(models.pldaRhoModel, models.pldaPsi), config);
        reembed = [reembedder, audioSource](double start,
                                            double end) -> std::optional<std::vector<float>> {
            try {
                return reembedder->embedSpan(*audioSource, start, end);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
    }
    const OfflineReconstruction reconstruction(
        config, AppLogger(AppLogger::defaultSubsystem(), "OfflineReconstruction"));
    OfflineDiarizationRun run;
    run.result.segments = reconstruction.reconstruct(
        segmentation->output, clustering.chunkAssignments, clustering.centroids, reembed);
    run.result.speakerDatabase = OfflineReconstruction::speakerDatabase(run.result.segments);

    if (config.exportSettings.embeddingsPath) {
        try {
            exportEmbeddings(embeddings, clustering.assignments,
                             *config.exportSettings.embeddingsPath);
        } catch (const std::exception& error) {
            run.exportFailure = error.what();
            logger_.error(std::string("Embeddings export failed; the diarization is kept: ") +
                          error.what());
        }
    }
    if (config.exposeChunkEmbeddings) {
        if (embeddings.size() == clustering.assignments.size()) {
            // Non-finite embeddings belong to no speaker and are left out.
            std::vector<TimedEmbedding> assigned;
            std::vector<int> clusters;
            for (std::size_t i = 0; i < embeddings.size(); ++i)
                if (clustering.assignments[i] >= 0) {
                    assigned.push_back(embeddings[i]);
                    clusters.push_back(clustering.assignments[i]);
                }
            run.result.chunkEmbeddings = VBxClustering::makeChunkEmbeddings(assigned, clusters);
        } else {
            logger_.warning("buildPublicChunkEmbeddings: timedEmbeddings.count (" +
                            std::to_string(embeddings.size()) + ") != assignments.count (" +
                            std::to_string(clustering.assignments.size()) +
                            "); chunkEmbeddings will be empty");
            run.result.chunkEmbeddings = std::vector<ChunkEmbedding>{};
        }
    }
    const double total = secondsSince(processingStart);
    run.result.timings = PipelineTimings(
        models.compilationDuration, audioLoadingSeconds, segmentation->seconds, embedding->seconds,
        clusteringSeconds,
        std::max(0.0, total - segmentation->seconds - embedding->seconds - clusteringSeconds));
    co_return run;
}

OfflineDiarizerManager::Clustering OfflineDiarizerManager::cluster(
    const SegmentationOutput& segmentation, const std::vector<TimedEmbedding>& embeddings) const {
    using namespace offline_diarizer_detail;
    const auto start = Clock::now();
    const std::size_t count = embeddings.size();
    std::vector<std::vector<double>> vectors(count);
    for (std::size_t i = 0; i < count; ++i)
        vectors[i].assign(embeddings[i].embedding256.begin(), embeddings[i].embedding256.end());
    const std::vector<std::size_t> valid = validEmbeddingIndices(embeddings);
    logger_.debug("Clustering will use " + std::to_string(valid.size()) + "/" +
                  std::to_string(count) + " embeddings (NaN filtered)");
    // Clustering NaN gives meaningless speakers; a run without one finite embedding has none.
    if (valid.empty())
        throw OfflineDiarizationError::noSpeechDetected();
    std::vector<std::vector<double>> selected;
    std::vector<std::vector<double>> rho;
    for (const std::size_t i : valid) {
        selected.push_back(vectors[i]);
        rho.push_back(embeddings[i].rho128);
    }

    std::vector<int> labels = selected.size() == 1
                                  ? std::vector<int>{0}
                                  : AHCClustering().cluster(selected, config_.clustering.threshold);
    const auto& counts = config_.clustering;
    const bool bounded = counts.numSpeakers || counts.minSpeakers || counts.maxSpeakers;
    VBxOutput vbx;
    bool rhoUsable = !rho.empty() && std::ranges::all_of(rho, [&](const auto& row) {
        return row.size() == rho.front().size() && !row.empty();
    });
    if (rhoUsable && !labels.empty()) {
        std::optional<SpeakerCountConstraints> constraints;
        if (bounded)
            constraints = SpeakerCountConstraints::resolve(static_cast<int>(selected.size()),
                                                           counts.numSpeakers, counts.minSpeakers,
                                                           counts.maxSpeakers);
        const VBxClustering clustering(config_, models_ ? models_->pldaPsi : std::vector<double>{});
        vbx = clustering.cluster(rho, selected, labels, constraints);
    } else {
        vbx.hardClusters = {labels};
        vbx.numClusters = labels.empty() ? 0 : *std::ranges::max_element(labels) + 1;
    }

    Clustering result;
    result.centroids = deriveCentroids(selected, vbx, labels, bounded);
    if (result.centroids.empty())
        result.centroids = meanCentroid(selected);
    result.assignments = assignToNearestCentroid(vectors, result.centroids);
    result.chunkAssignments = chunkAssignments(segmentation, embeddings, result.assignments,
                                               static_cast<int>(result.centroids.size()));
    const std::string seconds = TessaronCore::Logging::describe(secondsSince(start));
    if (result.assignments.empty())
        logger_.debug("Clustering completed in " + seconds + "s with no assignments");
    else
        logger_.debug("Clustering completed in " + seconds + "s with " +
                      std::to_string(result.centroids.size()) +
                      " centroids (assignment histogram: " + histogramText(result.assignments) +
                      ")");
    return result;
}

std::vector<std::size_t> OfflineDiarizerManager::validEmbeddingIndices(
    const std::vector<TimedEmbedding>& embeddings) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < embeddings.size(); ++i)
        if (std::ranges::all_of(embeddings[i].embedding256,
                                [](float value) { return std::isfinite(value); }))
            indices.push_back(i);
    return indices;
}

std::vector<int> OfflineDiarizerManager::assignToNearestCentroid(
    const std::vector<std::vector<double>>& vectors,
    const std::vector<std::vector<double>>& centroids) {
    using namespace offline_diarizer_detail;
    std::vector<int> assignments(vectors.size(), 0);
    if (centroids.empty())
        return assignments;
    std::vector<std::vector<double>> normalized;
    for (const auto& centroid : centroids)
        normalized.push_back(l2Normalized(centroid));
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        if (!allFinite(vectors[i])) {
            assignments[i] = -1;
            continue;
        }
        const std::vector<double> vector = l2Normalized(vectors[i]);
        double best = -std::numeric_limits<double>::infinity();
        int bestIndex = 0;
        for (std::size_t c = 0; c < normalized.size(); ++c) {
            double dot = 0;
            if (normalized[c].size() == vector.size())
                for (std::size_t d = 0; d < vector.size(); ++d)
                    dot += vector[d] * normalized[c][d];
            if (dot > best) {
                best = dot;
                bestIndex = static_cast<int>(c);
            }
        }
        assignments[i] = bestIndex;
    }
    return assignments;
}

std::vector<std::vector<int>> OfflineDiarizerManager::chunkAssignments(
    const SegmentationOutput& segmentation, const std::vector<TimedEmbedding>& embeddings,
    const std::vector<int>& assignments, int centroidCount) {
    std::vector<std::vector<int>> matrix(
        static_cast<std::size_t>(std::max(segmentation.numChunks, 0)),
        std::vector<int>(static_cast<std::size_t>(std::max(segmentation.numSpeakers, 0)), -2));
    for (std::size_t i = 0; i < embeddings.size() && i < assignments.size(); ++i) {
        const auto& embedding = embeddings[i];
        if (embedding.chunkIndex < 0 ||
            static_cast<std::size_t>(embedding.chunkIndex) >= matrix.size())
            continue;
        auto& row = matrix[static_cast<std::size_t>(embedding.chunkIndex)];
        if (embedding.speakerIndex < 0 ||
            static_cast<std::size_t>(embedding.speakerIndex) >= row.size())
            continue;
        if (assignments[i] < 0 || assignments[i] >= centroidCount)
            continue;
        row[static_cast<std::size_t>(embedding.speakerIndex)] = assignments[i];
    }
    return matrix;
}

void OfflineDiarizerManager::exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                              const std::vector<int>& assignments,
                                              const std::filesystem::path& path) {
    using namespace offline_diarizer_detail;
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        const auto& embedding = embeddings[i];
        const bool finite =
            std::isfinite(embedding.startTime) && std::isfinite(embedding.endTime) &&
            std::ranges::all_of(embedding.embedding256, [](float v) { return std::isfinite(v); }) &&
            std::ranges::all_of(embedding.rho128, [](double v) { return std::isfinite(v); });
        if (!finite)
            throw OfflineDiarizationError::exportFailed("embedding " + std::to_string(i) +
                                                        " holds a value JSON cannot carry");
        nlohmann::ordered_json element;
        element["chunkIndex"] = embedding.chunkIndex;
        element["speakerIndex"] = embedding.speakerIndex;
        element["startFrame"] = embedding.startFrame;
        element["endFrame"] = embedding.endFrame;
        element["startTime"] = embedding.startTime;
        element["endTime"] = embedding.endTime;
        auto& values = element["embedding256"] = nlohmann::ordered_json::array();
        for (const float value : embedding.embedding256)
            values.push_back(shortestDouble(value));
        element["rho128"] = embedding.rho128;
        element["cluster"] = i < assignments.size() ? assignments[i] : -1;
        payload.push_back(std::move(element));
    }
    const std::string text = payload.dump();
    // A reader never sees half a file: write beside it, then rename over it.
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        stream.close();
        if (!stream) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw OfflineDiarizationError::exportFailed("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw OfflineDiarizationError::exportFailed("cannot replace " + path.string() + ": " +
                                                    error.message());
    }
    AppLogger(AppLogger::defaultSubsystem(), "OfflineDiarizer")
        .info("Exported " + std::to_string(payload.size()) + " embeddings to " + path.string());
}

}  // namespace Sonarith
