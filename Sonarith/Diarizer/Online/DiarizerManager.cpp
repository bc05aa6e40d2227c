#include "Sonarith/Diarizer/Online/DiarizerManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/Models/ModelNames.h"

namespace Sonarith {

namespace diarizer_manager_detail {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr std::size_t localSpeakers = 3;
constexpr float overlapLimit = 2;
constexpr float activeThreshold = 0.3f;
constexpr float overlapActiveThreshold = 0.15f;

}  // namespace diarizer_manager_detail

namespace dmd = diarizer_manager_detail;

AudioValidationResult AudioValidation::validateAudio(std::span<const float> samples) {
    AudioValidationResult result;
    result.durationSeconds = static_cast<float>(samples.size()) / 16000.0f;
    if (result.durationSeconds < 1.0f)
        result.issues.push_back("Audio too short (minimum 1 second)");
    if (samples.empty())
        result.issues.push_back("No audio data");
    if (calculateRMS(samples) < 0.01f)
        result.issues.push_back("Audio too quiet or silent");
    result.isValid = result.issues.empty();
    return result;
}

float AudioValidation::calculateRMS(std::span<const float> samples) {
    if (samples.empty())
        return 0;
    float sum = 0;
    for (const float sample : samples)
        sum += sample * sample;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

bool AudioValidation::validateEmbedding(const std::vector<float>& embedding) {
    if (embedding.empty())
        return false;
    float sum = 0;
    for (const float value : embedding) {
        if (!std::isfinite(value))
            return false;
        sum += value * value;
    }
    return std::sqrt(sum) > 0.1f;
}

const std::set<std::string>& DiarizerModelLoading::requiredModelNames() {
    static const std::set<std::string> names{ModelNames::Diarizer::segmentationFile,
                                             ModelNames::Diarizer::embeddingFile};
    return names;
}

ML::MLModelConfiguration DiarizerModelLoading::defaultConfiguration() {
    ML::MLModelConfiguration configuration;
    configuration.computeUnits = std::getenv("CI") != nullptr
                                     ? ML::MLComputeUnits::cpuAndNeuralEngine
                                     : ML::MLComputeUnits::all;
    return configuration;
}

DiarizerModels DiarizerModelLoading::load(const std::filesystem::path& localSegmentationModel,
                                          const std::filesystem::path& localEmbeddingModel,
                                          std::optional<ML::MLModelConfiguration> configuration) {
    AppLogger("DiarizerModels").info("Loading predownloaded models");
    const ML::MLModelConfiguration chosen = configuration.value_or(defaultConfiguration());
    const auto start = dmd::Clock::now();
    DiarizerModels models;
    models.segmentationModel = ML::MLModel::load(localSegmentationModel.string(), chosen);
    models.embeddingModel = ML::MLModel::load(localEmbeddingModel.string(), chosen);
    models.compilationDuration = dmd::secondsSince(start);
    return models;
}

std::filesystem::path DiarizerModelLoading::defaultModelsDirectory() {
    return DownloadUtils::defaultModelsDirectory(Repo::diarizer);
}

Async::Task<DiarizerModels> DiarizerModelLoading::download(
    std::optional<std::filesystem::path> folder,
    std::optional<ML::MLModelConfiguration> configuration, DownloadProgressHandler progressHandler,
    std::optional<DownloadSessionConfiguration> sessionConfiguration) {
    AppLogger("DiarizerModels").info("Checking for diarizer models...");
    const auto start = dmd::Clock::now();
    const std::filesystem::path directory = folder.value_or(defaultModelsDirectory());
    const ML::MLModelConfiguration chosen = configuration.value_or(defaultConfiguration());
    ModelLoadRequest request;
    request.repo = Repo::diarizer;
    request.modelNames.assign(requiredModelNames().begin(), requiredModelNames().end());
    request.directory = directory.parent_path();
    request.computeUnits = chosen.computeUnits;
    request.progressHandler = std::move(progressHandler);
    request.sessionConfiguration = std::move(sessionConfiguration);
    // The load logs the host once per process and repairs a broken cache once.
    LoadedModels loaded = co_await DownloadUtils::loadModelsWithAutoRecovery(std::move(request));
    const auto segmentation = loaded.find(ModelNames::Diarizer::segmentationFile);
    const auto embedding = loaded.find(ModelNames::Diarizer::embeddingFile);
    if (segmentation == loaded.end() || !segmentation->second || embedding == loaded.end() ||
        !embedding->second)
        throw DiarizerError::modelDownloadFailed();
    DiarizerModels models;
    models.segmentationModel = segmentation->second;
    models.embeddingModel = embedding->second;
    models.compilationDuration = dmd::secondsSince(start);
    co_return models;
}

Async::Task<DiarizerModels> DiarizerModelLoading::downloadIfNeeded(
    std::optional<std::filesystem::path> folder,
    std::optional<ML::MLModelConfiguration> configuration, DownloadProgressHandler progressHandler,
    std::optional<DownloadSessionConfiguration> sessionConfiguration) {
    // The task is lazy and keeps its own copies of the arguments.
    return download(folder ? std::move(folder) : defaultModelsDirectory(), std::move(configuration),
                    std::move(progressHandler), std::move(sessionConfiguration));
}

DiarizerManager::DiarizerManager(DiarizerConfig config)
    : speakerManager(config.clusteringThreshold * 1.2f, config.clusteringThreshold * 0.8f,
                     config.minSpeechDuration, config.minEmbeddingUpdateDuration),
      logger_("Diarizer"),
      config_(config) {}

void DiarizerManager::initialize(DiarizerModels models) {
    logger_.info("Initializing diarization system");
    embeddingExtractor_.emplace(models.embeddingModel);
    logger_.info("EmbeddingExtractor initialized with embedding model");
    models_ = std::move(models);
}

void DiarizerManager::cleanup() {
    models_.reset();
    logger_.info("Diarization resources cleaned up");
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
    speakerManager.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

DiarizationResult DiarizerManager::performCompleteDiarization(
    std::span<const float> samples, int sampleRate, double atTime,
    const ProgressCallback& progressCallback) {
    if (!models_)
        throw DiarizerError::notInitialized();
    if (sampleRate <= 0 || sampleRate > maxSampleRate)
        throw DiarizerError::processingFailed("Sample rate " + std::to_string(sampleRate) +
                                              " is out of range");
    const double chunkSeconds = std::round(static_cast<double>(config_.chunkDuration));
    const double overlapSeconds = std::round(static_cast<double>(config_.chunkOverlap));
    // A chunk longer than the model's window would leave audio unsegmented, and one not longer
    // than its overlap could not advance.
    if (!(chunkSeconds > 0) || chunkSeconds > longestChunkSeconds || !(overlapSeconds >= 0) ||
        !(overlapSeconds < chunkSeconds))
        throw DiarizerError::processingFailed(
            "Chunk of " + speakerNumberText(static_cast<float>(chunkSeconds)) +
            " s with an overlap of " + speakerNumberText(static_cast<float>(overlapSeconds)) +
            " s cannot be processed");
    const auto chunkSize = static_cast<std::size_t>(chunkSeconds) * sampleRate;
    const auto overlapSize = static_cast<std::size_t>(overlapSeconds) * sampleRate;
    const std::size_t step = chunkSize - overlapSize;
    const std::size_t n = samples.size();

    std::vector<float> paddedChunk(std::max<std::size_t>(chunkSize, 1), 0.0f);
    std::vector<TimedSpeakerSegment> segments;
    double segmentationTotal = 0;
    double embeddingTotal = 0;
    double assignmentTotal = 0;
    for (std::size_t start = 0; start < n; start += step) {
        const std::size_t length = std::min(n - start, chunkSize);
        const double offset = atTime + static_cast<double>(start) / sampleRate;
        ChunkResult chunk =
            processChunk(samples.subspan(start, length), offset, paddedChunk, chunkSize);
        segments.insert(segments.end(), std::make_move_iterator(chunk.segments.begin()),
                        std::make_move_iterator(chunk.segments.end()));
        if (progressCallback)
            progressCallback(static_cast<double>(std::min(start + step, n)) /
                             static_cast<double>(n));
        segmentationTotal += chunk.segmentationSeconds;
        embeddingTotal += chunk.embeddingSeconds;
        assignmentTotal += chunk.assignmentSeconds;
    }
    if (progressCallback)
        progressCallback(1.0);

    const auto postStart = dmd::Clock::now();
    DiarizationResult result;
    result.segments = segments;
    const double postProcessing = dmd::secondsSince(postStart);
    if (!config_.debugMode)
        return result;
    std::map<std::string, std::vector<float>> database;
    for (const auto& [id, speaker] : speakerManager.speakerDatabase())
        database.emplace(id, speaker.currentEmbedding);
    result.speakerDatabase = std::move(database);
    PipelineTimings timings(models_->compilationDuration, 0, segmentationTotal, embeddingTotal,
                            assignmentTotal, postProcessing);
    result.timings = timings;
    return result;
}

DiarizerManager::ChunkResult DiarizerManager::processChunk(std::span<const float> chunk,
                                                           double chunkOffset,
                                                           std::vector<float>& paddedChunk,
                                                           std::size_t chunkSize) {
    ChunkResult result;
    auto start = dmd::Clock::now();
    if (paddedChunk.size() != chunkSize)
        paddedChunk.assign(chunkSize, 0.0f);
    std::fill(paddedChunk.begin(), paddedChunk.end(), 0.0f);
    std::copy_n(chunk.begin(), std::min(chunkSize, chunk.size()), paddedChunk.begin());
    const SegmentationProcessor::Activity activity = segmentationProcessor_.getSegments(
        paddedChunk, *models_->segmentationModel, segmentationChunkSamples);
    if (activity.empty() || activity.front().empty())
        throw DiarizerError::processingFailed("Segmentation returned no frames");
    const std::vector<std::vector<float>>& frames = activity.front();
    result.segmentationSeconds = dmd::secondsSince(start);

    start = dmd::Clock::now();
    if (!embeddingExtractor_)
        throw DiarizerError::notInitialized();
    std::vector<std::vector<float>> cleanMasks(dmd::localSpeakers,
                                               std::vector<float>(frames.size(), 0.0f));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        float sum = 0;
        for (const float value : frames[f])
            sum += value;
        if (sum >= dmd::overlapLimit)
            continue;
        for (std::size_t k = 0; k < dmd::localSpeakers && k < frames[f].size(); ++k)
            cleanMasks[k][f] = frames[f][k];
    }
    const std::vector<std::vector<float>> embeddings =
        embeddingExtractor_->getEmbeddings(paddedChunk, cleanMasks, config_.minActiveFramesCount);
    result.embeddingSeconds = dmd::secondsSince(start);

    start = dmd::Clock::now();
    std::vector<float> activities(dmd::localSpeakers, 0.0f);
    for (const auto& frame : frames) {
        for (std::size_t k = 0; k < dmd::localSpeakers && k < frame.size(); ++k)
            activities[k] += frame[k];
    }
    std::vector<std::string> speakerIds(dmd::localSpeakers);
    for (std::size_t k = 0; k < dmd::localSpeakers && k < embeddings.size(); ++k) {
        if (!(activities[k] > config_.minActiveFramesCount))
            continue;
        if (!AudioValidation::validateEmbedding(embeddings[k]))
            continue;
        const float speech = activities[k] * static_cast<float>(frameStepSeconds);
        // The database refuses and logs an embedding of the wrong length itself.
        if (const auto speaker = speakerManager.assignSpeaker(embeddings[k], speech))
            speakerIds[k] = speaker->id;
    }
    result.assignmentSeconds = dmd::secondsSince(start);
    result.segments = createTimedSegments(frames, embeddings, speakerIds, activities, chunkOffset,
                                          frameStepSeconds);
    return result;
}

std::vector<TimedSpeakerSegment> DiarizerManager::createTimedSegments(
    const std::vector<std::vector<float>>& binarizedSegments,
    const std::vector<std::vector<float>>& embeddings, const std::vector<std::string>& speakerIds,
    const std::vector<float>& speakerActivities, double chunkOffset, double frameStep) const {
    std::vector<TimedSpeakerSegment> segments;
    const std::size_t frameCount = binarizedSegments.size();
    const auto value = [&](std::size_t f, std::size_t k) {
        return k < binarizedSegments[f].size() ? binarizedSegments[f][k] : 0.0f;
    };
    for (std::size_t j = 0; j < dmd::localSpeakers && j < speakerActivities.size(); ++j) {
        if (!(speakerActivities[j] >= config_.minActiveFramesCount))
            continue;
        const auto emit = [&](std::size_t a, std::size_t b) {
            if (j >= speakerIds.size() || j >= embeddings.size() || speakerIds[j].empty())
                return;
            const double startTime = chunkOffset + frameStep * static_cast<double>(a);
            const double endTime = chunkOffset + frameStep * static_cast<double>(b);
            if (!(static_cast<float>(endTime - startTime) >= config_.minSpeechDuration))
                return;
            float sum = 0;
            for (const float v : embeddings[j])
                sum += v * v;
            const float quality = (speakerActivities[j] / static_cast<float>(b - a)) *
                                  std::min(std::sqrt(sum) / 10.0f, 1.0f);
            segments.emplace_back(speakerIds[j], embeddings[j], static_cast<float>(startTime),
                                  static_cast<float>(endTime), quality);
        };
        std::optional<std::size_t> open;
        for (std::size_t f = 0; f < frameCount; ++f) {
            bool otherLoud = false;
            for (std::size_t k = 0; k < dmd::localSpeakers; ++k)
                otherLoud = otherLoud || (k != j && value(f, k) > dmd::activeThreshold);
            const float threshold = otherLoud ? dmd::overlapActiveThreshold : dmd::activeThreshold;
            const bool active = value(f, j) > threshold;
            if (active && !open) {
                open = f;
            } else if (!active && open) {
                emit(*open, f);
                open.reset();
            }
        }
        if (open)
            emit(*open, frameCount);
    }
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.startTimeSeconds < b.startTimeSeconds;
    });
    return segments;
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> clip) const {
    if (!embeddingExtractor_ || !models_)
        throw DiarizerError::notInitialized();
    const auto& outputs = models_->segmentationModel->modelDescription().outputDescriptionsByName;
    const auto output = outputs.find("segments");
    if (output == outputs.end() || !output->second.multiArrayConstraint ||
        output->second.multiArrayConstraint->shape.size() < 2)
        throw DiarizerError::processingFailed(
            "Cannot determine segmentation frame count from model output shape");
    const auto frames = static_cast<std::size_t>(
        std::max<std::int64_t>(output->second.multiArrayConstraint->shape[1], 0));
    const auto embeddings =
        embeddingExtractor_->getEmbeddings(clip, {std::vector<float>(frames, 1.0f)}, 10.0f);
    if (embeddings.empty())
        throw DiarizerError::embeddingExtractionFailed();
    return embeddings.front();
}

}  // namespace Sonarith
