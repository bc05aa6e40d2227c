// The token loop of one window: the prompt goes through the decoder one token per step, then one
// token is sampled per step until the window ends.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/MaxInitialTimestampFilter.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Murmora/Utilities/PipelineClock.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Platform/Async/Spawn.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;
// Positions a window may run through at most: the cache holds 224 and the mask one beyond.
constexpr int maxDecodingPositions = 223;

// Decoding the token for the log line costs a tokenizer call per step: only when it is shown.
void logToken(const char* what, int index, int token, const WhisperTokenizer& tokenizer) {
    if (!Logging::loggingEnabled(Logging::LogLevel::debug))
        return;
    Logging::debug(std::string(what) + std::to_string(index) + ", token: " + std::to_string(token) +
                   ", text: " + tokenizer.decode({token}));
}

// Running sums over one window's steps.
struct WindowTotals {
    double predictions = 0;
    double filtering = 0;
    double sampling = 0;
    double kvCaching = 0;
    double nonPrediction = 0;
    double loop = 0;
    double loops = 0;
    double kvUpdates = 0;
    double firstTokenTime = std::numeric_limits<double>::max();
};

TranscriptionTimings resultTimings(const WindowTotals& totals) {
    TranscriptionTimings timings;
    timings.firstTokenTime = totals.firstTokenTime;
    timings.decodingLoop = totals.loop;
    timings.decodingPredictions = totals.predictions;
    timings.decodingFiltering = totals.filtering;
    timings.decodingSampling = totals.sampling;
    timings.decodingKvCaching = totals.kvCaching;
    timings.decodingNonPrediction = totals.nonPrediction;
    timings.totalDecodingLoops = totals.loops;
    timings.totalKVUpdateRuns = totals.kvUpdates;
    return timings;
}

// The window's figures as far as the progress callback sees them: this step's prediction,
// filtering, sampling and caching times are in, its loop and non-prediction times not yet, and its
// cache update already counts.
TranscriptionTimings progressTimings(const WindowTotals& totals) {
    TranscriptionTimings timings = resultTimings(totals);
    timings.totalKVUpdateRuns += 1;
    return timings;
}

float mean(const std::vector<float>& values) {
    if (values.empty())
        return 0;
    double sum = 0;
    for (float value : values)
        sum += value;
    return static_cast<float>(sum / static_cast<double>(values.size()));
}

// The id whose probability tells that the window holds no speech. Vocabularies without
// "<|nospeech|>" name it "<|nocaptions|>"; on English-only ones the tokenizer's stand-in id for
// the missing token is the no-timestamps token, which must not be read as a silence measure.
std::optional<int> noSpeechTokenId(const WhisperTokenizer& tokenizer) {
    const int candidate = tokenizer.specialTokens().noSpeechToken;
    const auto text = tokenizer.tokenText(candidate);
    if (text == "<|nospeech|>" || text == "<|nocaptions|>")
        return candidate;
    return tokenizer.tokenId("<|nocaptions|>");
}

// The softmax probability of `token` over the whole vocabulary of a step's raw logits.
float probabilityOf(const MLMultiArray& logits, int token) {
    const std::vector<float> values = logits.toFloatArray();
    if (token < 0 || static_cast<std::size_t>(token) >= values.size())
        return 0;
    const float maximum = *std::max_element(values.begin(), values.end());
    if (!std::isfinite(maximum))
        return 0;
    double sum = 0;
    for (float value : values)
        sum += std::exp(static_cast<double>(value) - maximum);
    return static_cast<float>(std::exp(static_cast<double>(values[token]) - maximum) / sum);
}

Async::Task<void> reportProgress(TranscriptionCallback callback, TranscriptionProgress progress,
                                 bool isPrefill,
                                 std::shared_ptr<TessaronCore::EarlyStopActor> earlyStopActor,
                                 TessaronCore::UUID windowId) {
    const std::optional<bool> answer = callback(progress);
    const bool stop = answer.has_value() && !*answer && !isPrefill;
    if (!stop)
        co_return;
    Logging::debug("Early stopping");
    co_await earlyStopActor->set(true, windowId);
}

int loopCountFor(int promptLength, int sampleLength) {
    const std::int64_t steps = static_cast<std::int64_t>(promptLength) + sampleLength - 1;
    if (steps < 0)
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "Sample length " + std::to_string(sampleLength) +
                               " leaves no decoding steps for a prompt of " +
                               std::to_string(promptLength) + " tokens");
    return static_cast<int>(std::min<std::int64_t>(steps, maxDecodingPositions));
}

[[noreturn]] void refuseInputs(const char* message) {
    throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed, message);
}

}  // namespace

std::vector<std::shared_ptr<LogitsFiltering>> TextDecoder::windowLogitsFilters(
    const DecodingOptions& options, int sampleBegin, const WhisperTokenizer& tokenizer) const {
    std::vector<std::shared_ptr<LogitsFiltering>> filters = logitsFilters_;
    const SpecialTokens& special = tokenizer.specialTokens();
    if (options.suppressBlank)
        filters.push_back(std::make_shared<SuppressBlankFilter>(special, sampleBegin));
    if (!options.suppressTokens.empty()) {
        std::vector<int> ordinary;
        std::copy_if(options.suppressTokens.begin(), options.suppressTokens.end(),
                     std::back_inserter(ordinary),
                     [&](int token) { return token < special.specialTokenBegin; });
        filters.push_back(std::make_shared<SuppressTokensFilter>(std::move(ordinary)));
    }
    if (options.withoutTimestamps)
        return filters;
    const std::optional<int> maxInitialIndex = MaxInitialTimestampFilter::index(options);
    auto rules = std::make_shared<TimestampRulesFilter>(special, sampleBegin, maxInitialIndex,
                                                        isModelMultilingual_);
    // The cap goes first so that the rules weigh the timestamps against the text with the
    // late ones already ruled out.
    if (maxInitialIndex)
        filters.push_back(std::make_shared<MaxInitialTimestampFilter>(rules, special.timeTokenBegin,
                                                                      *maxInitialIndex));
    filters.push_back(std::move(rules));
    return filters;
}

Async::Task<DecodingResult> TextDecoder::decode(MLArrayRef encoderOutput,
                                                std::shared_ptr<DecodingInputsType> inputs,
                                                std::shared_ptr<TokenSampling> sampler,
                                                DecodingOptions options,
                                                TranscriptionCallback callback) {
    const std::shared_ptr<WhisperTokenizer> tokenizer = tokenizer_;
    if (!tokenizer)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    auto decodingInputs = std::dynamic_pointer_cast<DecodingInputs>(inputs);
    if (!decodingInputs)
        refuseInputs("DecodingInputsType must be DecodingInputs");
    const std::vector<int> prompt = decodingInputs->initialPrompt();
    if (prompt.empty())
        refuseInputs("Initial prompt must not be empty");
    if (!encoderOutput)
        refuseInputs("Input must be MLMultiArray");
    if (!sampler)
        throw WhisperError(WhisperError::Case::decodingFailed, "Token sampler is unavailable");

    const SpecialTokens special = tokenizer->specialTokens();
    const int promptLength = static_cast<int>(prompt.size());
    const auto filters = windowLogitsFilters(options, promptLength, *tokenizer);
    const int loopCount = loopCountFor(promptLength, options.sampleLength);
    Logging::debug("Running main loop for a maximum of " + std::to_string(loopCount) +
                   " iterations");

    // The no-speech probability is read from the step that feeds the start of transcript: its
    // logits tell what follows the window's start, speech or nothing.
    const auto startOfTranscript =
        std::find(prompt.begin(), prompt.end(), special.startOfTranscriptToken);
    const int noSpeechPosition = startOfTranscript == prompt.end()
                                     ? 0
                                     : static_cast<int>(startOfTranscript - prompt.begin());
    const std::optional<int> noSpeechToken = noSpeechTokenId(*tokenizer);

    std::vector<int> currentTokens = prompt;
    std::vector<float> logProbs(prompt.size(), 0.0f);
    int nextToken = prompt.back();
    float nextLogProb = 0;
    float noSpeechProb = 0;
    bool hasAlignment = false;
    bool firstTokenTooImprobable = false;
    WindowTotals totals;
    const auto windowId = TessaronCore::UUID::random();
    const std::shared_ptr<TessaronCore::EarlyStopActor> stopFlags = earlyStopActor_;
    co_await stopFlags->set(false, windowId);

    std::exception_ptr failure;
    try {
        for (int position = 0; position < loopCount; ++position) {
            const auto stepStart = SteadyClock::now();
            const bool isPrefill = position < promptLength - 1;
            if (position < promptLength) {
                const int promptToken = prompt[position];
                const bool keepsSampledTimestamp = position == promptLength - 1 &&
                                                   promptToken >= special.timeTokenBegin &&
                                                   nextToken >= special.timeTokenBegin;
                if (keepsSampledTimestamp) {
                    currentTokens[position] = nextToken;
                    logToken("Skipping prompt tokenIndex: ", position, nextToken, *tokenizer);
                } else {
                    nextToken = promptToken;
                    logToken("Forcing prompt tokenIndex: ", position, nextToken, *tokenizer);
                }
            }
            ArrayElements::set(*decodingInputs->inputIds(), 0, static_cast<float>(nextToken));
            ArrayElements::set(*decodingInputs->cacheLength(), 0, static_cast<float>(position));
            if (position < 4)
                debugDecoderInputs(*decodingInputs);

            const auto predictionStart = SteadyClock::now();
            TextDecoderMLMultiArrayInputType step = stepInput(*decodingInputs, encoderOutput);
            const std::optional<TextDecoderMLMultiArrayOutputType> output =
                co_await predictLogits(std::move(step));
            if (!output || !output->logits)
                throw WhisperError(WhisperError::Case::decodingLogitsFailed,
                                   "Unable to decode logits");
            const double predictionTime = secondsSince(predictionStart);

            const auto nonPredictionStart = SteadyClock::now();
            if (position == noSpeechPosition && noSpeechToken)
                noSpeechProb = probabilityOf(*output->logits, *noSpeechToken);
            MLMultiArray logits = *output->logits;
            for (const auto& filter : filters)
                logits = filter->filterLogits(std::move(logits), currentTokens);
            const double filteringTime = secondsSince(nonPredictionStart);

            const auto samplingStart = SteadyClock::now();
            const SamplingResult sampled = sampler->update(currentTokens, logits, logProbs);
            if (sampled.tokens.empty() || sampled.logProbs.empty())
                throw WhisperError(WhisperError::Case::decodingFailed,
                                   "Token sampler returned no token");
            nextToken = sampled.tokens.back();
            nextLogProb = sampled.logProbs.back();
            logToken("Predicted next tokenIndex: ", position + 1, nextToken, *tokenizer);
            const double samplingTime = secondsSince(samplingStart);

            firstTokenTooImprobable = position == promptLength - 1 &&
                                      options.firstTokenLogProbThreshold &&
                                      nextLogProb < *options.firstTokenLogProbThreshold;
            const bool complete = firstTokenTooImprobable || (sampled.completed && !isPrefill) ||
                                  currentTokens.size() >= maxDecodingPositions;
            if (complete) {
                totals.nonPrediction += secondsSince(nonPredictionStart);
                totals.loop += secondsSince(stepStart);
                totals.loops += 1;
                break;
            }
            if (!isPrefill) {
                currentTokens.push_back(nextToken);
                logProbs.push_back(nextLogProb);
            }

            const auto cachingStart = SteadyClock::now();
            if (!output->cache || !output->cache->keyCache || !output->cache->valueCache)
                throw WhisperError(WhisperError::Case::decodingLogitsFailed,
                                   "Invalid model output");
            updateKVCache(*decodingInputs->keyCache(), *output->cache->keyCache,
                          *decodingInputs->valueCache(), *output->cache->valueCache, position);
            decodingInputs->advanceMasks(position);
            if (output->cache->alignmentWeights) {
                updateAlignmentWeights(*decodingInputs->alignmentWeights(),
                                       *output->cache->alignmentWeights, position);
                hasAlignment = true;
            }
            const double cachingTime = secondsSince(cachingStart);

            totals.predictions += predictionTime;
            totals.filtering += filteringTime;
            totals.sampling += samplingTime;
            totals.kvCaching += cachingTime;
            if (callback) {
                TranscriptionProgress progress;
                progress.timings = progressTimings(totals);
                progress.text = tokenizer->decode(currentTokens);
                if (options.skipSpecialTokens) {
                    std::vector<int> textTokens;
                    std::copy_if(currentTokens.begin(), currentTokens.end(),
                                 std::back_inserter(textTokens),
                                 [&](int token) { return token < special.specialTokenBegin; });
                    progress.text = tokenizer->decode(textTokens);
                }
                progress.tokens = currentTokens;
                progress.avgLogprob = mean(logProbs);
                progress.compressionRatio = TextUtilities::compressionRatio(currentTokens);
                auto report = [callback, progress, isPrefill, stopFlags, windowId] {
                    return reportProgress(callback, progress, isPrefill, stopFlags, windowId);
                };
                Async::spawn(*callbackExecutor_, std::move(report));
            }
            totals.nonPrediction += secondsSince(nonPredictionStart);
            totals.loop += secondsSince(stepStart);
            totals.loops += 1;
            totals.kvUpdates += 1;
            if (position == 0) {
                Logging::debug("Found first token at: " + currentDateText());
                totals.firstTokenTime = absoluteTimeNow();
            }
            const bool stopRequested = co_await stopFlags->get(windowId);
            if (stopRequested)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    const std::optional<bool> flag = co_await stopFlags->remove(windowId);
    if (failure)
        std::rethrow_exception(failure);
    if (!flag)
        Logging::error("Early stop flag not found for window: " + windowId.uuidString());

    DecodingResult result;
    result.cache = DecodingCache{decodingInputs->keyCache(), decodingInputs->valueCache(),
                                 hasAlignment ? decodingInputs->alignmentWeights() : nullptr};
    const SamplingResult finalized = sampler->finalize(currentTokens, logProbs);
    if (finalized.tokens.size() != finalized.logProbs.size())
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "Token sampler returned " + std::to_string(finalized.tokens.size()) +
                               " tokens with " + std::to_string(finalized.logProbs.size()) +
                               " log probabilities");
    const auto& all = finalized.tokens;
    const auto windowBegin = std::find(all.begin(), all.end(), special.startOfTranscriptToken);
    const auto first = windowBegin == all.end() ? all.begin() : windowBegin;
    // Without an end token the window runs to the last token.
    const auto endToken = std::find(first, all.end(), special.endToken);
    const auto last = endToken == all.end() ? all.end() : endToken + 1;
    const auto begin = first - all.begin();
    const auto end = last - all.begin();
    result.tokens.assign(all.begin() + begin, all.begin() + end);
    const std::vector<float> windowLogProbs(finalized.logProbs.begin() + begin,
                                            finalized.logProbs.begin() + end);
    for (std::size_t i = 0; i < result.tokens.size(); ++i)
        result.tokenLogProbs.push_back({{result.tokens[i], windowLogProbs[i]}});
    result.avgLogProb = mean(windowLogProbs);

    std::vector<int> textTokens;
    std::copy_if(result.tokens.begin(), result.tokens.end(), std::back_inserter(textTokens),
                 [&](int token) { return token < special.specialTokenBegin; });
    result.compressionRatio = TextUtilities::compressionRatio(textTokens);

    const auto* greedy = dynamic_cast<const GreedyTokenSampler*>(sampler.get());
    result.temperature =
        greedy ? static_cast<float>(std::round(static_cast<double>(greedy->temperature()) * 1000) /
                                    1000)
               : options.temperature;

    if (options.language) {
        result.language = *options.language;
        result.languageProbs = {{*options.language, 0.0f}};
    } else {
        const auto& languageTokens = tokenizer->allLanguageTokens();
        const auto language =
            std::find_if(result.tokens.begin(), result.tokens.end(),
                         [&](int token) { return languageTokens.contains(token); });
        if (language == result.tokens.end()) {
            result.language = std::string(Constants::englishCode);
            result.languageProbs = {{result.language, 0.0f}};
        } else {
            result.language = languageCode(*tokenizer, *language);
            result.languageProbs = {
                {result.language, windowLogProbs[language - result.tokens.begin()]}};
        }
    }

    result.text = tokenizer->decode(result.tokens);
    Logging::debug("Completed window: " + result.text);
    result.noSpeechProb = noSpeechProb;
    result.fallback = DecodingFallback::make(options, firstTokenTooImprobable, noSpeechProb,
                                             result.compressionRatio, result.avgLogProb);
    result.timings = resultTimings(totals);
    co_return result;
}

}  // namespace Murmora
