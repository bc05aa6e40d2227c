#include "Murmora/Engine/TranscribeTask.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string_view>

#include "Murmora/Audio/AudioProcessing.h"
#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/Constants.h"
#include "Murmora/Core/Progress.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/DecodingInputs.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/SegmentSeeker.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/TokenizerConstants.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Murmora/Utilities/PipelineClock.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Float16;
using TessaronCore::Logging;

constexpr double sampleRate = Constants::sampleRate;

std::string seconds2(std::int64_t samples) {
    return TextUtilities::twoDecimals(static_cast<float>(samples) / static_cast<float>(sampleRate));
}

// The shortest decimal text that reads back as the same half-precision value, with a fractional
// part, as the engine prints its temperatures.
std::string halfText(Float16 value) {
    const double wide = static_cast<double>(value);
    if (std::isnan(wide))
        return "nan";
    if (std::isinf(wide))
        return wide < 0 ? "-inf" : "inf";
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, wide);
        if (static_cast<Float16>(std::strtod(text, nullptr)) == value)
            break;
    }
    std::string result = text;
    if (result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char character : text) {
        switch (character) {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                result += character;
        }
    }
    return result + "\"";
}

// The prompt's token texts in array notation: ["<|startoftranscript|>", "<|en|>"].
std::string promptText(const WhisperTokenizer& tokenizer, const std::vector<int>& prompt) {
    std::string text = "[";
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += quoted(tokenizer.tokenText(prompt[i]).value_or(""));
    }
    return text + "]";
}

std::string clipsText(const std::vector<SeekClip>& clips) {
    std::string text = "[";
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += "(start: " + std::to_string(clips[i].first) +
                ", end: " + std::to_string(clips[i].second) + ")";
    }
    return text + "]";
}

std::string scheduleText(const std::vector<Float16>& schedule) {
    std::string text = "[";
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += halfText(schedule[i]);
    }
    return text + "]";
}

// Three significant digits without an exponent: 0.123, 1.23, 12.3, 123, 1230.
std::string threeDigits(float value) {
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0.00" : std::to_string(value);
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, 2 - magnitude);
    const double scale = std::pow(10.0, std::max(0, magnitude - 2));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals,
                  std::round(static_cast<double>(value) / scale) * scale);
    return text;
}

bool isEmpty(const std::optional<std::string>& language) {
    return !language || language->empty();
}

std::optional<std::string> nonEmpty(const std::string& language) {
    if (language.empty())
        return std::nullopt;
    return language;
}

// Options a run cannot honour are refused before any work starts.
void checkRunOptions(const DecodingOptions& options) {
    TranscribeTask::temperatureSchedule(options);
    if (!std::isfinite(options.windowClipTime)) {
        throw WhisperError(WhisperError::Case::transcriptionFailed,
                           "Window clip time must be a finite number of seconds");
    }
    if (options.maxWindowSeek && *options.maxWindowSeek < 1) {
        throw WhisperError(WhisperError::Case::transcriptionFailed,
                           "Maximum window seek must be at least one sample");
    }
}

// windowClipTime × 16,000 in single precision, truncated, clamped to 0...count.
std::int64_t windowClipSamples(float windowClipTime, std::int64_t count) {
    const float product = windowClipTime * 16000.0f;
    if (!(product > 0))
        return 0;
    if (static_cast<double>(product) >= static_cast<double>(count))
        return count;
    return static_cast<std::int64_t>(product);
}

void logWordTimings(const std::vector<TranscriptionSegment>& segments) {
    Logging::debug("Word timestamps:");
    for (const auto& segment : segments) {
        for (const auto& word : segment.words.value_or(std::vector<WordTiming>{})) {
            Logging::debug("[" + threeDigits(word.start) + " -> " + threeDigits(word.end) +
                           "] prob: " + Logging::describe(word.probability) +
                           ", word: " + word.word);
        }
    }
}

void logSegments(const std::vector<TranscriptionSegment>& segments) {
    Logging::debug("Segments for window:");
    for (const auto& segment : segments) {
        Logging::debug("[" + TextUtilities::twoDecimals(segment.start) + " --> " +
                       TextUtilities::twoDecimals(segment.end) + "] " + segment.text);
    }
}

void foldDecodingTimings(TranscriptionTimings& into, const TranscriptionTimings& from) {
    into.firstTokenTime =
        into.firstTokenTime < from.firstTokenTime ? into.firstTokenTime : from.firstTokenTime;
    into.decodingPredictions += from.decodingPredictions;
    into.decodingFiltering += from.decodingFiltering;
    into.decodingSampling += from.decodingSampling;
    into.decodingKvCaching += from.decodingKvCaching;
    into.decodingNonPrediction += from.decodingNonPrediction;
    into.totalDecodingLoops += from.totalDecodingLoops;
    into.totalKVUpdateRuns += from.totalKVUpdateRuns;
}

}  // namespace

// What one run carries from window to window.
struct TranscribeTask::Run {
    const std::vector<float>& samples;
    DecodingOptions options;
    TranscriptionCallback callback;
    std::shared_ptr<DecodingInputsType> decoderInputs;
    std::vector<TranscriptionSegment> allSegments;
    std::vector<int> allTokens;
    std::optional<std::string> detectedLanguage;
};

TranscribeTask::TranscribeTask(TranscriptionTimings currentTimings,
                               std::shared_ptr<Progress> progress,
                               std::shared_ptr<AudioProcessing> audioProcessor,
                               std::shared_ptr<AudioEncoding> audioEncoder,
                               std::shared_ptr<FeatureExtracting> featureExtractor,
                               std::shared_ptr<SegmentSeeking> segmentSeeker,
                               std::shared_ptr<TextDecoding> textDecoder,
                               std::shared_ptr<WhisperTokenizer> tokenizer)
    : timings_(currentTimings),
      progress_(progress ? std::move(progress) : std::make_shared<Progress>()),
      audioEncoder_(std::move(audioEncoder)),
      featureExtractor_(std::move(featureExtractor)),
      segmentSeeker_(std::move(segmentSeeker)),
      textDecoder_(std::move(textDecoder)),
      audioProcessor_(audioProcessor ? std::move(audioProcessor)
                                     : std::make_shared<AudioProcessor>()),
      tokenizer_(std::move(tokenizer)) {
    // A missing stage would only show as a crash in the middle of a run.
    if (!tokenizer_)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    if (!audioEncoder_ || !featureExtractor_ || !segmentSeeker_ || !textDecoder_) {
        throw WhisperError(WhisperError::Case::modelsUnavailable,
                           "Transcription needs the mel, encoder, seeker and decoder stages");
    }
}

std::vector<Float16> TranscribeTask::temperatureSchedule(const DecodingOptions& options) {
    if (options.temperatureFallbackCount < 0) {
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "Temperature fallback count must not be negative, got " +
                               std::to_string(options.temperatureFallbackCount));
    }
    const auto base = static_cast<Float16>(options.temperature);
    const auto increment = static_cast<Float16>(options.temperatureIncrementOnFallback);
    std::vector<Float16> schedule;
    for (std::int64_t i = 0; i <= options.temperatureFallbackCount; ++i) {
        // Products and sums of two half values are exact in double, so each step rounds once.
        const auto step = static_cast<Float16>(static_cast<double>(static_cast<Float16>(i)) *
                                               static_cast<double>(increment));
        schedule.push_back(
            static_cast<Float16>(static_cast<double>(base) + static_cast<double>(step)));
    }
    return schedule;
}

std::vector<SeekClip> TranscribeTask::seekClips(std::int64_t sampleCount,
                                                const DecodingOptions& options) {
    std::vector<SeekClip> clips;
    for (SeekClip clip : options.prepareSeekClips(sampleCount)) {
        clip.first = std::min(clip.first, sampleCount);
        clip.second = std::min(clip.second, sampleCount);
        if (clip.first < clip.second)
            clips.push_back(clip);
    }
    return clips;
}

Async::Task<void> TranscribeTask::windowAudioPrepared(MLArrayRef, std::int64_t, std::int64_t) {
    co_return;
}

Async::Task<std::vector<TranscriptionSegment>> TranscribeTask::windowSegmentsFound(
    std::int64_t, std::int64_t, std::vector<TranscriptionSegment> segments) {
    co_return segments;
}

std::shared_ptr<TranscriptionResult> TranscribeTask::makeResult(
    const std::vector<int>& tokens, std::vector<TranscriptionSegment> segments,
    const std::optional<std::string>& language, TranscriptionTimings timings) const {
    const int specialTokenBegin = tokenizer_->specialTokens().specialTokenBegin;
    std::vector<int> textTokens;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(textTokens),
                 [specialTokenBegin](int token) { return token < specialTokenBegin; });
    const std::string decoded = tokenizer_->decode(textTokens);
    const std::size_t first = decoded.find_first_not_of(" \t");
    const std::string text =
        first == std::string::npos
            ? std::string()
            : decoded.substr(first, decoded.find_last_not_of(" \t") - first + 1);
    return std::make_shared<TranscriptionResult>(
        text, std::move(segments),
        isEmpty(language) ? std::string(Constants::englishCode) : *language, timings, std::nullopt);
}

Async::Task<std::shared_ptr<TranscriptionResult>> TranscribeTask::transcribe(
    const std::vector<float>& samples, std::optional<DecodingOptions> givenOptions,
    TranscriptionCallback callback) {
    timings_.pipelineStart = std::min(timings_.pipelineStart, absoluteTimeNow());
    Logging::debug("Starting pipeline at: " + currentDateText());

    DecodingOptions options = givenOptions.value_or(DecodingOptions{});
    options.verbose = Logging::loggingEnabled();
    checkRunOptions(options);
    const auto sampleCount = static_cast<std::int64_t>(samples.size());
    // The seeker counts positions in 32 bits: about 37 hours of audio.
    if (sampleCount > std::numeric_limits<int>::max() / 2) {
        throw WhisperError(
            WhisperError::Case::transcriptionFailed,
            "Audio is too long to transcribe at once: " + std::to_string(sampleCount) + " samples");
    }
    const std::vector<SeekClip> clips = seekClips(sampleCount, options);

    const std::int64_t firstClipStart =
        givenOptions && !options.clipTimestamps.empty()
            ? std::min(DecodingOptions::clipSamplePosition(options.clipTimestamps.front()),
                       sampleCount)
            : 0;
    const double firstClipSeconds = static_cast<double>(firstClipStart) / sampleRate;
    timings_.inputAudioSeconds = static_cast<double>(sampleCount) / sampleRate - firstClipSeconds;

    Run run{samples, options, std::move(callback), nullptr, {}, {}, std::nullopt};

    const auto initStart = SteadyClock::now();
    std::vector<int> prompt{tokenizer_->specialTokens().startOfTranscriptToken};
    run.decoderInputs = textDecoder_->prepareDecoderInputs(prompt);
    timings_.decodingInit = secondsSince(initStart);
    Logging::debug("Decoder init time: " + Logging::describe(timings_.decodingInit));

    if (options.usePrefillPrompt) {
        auto prefill = textDecoder_->prefill(run.decoderInputs, options);
        std::shared_ptr<DecodingInputs> prefilled = co_await std::move(prefill);
        run.decoderInputs = std::move(prefilled);
    }
    if (Logging::loggingEnabled(Logging::LogLevel::debug)) {
        Logging::debug("Prefill prompt: " +
                       promptText(*tokenizer_, run.decoderInputs->initialPrompt()));
        Logging::debug("Decoding seek clips: " + clipsText(clips));
    }

    std::int64_t totalSamples = 0;
    for (const auto& clip : clips)
        totalSamples += clip.second - clip.first;
    progress_->setTotalUnitCount(totalSamples);
    const auto loopStart = SteadyClock::now();

    const std::int64_t clipSamples = windowClipSamples(options.windowClipTime, sampleCount);
    const std::optional<int> reportedWindow = featureExtractor_->windowSamples();
    const std::int64_t windowSamples =
        reportedWindow && *reportedWindow > 0 ? *reportedWindow : Constants::windowSampleCount;

    for (const auto& clip : clips) {
        std::int64_t seek = clip.first;
        const std::int64_t completedBefore = progress_->completedUnitCount();
        while (seek < clip.second - clipSamples) {
            auto window = transcribeWindow(run, clip, seek, windowSamples, completedBefore);
            const std::int64_t nextSeek = co_await std::move(window);
            seek = nextSeek;
        }
    }

    progress_->setCompletedUnitCount(progress_->totalUnitCount());
    timings_.decodingLoop = secondsSince(loopStart);
    timings_.fullPipeline = absoluteTimeNow() - timings_.pipelineStart;
    co_return makeResult(run.allTokens, std::move(run.allSegments), run.detectedLanguage, timings_);
}

Async::Task<std::int64_t> TranscribeTask::transcribeWindow(Run& run, SeekClip clip,
                                                           std::int64_t seek,
                                                           std::int64_t windowSamples,
                                                           std::int64_t completedBefore) {
    const auto sampleCount = static_cast<std::int64_t>(run.samples.size());
    const std::int64_t segmentSize =
        std::min({clip.second - seek, sampleCount - seek, windowSamples});
    Logging::debug("Decoding Seek: " + std::to_string(seek) + " (" + seconds2(seek) + "s)");
    Logging::debug("Decoding Window Size: " + std::to_string(segmentSize) + " (" +
                   TextUtilities::twoDecimals(
                       static_cast<float>(seek + segmentSize) / static_cast<float>(sampleRate) -
                       static_cast<float>(seek) / static_cast<float>(sampleRate)) +
                   "s)");

    const auto audioStart = SteadyClock::now();
    MLArrayRef audio = paddedWindow(run.samples, seek, segmentSize, windowSamples);
    auto prepared = windowAudioPrepared(audio, seek, segmentSize);
    co_await std::move(prepared);
    timings_.audioProcessing += secondsSince(audioStart);
    timings_.totalAudioProcessingRuns += 1;
    co_await Async::checkCancellation();

    const auto melStart = SteadyClock::now();
    auto mel = featureExtractor_->logMelSpectrogram(audio);
    MLArrayRef features = co_await std::move(mel);
    if (!features)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Mel output is nil");
    timings_.logmels += secondsSince(melStart);
    timings_.totalLogmelRuns += 1;
    co_await Async::checkCancellation();

    const auto encoderStart = SteadyClock::now();
    auto encode = audioEncoder_->encodeFeatures(features);
    MLArrayRef encoderOutput = co_await std::move(encode);
    if (!encoderOutput)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Encoder output is nil");
    timings_.encoding += secondsSince(encoderStart);
    timings_.totalEncodingRuns += 1;

    Logging::info("Decoding " + seconds2(seek) + "s - " + seconds2(seek + segmentSize) + "s");

    // Windows are numbered by the recorded-window count alone, whatever the fallbacks did.
    const int windowId = static_cast<int>(timings_.totalDecodingWindows);
    TranscriptionCallback windowCallback;
    if (run.callback) {
        TranscriptionCallback callerCallback = run.callback;
        windowCallback = [callerCallback, windowId](const TranscriptionProgress& progress) {
            TranscriptionProgress copy = progress;
            copy.windowId = windowId;
            return callerCallback(copy);
        };
    }
    co_await Async::checkCancellation();

    auto decoding = decodeWindow(encoderOutput, run.decoderInputs, run.options,
                                 run.detectedLanguage, windowCallback);
    DecodingResult result = co_await std::move(decoding);

    const auto windowingStart = SteadyClock::now();
    const SpecialTokens& special = tokenizer_->specialTokens();
    SeekPointAndSegments found = segmentSeeker_->findSeekPointAndSegments(
        result, run.options, static_cast<int>(run.allSegments.size()), static_cast<int>(seek),
        static_cast<int>(segmentSize), Constants::sampleRate, special.timeTokenBegin,
        special.specialTokenBegin, *tokenizer_);
    std::int64_t nextSeek = std::max<std::int64_t>(seek, found.seek);
    std::optional<std::vector<TranscriptionSegment>> segments = std::move(found.segments);

    const bool alignWords =
        run.options.wordTimestamps && result.cache && result.cache->alignmentWeights;
    if (alignWords) {
        const auto wordStart = SteadyClock::now();
        const std::vector<TranscriptionSegment> timed = segmentSeeker_->addWordTimestamps(
            segments.value_or(std::vector<TranscriptionSegment>{}), *result.cache->alignmentWeights,
            *tokenizer_, static_cast<int>(seek), static_cast<int>(segmentSize),
            std::string(Constants::leadingPunctuation), std::string(Constants::trailingPunctuation),
            static_cast<float>(static_cast<double>(seek) / sampleRate), run.options, timings_);
        timings_.decodingWordTimestamps += secondsSince(wordStart);
        timings_.totalTimestampAlignmentRuns += 1;
        segments = keptTimedSegments(timed, nextSeek);
        if (run.options.verbose)
            logWordTimings(segments.value_or(std::vector<TranscriptionSegment>{}));
    }

    // A window that does not move the seek would be decoded again and again: move past it.
    if (nextSeek <= seek)
        nextSeek = seek + segmentSize;
    if (run.options.maxWindowSeek)
        nextSeek = std::min(nextSeek, seek + *run.options.maxWindowSeek);

    if (!segments)
        co_return nextSeek;

    auto hook = windowSegmentsFound(seek, segmentSize, std::move(*segments));
    std::vector<TranscriptionSegment> recorded = co_await std::move(hook);
    if (run.options.verbose)
        logSegments(recorded);
    if (segmentDiscoveryCallback_)
        segmentDiscoveryCallback_(recorded);
    for (const auto& segment : recorded)
        run.allTokens.insert(run.allTokens.end(), segment.tokens.begin(), segment.tokens.end());
    run.allSegments.insert(run.allSegments.end(), recorded.begin(), recorded.end());
    timings_.decodingWindowing += secondsSince(windowingStart);
    timings_.totalDecodingWindows += 1;
    run.decoderInputs->reset(decoderResetLength);
    progress_->setCompletedUnitCount(completedBefore + std::min(nextSeek, clip.second) -
                                     clip.first);
    co_return nextSeek;
}

std::optional<std::vector<TranscriptionSegment>> TranscribeTask::keptTimedSegments(
    const std::vector<TranscriptionSegment>& timed, std::int64_t& nextSeek) {
    // Nothing back means nothing to record; segments all dropped still record the window.
    if (timed.empty())
        return std::nullopt;
    std::vector<TranscriptionSegment> kept;
    std::copy_if(timed.begin(), timed.end(), std::back_inserter(kept),
                 [](const TranscriptionSegment& segment) { return segment.start < segment.end; });
    if (!kept.empty()) {
        const float endSamples = kept.back().end * 16000.0f;
        nextSeek = std::max(nextSeek, static_cast<std::int64_t>(endSamples));
    }
    return kept;
}

MLArrayRef TranscribeTask::paddedWindow(const std::vector<float>& samples, std::int64_t seek,
                                        std::int64_t segmentSize, std::int64_t windowSamples) {
    std::optional<TessaronCore::MLMultiArray> window =
        audioProcessor_->padOrTrim(samples, seek, windowSamples);
    if (!window)
        throw WhisperError(WhisperError::Case::transcriptionFailed, "Audio samples are nil");
    // The stage copies up to the window length; a clip that ends sooner must not show through.
    const std::int64_t copied =
        std::min(static_cast<std::int64_t>(samples.size()) - seek, windowSamples);
    if (segmentSize < copied) {
        float* values = window->data<float>();
        std::fill(values + segmentSize, values + copied, 0.0f);
    }
    return std::make_shared<TessaronCore::MLMultiArray>(std::move(*window));
}

Async::Task<DecodingResult> TranscribeTask::decodeWindow(
    MLArrayRef encoderOutput, std::shared_ptr<DecodingInputsType>& decoderInputs,
    DecodingOptions options, std::optional<std::string>& detectedLanguage,
    TranscriptionCallback callback) {
    const std::vector<Float16> schedule = temperatureSchedule(options);
    Logging::debug("Decoding with temperatures " + scheduleText(schedule));

    std::optional<DecodingResult> resultSoFar;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const Float16 temperature = schedule[i];
        Logging::info("Decoding Temperature: " + halfText(temperature));
        const auto attemptStart = SteadyClock::now();
        auto sampler = std::make_shared<GreedyTokenSampler>(
            temperature, tokenizer_->specialTokens().endToken, options,
            randomSource_ ? randomSource_ : RandomSource::system());
        DecodingOptions attemptOptions = options;

        const bool detect = textDecoder_->isModelMultilingual() && isEmpty(options.language) &&
                            options.detectLanguage;
        if (detect) {
            std::optional<DecodingResult> detection;
            try {
                auto detecting =
                    textDecoder_->detectLanguage(encoderOutput, decoderInputs, sampler, options,
                                                 static_cast<float>(temperature));
                DecodingResult detected = co_await std::move(detecting);
                detection = std::move(detected);
            } catch (const Async::CancellationError&) {
                throw;
            } catch (...) {
                // A failed detection leaves the attempt without a language.
            }
            attemptOptions.language = detection ? nonEmpty(detection->language) : std::nullopt;
            detectedLanguage = attemptOptions.language;
            if (options.usePrefillPrompt) {
                auto prefill = textDecoder_->prefill(decoderInputs, attemptOptions);
                std::shared_ptr<DecodingInputs> prefilled = co_await std::move(prefill);
                decoderInputs = std::move(prefilled);
            }
            if (Logging::loggingEnabled(Logging::LogLevel::debug)) {
                Logging::debug("Prefill prompt updated to: " +
                               promptText(*tokenizer_, decoderInputs->initialPrompt()));
            }
            if (detection && detection->timings) {
                timings_.decodingPredictions += detection->timings->decodingPredictions;
                timings_.decodingSampling += detection->timings->decodingSampling;
            }
        }

        auto decoding =
            textDecoder_->decode(encoderOutput, decoderInputs, sampler, attemptOptions, callback);
        DecodingResult result = co_await std::move(decoding);
        if (isEmpty(detectedLanguage))
            detectedLanguage = nonEmpty(result.language);
        if (result.timings)
            foldDecodingTimings(timings_, *result.timings);
        const bool needsFallback = result.fallback && result.fallback->needsFallback;
        const std::string reason = result.fallback ? result.fallback->fallbackReason : "";
        resultSoFar = std::move(result);
        if (!needsFallback)
            break;

        timings_.decodingFallback += secondsSince(attemptStart);
        timings_.totalDecodingFallbacks += 1;
        decoderInputs->reset(decoderResetLength);
        Logging::info("Fallback #" + std::to_string(i + 1) + " (" + reason + ")");
    }

    if (!resultSoFar)
        throw WhisperError(WhisperError::Case::decodingFailed, "Decoding failed");
    co_return std::move(*resultSoFar);
}

}  // namespace Murmora
