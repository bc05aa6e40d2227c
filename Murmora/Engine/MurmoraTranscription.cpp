// Transcription of one sample array and language identification on the loaded models.

#include <algorithm>
#include <exception>

#include "Murmora/Audio/AudioProcessing.h"
#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/Constants.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Engine/Murmora.h"
#include "Murmora/Engine/TranscribeTask.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Murmora/Utilities/TranscriptionUtilities.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace fs = std::filesystem;
using TessaronCore::Logging;

namespace {

// The callback that hears of segments found in samples starting `offset` samples into the whole
// recording: it sees them where they lie in the recording.
Murmora::SegmentDiscoveryCallback shiftedBy(Murmora::SegmentDiscoveryCallback callback,
                                            std::int64_t offset) {
    if (!callback || offset <= 0)
        return callback;
    return
        [callback = std::move(callback), offset](const std::vector<TranscriptionSegment>& found) {
            std::vector<TranscriptionSegment> shifted;
            shifted.reserve(found.size());
            for (const auto& segment : found)
                shifted.push_back(TranscriptionUtilities::updateSegmentTimings(segment, offset));
            callback(shifted);
        };
}

}  // namespace

Async::Task<void> Murmora::loadModelsIfNeeded() {
    std::optional<Async::TaskHandle<void>> running;
    {
        // Checked and started under one hold of the lock, so no run can slip in between a
        // finished load and its check and load the models again.
        std::lock_guard lock(mutex_);
        if (!inflightOperation_ && modelState_ == ModelState::loaded)
            co_return;
        if (!inflightOperation_)
            running = startModelOperationLocked(ModelOperation::load);
        else if (inflightOperation_->kind == ModelOperation::load)
            running = inflightOperation_->handle;
    }
    if (running) {
        co_await running->value();
        co_return;
    }
    // A prewarm or unload is running: the load waits for it.
    co_await loadModels();
}

std::int64_t Murmora::windowSampleCount() const {
    // A caller may have replaced the feature stage with none.
    const std::shared_ptr<FeatureExtracting> extractor = featureExtractor();
    if (!extractor)
        return Constants::windowSampleCount;
    return extractor->windowSamples().value_or(Constants::windowSampleCount);
}

Async::Task<Murmora::Results> Murmora::transcribe(std::vector<float> audioArray,
                                                  std::optional<DecodingOptions> decodeOptions,
                                                  TranscriptionCallback callback,
                                                  SegmentDiscoveryCallback segmentCallback) {
    auto transcription = transcribe(std::move(audioArray), 0, std::move(decodeOptions),
                                    std::move(callback), std::move(segmentCallback));
    Results results = co_await std::move(transcription);
    co_return results;
}

Async::Task<Murmora::Results> Murmora::transcribe(std::vector<float> audioArray,
                                                  std::int64_t audioArrayOffset,
                                                  std::optional<DecodingOptions> decodeOptions,
                                                  TranscriptionCallback callback,
                                                  SegmentDiscoveryCallback segmentCallback) {
    Results results;
    const bool chunked = decodeOptions &&
                         decodeOptions->chunkingStrategy == ChunkingStrategy::vad &&
                         static_cast<std::int64_t>(audioArray.size()) > windowSampleCount();
    if (chunked) {
        // The chunks' segments go to the engine's own callback, moved by the batch.
        auto chunking = transcribeWithVAD(std::move(audioArray), audioArrayOffset, *decodeOptions,
                                          std::move(callback));
        results = co_await std::move(chunking);
    } else {
        SegmentDiscoveryCallback chosen =
            segmentCallback ? std::move(segmentCallback) : segmentDiscoveryCallback();
        auto run = runTranscribeTask(std::move(audioArray), decodeOptions, std::move(callback),
                                     shiftedBy(std::move(chosen), audioArrayOffset));
        results = co_await std::move(run);
    }
    if (decodeOptions && decodeOptions->verbose) {
        Logging::info("Total Transcription Results: " + std::to_string(results.size()));
        for (std::size_t index = 0; index < results.size(); ++index) {
            Logging::debug("[Result " + std::to_string(index) + "]");
            results[index]->logSegmentLines();
        }
    }
    co_return results;
}

std::shared_ptr<TranscribeTask> Murmora::setupTranscribeTask(
    TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
    std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<AudioEncoding> audioEncoder,
    std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
    std::shared_ptr<WhisperTokenizer> tokenizer) {
    return std::make_shared<TranscribeTask>(currentTimings, std::move(progress),
                                            std::move(audioProcessor), std::move(audioEncoder),
                                            std::move(featureExtractor), std::move(segmentSeeker),
                                            std::move(textDecoder), std::move(tokenizer));
}

Async::Task<Murmora::Results> Murmora::runTranscribeTask(
    std::vector<float> audioArray, std::optional<DecodingOptions> decodeOptions,
    TranscriptionCallback callback, SegmentDiscoveryCallback segmentCallback) {
    co_await loadModelsIfNeeded();
    const std::shared_ptr<WhisperTokenizer> runTokenizer = tokenizer();
    if (!runTokenizer)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");

    std::shared_ptr<TranscriptionResult> result;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        co_await Async::checkCancellation();
        auto child = std::make_shared<Progress>();
        {
            std::lock_guard lock(mutex_);
            progress_->setTotalUnitCount(std::max<std::int64_t>(progress_->totalUnitCount(), 1));
            progress_->addChild(child, 1);
        }
        std::shared_ptr<TranscribeTask> task =
            setupTranscribeTask(currentTimings(), child, audioProcessor(), audioEncoder(),
                                featureExtractor(), segmentSeeker(), textDecoder(), runTokenizer);
        task->setSegmentDiscoveryCallback(std::move(segmentCallback));
        auto run = task->transcribe(audioArray, decodeOptions, std::move(callback));
        result = co_await std::move(run);
    } catch (const Async::CancellationError&) {
        cancelled = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (cancelled)
            setProgress(std::make_shared<Progress>());
        std::rethrow_exception(failure);
    }
    if (decodeOptions && decodeOptions->verbose)
        result->logTimingsReport();
    {
        // The next run starts counting from zero once every run in flight has finished.
        std::lock_guard lock(mutex_);
        if (progress_->isFinished())
            progress_ = std::make_shared<Progress>();
    }
    co_return Results{result};
}

Async::Task<LanguageDetection> Murmora::detectLanguage(std::string audioPath) {
    std::error_code ignored;
    if (!fs::exists(audioPath, ignored))
        throw WhisperError(WhisperError::Case::loadAudioFailed,
                           "Resource path does not exist " + audioPath);
    Audio::PCMBuffer buffer =
        AudioProcessor::loadAudio(audioPath, ChannelMode::sumChannels(), 0.0, 30.0);
    std::vector<float> samples = AudioProcessor::convertBufferToArray(buffer, 1024);
    auto detection = detectLanguage(std::move(samples));
    LanguageDetection detected = co_await std::move(detection);
    co_return detected;
}

Async::Task<LanguageDetection> Murmora::detectLanguage(std::vector<float> audioArray) {
    co_await loadModelsIfNeeded();
    const std::shared_ptr<TextDecoding> decoder = textDecoder();
    if (!decoder->isModelMultilingual())
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "Language detection not supported for this model");
    const std::shared_ptr<WhisperTokenizer> detectionTokenizer = tokenizer();
    if (!detectionTokenizer)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");

    DecodingOptions options;
    options.verbose = Logging::loggingEnabled();
    const std::vector<int> prompt{detectionTokenizer->specialTokens().startOfTranscriptToken};
    std::shared_ptr<DecodingInputsType> inputs = decoder->prepareDecoderInputs(prompt);

    std::optional<TessaronCore::MLMultiArray> window =
        audioProcessor()->padOrTrim(audioArray, 0, windowSampleCount());
    if (!window)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Audio samples are nil");
    auto audio = std::make_shared<TessaronCore::MLMultiArray>(std::move(*window));
    auto melling = featureExtractor()->logMelSpectrogram(audio);
    MLArrayRef mel = co_await std::move(melling);
    if (!mel)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Mel output is nil");
    auto encoding = audioEncoder()->encodeFeatures(mel);
    MLArrayRef encoderOutput = co_await std::move(encoding);
    if (!encoderOutput)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Encoder output is nil");

    auto sampler =
        std::make_shared<GreedyTokenSampler>(static_cast<TessaronCore::Float16>(0.0f),
                                             detectionTokenizer->specialTokens().endToken, options);
    DecodingResult result;
    std::exception_ptr failure;
    try {
        auto detection = decoder->detectLanguage(encoderOutput, inputs, sampler, options, 0.0f);
        result = co_await std::move(detection);
    } catch (const Async::CancellationError&) {
        // A cancelled caller hears of its cancellation, not of a detection that went wrong.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw WhisperError(WhisperError::Case::decodingFailed, "Language detection failed");
    co_return LanguageDetection{result.language, result.languageProbs};
}

}  // namespace Murmora
