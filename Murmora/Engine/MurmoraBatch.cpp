// Batch transcription of sample arrays and voice-activity chunked transcription.

#include <algorithm>

#include "Murmora/Audio/VADAudioChunker.h"
#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/Constants.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/BatchedTranscriptions.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Murmora/Utilities/TranscriptionUtilities.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;

TranscriptionOutcome failedOutcome(const std::string& message) {
    return TranscriptionOutcome::failure(
        std::make_exception_ptr(WhisperError(WhisperError::Case::transcriptionFailed, message)));
}

// What one array of a batch needs, copied into its own task.
struct BatchItem {
    std::weak_ptr<Murmora> engine;
    std::vector<float> samples;
    std::optional<DecodingOptions> options;
    TranscriptionCallback callback;
    Murmora::SegmentDiscoveryCallback segmentCallback;
};

Async::Task<TranscriptionOutcome> transcribeBatchItem(BatchItem item) {
    const std::shared_ptr<Murmora> engine = item.engine.lock();
    if (!engine)
        co_return failedOutcome("Murmora instance was deallocated");
    std::exception_ptr error;
    try {
        auto run = engine->transcribe(std::move(item.samples), std::move(item.options),
                                      std::move(item.callback), std::move(item.segmentCallback));
        Murmora::Results results = co_await std::move(run);
        co_return TranscriptionOutcome::success(std::move(results));
    } catch (...) {
        error = std::current_exception();
    }
    co_return TranscriptionOutcome::failure(error);
}

// The largest worker count among the options, an absent one counting as 0; a negative count
// counts as 0 too, so it never makes batches of no arrays.
std::size_t workerLimit(const std::vector<std::optional<DecodingOptions>>& options) {
    int limit = 0;
    for (const auto& entry : options)
        limit = std::max(limit, entry ? entry->concurrentWorkerCount : 0);
    return static_cast<std::size_t>(limit);
}

}  // namespace

Async::Task<std::vector<TranscriptionOutcome>> Murmora::transcribeWithOptions(
    std::vector<std::vector<float>> audioArrays,
    std::vector<std::optional<DecodingOptions>> decodeOptionsArray,
    std::optional<std::vector<std::int64_t>> seekOffsets, TranscriptionCallback callback) {
    std::vector<TranscriptionOutcome> outcomes;
    if (audioArrays.size() != decodeOptionsArray.size()) {
        outcomes.push_back(
            failedOutcome("The number of audio arrays and decoding options must be balanced."));
        co_return outcomes;
    }
    if (seekOffsets && seekOffsets->size() != audioArrays.size()) {
        outcomes.push_back(
            failedOutcome("The number of audio arrays and seek offset indexes must be balanced."));
        co_return outcomes;
    }
    const std::size_t count = audioArrays.size();
    const std::size_t limit = workerLimit(decodeOptionsArray);
    const SegmentDiscoveryCallback engineCallback = segmentDiscoveryCallback();
    auto makeChild = [&](std::size_t index) {
        const std::int64_t offset = seekOffsets ? (*seekOffsets)[index] : 0;
        BatchItem item{weak_from_this(), std::move(audioArrays[index]),
                       std::move(decodeOptionsArray[index]),
                       [callback, index](const TranscriptionProgress& progress) {
                           if (!callback)
                               return std::optional<bool>();
                           TranscriptionProgress numbered = progress;
                           numbered.windowId = static_cast<int>(index);
                           return callback(numbered);
                       },
                       [engineCallback, offset](const std::vector<TranscriptionSegment>& segments) {
                           if (!engineCallback)
                               return;
                           if (offset == 0)
                               return engineCallback(segments);
                           std::vector<TranscriptionSegment> shifted;
                           shifted.reserve(segments.size());
                           for (const TranscriptionSegment& segment : segments) {
                               shifted.push_back(
                                   TranscriptionUtilities::updateSegmentTimings(segment, offset));
                           }
                           engineCallback(shifted);
                       }};
        return [item = std::move(item)]() mutable { return transcribeBatchItem(std::move(item)); };
    };
    auto batches = transcribeInBatches(count, limit > 0 ? limit : count, std::move(makeChild));
    std::vector<TranscriptionOutcome> transcribed = co_await std::move(batches);
    co_return transcribed;
}

Async::Task<std::vector<TranscriptionOutcome>> Murmora::transcribeWithResults(
    std::vector<std::vector<float>> audioArrays, std::optional<DecodingOptions> decodeOptions,
    TranscriptionCallback callback) {
    std::vector<std::optional<DecodingOptions>> options(audioArrays.size(), decodeOptions);
    auto batch = transcribeWithOptions(std::move(audioArrays), std::move(options), std::nullopt,
                                       std::move(callback));
    std::vector<TranscriptionOutcome> outcomes = co_await std::move(batch);
    co_return outcomes;
}

Async::Task<std::vector<std::optional<Murmora::Results>>> Murmora::transcribe(
    std::vector<std::vector<float>> audioArrays, std::optional<DecodingOptions> decodeOptions,
    TranscriptionCallback callback) {
    auto batch = transcribeWithResults(std::move(audioArrays), std::move(decodeOptions),
                                       std::move(callback));
    const std::vector<TranscriptionOutcome> outcomes = co_await std::move(batch);
    co_return resultsOfInputs(outcomes);
}

Async::Task<Murmora::Results> Murmora::transcribeWithVAD(std::vector<float> audioArray,
                                                         std::int64_t audioArrayOffset,
                                                         DecodingOptions decodeOptions,
                                                         TranscriptionCallback callback) {
    VADAudioChunker chunker(16000, chunkingDetector());
    std::vector<AudioChunk> chunks =
        chunker.chunkAll(audioArray, windowSampleCount(), decodeOptions);
    audioArray = {};
    Logging::debug("Found " + std::to_string(chunks.size()) + " VAD chunks");
    // Each chunk's run adds one child of one unit.
    const std::shared_ptr<Progress> engineProgress = progress();
    if (engineProgress &&
        engineProgress->totalUnitCount() < static_cast<std::int64_t>(chunks.size()))
        engineProgress->setTotalUnitCount(static_cast<std::int64_t>(chunks.size()));

    DecodingOptions chunkOptions = decodeOptions;
    // The chunks already honour the clips.
    chunkOptions.clipTimestamps.clear();
    // The samples move to the batch; the merge needs only where each chunk starts.
    std::vector<std::vector<float>> arrays;
    std::vector<std::size_t> lengths;
    std::optional<std::vector<std::int64_t>> offsets(std::in_place);
    for (AudioChunk& chunk : chunks) {
        lengths.push_back(chunk.audioSamples.size());
        offsets->push_back(audioArrayOffset + chunk.seekOffsetIndex);
        arrays.push_back(std::move(chunk.audioSamples));
    }
    std::vector<std::optional<DecodingOptions>> optionsArray(chunks.size(), chunkOptions);
    auto batch = transcribeWithOptions(std::move(arrays), std::move(optionsArray),
                                       std::move(offsets), std::move(callback));
    const std::vector<TranscriptionOutcome> outcomes = co_await std::move(batch);
    // Chunks stopped by the caller's cancellation are not failed chunks to leave out: the call
    // itself was cancelled.
    co_await Async::checkCancellation();

    std::exception_ptr firstError;
    bool anySucceeded = false;
    for (std::size_t i = 0; i < outcomes.size() && i < chunks.size(); ++i) {
        if (outcomes[i].succeeded()) {
            anySucceeded = true;
            continue;
        }
        if (!firstError)
            firstError = outcomes[i].error;
        logFailedChunk(chunks[i].seekOffsetIndex, lengths[i], outcomes[i].error);
    }
    // A call whose every chunk failed has failed: an empty list would pass for silence.
    if (firstError && !anySucceeded)
        std::rethrow_exception(firstError);
    co_return chunker.updateSeekOffsetsForResults(outcomes, chunks);
}

std::shared_ptr<VoiceActivityDetector> Murmora::chunkingDetector() const {
    if (std::shared_ptr<VoiceActivityDetector> detector = voiceActivityDetector())
        return detector;
    return std::make_shared<EnergyVAD>(Constants::sampleRate, 1600, 0, 0.02f);
}

void Murmora::logFailedChunk(std::int64_t startSample, std::size_t sampleCount,
                             const std::exception_ptr& error) {
    const double start = static_cast<double>(startSample) / Constants::sampleRate;
    const double end = static_cast<double>(startSample + static_cast<std::int64_t>(sampleCount)) /
                       Constants::sampleRate;
    Logging::error("Transcription failed for the audio from " + TextUtilities::twoDecimals(start) +
                   "s to " + TextUtilities::twoDecimals(end) +
                   "s: " + TessaronCore::errorDescription(error));
}

}  // namespace Murmora
