// Transcription of audio files: read whole, or streamed in voice-bounded chunks.

#include <algorithm>
#include <chrono>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/VoiceActivityDetector.h"
#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/BatchedTranscriptions.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Utilities/PipelineClock.h"
#include "Murmora/Utilities/TranscriptionUtilities.h"
#include "Platform/Async/Channel.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;
// How every file of one call is read incrementally.
struct StreamParameters {
    ChannelMode channelMode;
    double chunkDurationSeconds = 0;
    int maxBufferedChunks = 0;
    std::int64_t maxChunkLength = 0;
    std::shared_ptr<VoiceActivityDetector> detector;

    StreamParameters(const AudioInputOptions& input, std::int64_t windowSamples,
                     std::shared_ptr<VoiceActivityDetector> vad)
        : channelMode(input.channelMode),
          chunkDurationSeconds(input.audioLoadingMode.chunkDurationSeconds),
          maxBufferedChunks(input.audioLoadingMode.maxBufferedChunks),
          maxChunkLength(windowSamples),
          detector(std::move(vad)) {}

    Async::Channel<IncrementalFileChunk> open(const std::string& path) const {
        return AudioProcessor::incrementalChunks(path, channelMode, chunkDurationSeconds,
                                                 maxBufferedChunks, maxChunkLength, detector);
    }
};

// One file of a many-file incremental call, copied into its own task.
struct FileItem {
    std::weak_ptr<Murmora> engine;
    std::string path;
    StreamParameters stream;
    std::optional<DecodingOptions> options;
    TranscriptionCallback callback;
};

Async::Task<TranscriptionOutcome> transcribeFileItem(FileItem item) {
    const std::shared_ptr<Murmora> engine = item.engine.lock();
    if (!engine) {
        co_return TranscriptionOutcome::failure(std::make_exception_ptr(WhisperError(
            WhisperError::Case::transcriptionFailed, "Murmora instance was deallocated")));
    }
    std::exception_ptr error;
    try {
        Async::Channel<IncrementalFileChunk> chunks = item.stream.open(item.path);
        auto transcription = engine->transcribeChunkStream(
            std::move(chunks), std::move(item.options), std::move(item.callback), false);
        Murmora::Results results = co_await std::move(transcription);
        co_return TranscriptionOutcome::success(std::move(results));
    } catch (...) {
        error = std::current_exception();
    }
    co_return TranscriptionOutcome::failure(error);
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Async::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The chunk's results moved to its place in the file.
void placeInFile(const Murmora::Results& results, std::int64_t seekOffsetIndex) {
    const float seconds = static_cast<float>(seekOffsetIndex) / Constants::sampleRate;
    for (const std::shared_ptr<TranscriptionResult>& result : results) {
        std::vector<TranscriptionSegment> segments = result->segments();
        for (TranscriptionSegment& segment : segments)
            segment = TranscriptionUtilities::updateSegmentTimings(segment, seekOffsetIndex);
        result->setSegments(std::move(segments));
        result->setSeekTime(result->seekTime().value_or(0) + seconds);
    }
}

}  // namespace

void Murmora::setAudioTimings(std::optional<double> audioLoading,
                              std::optional<double> audioProcessing) {
    std::lock_guard lock(mutex_);
    if (audioLoading)
        currentTimings_.audioLoading = *audioLoading;
    if (audioProcessing)
        currentTimings_.audioProcessing = *audioProcessing;
}

void Murmora::reportTranscriptionState(TranscriptionState state) const {
    if (const TranscriptionStateCallback callback = transcriptionStateCallback())
        callback(state);
}

Async::Task<Murmora::Results> Murmora::transcribe(std::string audioPath,
                                                  std::optional<AudioInputOptions> inputOptions,
                                                  std::optional<DecodingOptions> decodeOptions,
                                                  TranscriptionCallback callback) {
    const AudioInputOptions input = inputOptions.value_or(audioInputOptions());
    if (input.audioLoadingMode.kind == AudioLoadingMode::Kind::incremental) {
        const SteadyClock::time_point start = SteadyClock::now();
        std::exception_ptr error;
        Murmora::Results results;
        try {
            const StreamParameters stream(input, windowSampleCount(), chunkingDetector());
            Async::Channel<IncrementalFileChunk> chunks = stream.open(audioPath);
            auto transcription = transcribeChunkStream(std::move(chunks), std::move(decodeOptions),
                                                       std::move(callback), true);
            results = co_await std::move(transcription);
        } catch (...) {
            error = std::current_exception();
        }
        const double seconds = secondsSince(start);
        setAudioTimings(seconds, std::nullopt);
        Logging::debug("Audio streaming and transcription time: " + Logging::describe(seconds));
        Logging::logCurrentMemoryUsage("Audio Streaming");
        if (error)
            std::rethrow_exception(error);
        co_return results;
    }

    reportTranscriptionState(TranscriptionState::convertingAudio);
    const SteadyClock::time_point start = SteadyClock::now();
    std::exception_ptr error;
    std::vector<float> samples;
    try {
        samples = AudioProcessor::loadAudioAsFloatArray(audioPath, input.channelMode);
    } catch (...) {
        error = std::current_exception();
    }
    const double seconds = secondsSince(start);
    setAudioTimings(seconds, std::nullopt);
    Logging::debug("Audio loading and convert time: " + Logging::describe(seconds));
    Logging::logCurrentMemoryUsage("Audio Loading and Convert");
    if (error)
        std::rethrow_exception(error);

    reportTranscriptionState(TranscriptionState::transcribing);
    Murmora::Results results;
    try {
        auto transcription = transcribe(std::move(samples), std::move(decodeOptions),
                                        std::move(callback), SegmentDiscoveryCallback());
        results = co_await std::move(transcription);
    } catch (...) {
        error = std::current_exception();
    }
    reportTranscriptionState(TranscriptionState::finished);
    if (error)
        std::rethrow_exception(error);
    co_return results;
}

Async::Task<Murmora::Results> Murmora::transcribeChunkStream(
    Async::Channel<IncrementalFileChunk> stream, std::optional<DecodingOptions> decodeOptions,
    TranscriptionCallback callback, bool reportsState) {
    if (decodeOptions && !decodeOptions->clipTimestamps.empty()) {
        // The reader is already running: end it, or it waits for its slots forever.
        stream.finish();
        throw WhisperError(WhisperError::Case::transcriptionFailed,
                           "clipTimestamps is not supported with AudioLoadingMode.incremental. "
                           "Use .fullFile, or transcribe the desired range as a separate call.");
    }
    if (reportsState)
        reportTranscriptionState(TranscriptionState::transcribing);

    Murmora::Results collected;
    std::exception_ptr streamError;
    std::exception_ptr firstChunkError;
    bool anySucceeded = false;
    try {
        while (std::optional<IncrementalFileChunk> next = co_await stream.next()) {
            IncrementalFileChunk chunk = std::move(*next);
            const std::int64_t offset = chunk.audioChunk.seekOffsetIndex;
            const std::size_t sampleCount = chunk.audioChunk.audioSamples.size();
            std::exception_ptr chunkError;
            Murmora::Results results;
            try {
                auto transcription =
                    transcribe(std::move(chunk.audioChunk.audioSamples), offset, decodeOptions,
                               callback, SegmentDiscoveryCallback());
                results = co_await std::move(transcription);
            } catch (...) {
                chunkError = std::current_exception();
            }
            // The slot is free whether the chunk succeeded or not.
            if (chunk.completionSignal)
                chunk.completionSignal();
            if (chunkError) {
                if (isCancellation(chunkError)) {
                    streamError = chunkError;
                    break;
                }
                // One failed chunk does not throw away the chunks already transcribed.
                if (!firstChunkError)
                    firstChunkError = chunkError;
                logFailedChunk(offset, sampleCount, chunkError);
                continue;
            }
            anySucceeded = true;
            placeInFile(results, offset);
            collected.insert(collected.end(), results.begin(), results.end());
        }
    } catch (...) {
        streamError = std::current_exception();
    }
    // A consumer cancelled while it waits for the next chunk sees the stream end, not an error:
    // what was collected by then is not the file's transcript.
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled && !streamError)
        streamError = std::make_exception_ptr(Async::CancellationError());
    if (streamError || (firstChunkError && !anySucceeded))
        stream.finish();
    if (reportsState)
        reportTranscriptionState(TranscriptionState::finished);
    if (streamError)
        std::rethrow_exception(streamError);
    if (firstChunkError && !anySucceeded)
        std::rethrow_exception(firstChunkError);
    std::stable_sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) {
        return a->seekTime().value_or(0) < b->seekTime().value_or(0);
    });
    co_return collected;
}

Async::Task<std::vector<TranscriptionOutcome>> Murmora::transcribeWithResults(
    std::vector<std::string> audioPaths, std::optional<AudioInputOptions> inputOptions,
    std::optional<DecodingOptions> decodeOptions, TranscriptionCallback callback) {
    const AudioInputOptions input = inputOptions.value_or(audioInputOptions());
    std::vector<TranscriptionOutcome> outcomes;
    if (input.audioLoadingMode.kind == AudioLoadingMode::Kind::fullFile) {
        reportTranscriptionState(TranscriptionState::convertingAudio);
        const SteadyClock::time_point start = SteadyClock::now();
        std::vector<AudioLoadResult> loads =
            AudioProcessor::loadAudio(audioPaths, input.channelMode);
        std::vector<std::vector<float>> arrays;
        for (AudioLoadResult& load : loads) {
            if (!load.error)
                arrays.push_back(std::move(load.samples));
        }
        const double seconds = secondsSince(start);
        setAudioTimings(seconds, std::nullopt);
        Logging::debug("Total Audio Loading and Converting Time: " + Logging::describe(seconds));
        reportTranscriptionState(TranscriptionState::transcribing);
        auto batch =
            transcribeWithResults(std::move(arrays), std::move(decodeOptions), std::move(callback));
        std::vector<TranscriptionOutcome> transcribed = co_await std::move(batch);
        std::size_t next = 0;
        for (const AudioLoadResult& load : loads) {
            if (load.error)
                outcomes.push_back(TranscriptionOutcome::failure(load.error));
            else
                outcomes.push_back(std::move(transcribed[next++]));
        }
        reportTranscriptionState(TranscriptionState::finished);
        co_return outcomes;
    }

    reportTranscriptionState(TranscriptionState::transcribing);
    const SteadyClock::time_point start = SteadyClock::now();
    const int limit = decodeOptions ? std::max(decodeOptions->concurrentWorkerCount, 0) : 0;
    const std::size_t count = audioPaths.size();
    const StreamParameters stream(input, windowSampleCount(), chunkingDetector());
    auto makeChild = [&](std::size_t index) {
        FileItem item{weak_from_this(), audioPaths[index], stream, decodeOptions, callback};
        return [item = std::move(item)]() mutable { return transcribeFileItem(std::move(item)); };
    };
    auto batches = transcribeInBatches(count, limit > 0 ? static_cast<std::size_t>(limit) : count,
                                       std::move(makeChild));
    std::vector<TranscriptionOutcome> transcribedFiles = co_await std::move(batches);
    outcomes = std::move(transcribedFiles);
    const double seconds = secondsSince(start);
    setAudioTimings(std::nullopt, seconds);
    Logging::debug("Total Audio Streaming and Transcription Time: " + Logging::describe(seconds));
    reportTranscriptionState(TranscriptionState::finished);
    co_return outcomes;
}

Async::Task<std::vector<std::optional<Murmora::Results>>> Murmora::transcribe(
    std::vector<std::string> audioPaths, std::optional<AudioInputOptions> inputOptions,
    std::optional<DecodingOptions> decodeOptions, TranscriptionCallback callback) {
    auto transcription = transcribeWithResults(std::move(audioPaths), std::move(inputOptions),
                                               std::move(decodeOptions), std::move(callback));
    const std::vector<TranscriptionOutcome> outcomes = co_await std::move(transcription);
    co_return resultsOfInputs(outcomes);
}

}  // namespace Murmora
