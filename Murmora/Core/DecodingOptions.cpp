#include "Murmora/Core/DecodingOptions.h"

#include <algorithm>
#include <cmath>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/JSONCoding.h"
#include "Murmora/Core/WhisperError.h"

namespace Murmora {

using namespace JSONCoding;

std::string_view description(DecodingTask task) {
    return task == DecodingTask::translate ? "translate" : "transcribe";
}

std::string_view rawValue(ChunkingStrategy strategy) {
    return strategy == ChunkingStrategy::vad ? "vad" : "none";
}

std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view text) {
    if (text == "none")
        return ChunkingStrategy::none;
    if (text == "vad")
        return ChunkingStrategy::vad;
    return std::nullopt;
}

DecodingOptions::DecodingOptions(
    bool verbose, DecodingTask task, std::optional<std::string> language, float temperature,
    float temperatureIncrementOnFallback, int temperatureFallbackCount, int sampleLength, int topK,
    bool usePrefillPrompt, std::optional<bool> detectLanguage, bool skipSpecialTokens,
    bool withoutTimestamps, bool wordTimestamps, std::optional<float> maxInitialTimestamp,
    std::optional<int> maxWindowSeek, std::vector<float> clipTimestamps, float windowClipTime,
    std::optional<std::vector<int>> promptTokens, std::optional<std::vector<int>> prefixTokens,
    bool suppressBlank, std::optional<std::vector<int>> suppressTokens,
    std::optional<float> compressionRatioThreshold, std::optional<float> logProbThreshold,
    std::optional<float> firstTokenLogProbThreshold, std::optional<float> noSpeechThreshold,
    std::optional<int> concurrentWorkerCount, std::optional<ChunkingStrategy> chunkingStrategy)
    : verbose(verbose),
      task(task),
      language(std::move(language)),
      temperature(temperature),
      temperatureIncrementOnFallback(temperatureIncrementOnFallback),
      temperatureFallbackCount(temperatureFallbackCount),
      sampleLength(sampleLength),
      topK(topK),
      usePrefillPrompt(usePrefillPrompt),
      detectLanguage(detectLanguage.value_or(!usePrefillPrompt)),
      skipSpecialTokens(skipSpecialTokens),
      withoutTimestamps(withoutTimestamps),
      wordTimestamps(wordTimestamps),
      maxInitialTimestamp(maxInitialTimestamp),
      maxWindowSeek(maxWindowSeek),
      clipTimestamps(std::move(clipTimestamps)),
      windowClipTime(windowClipTime),
      promptTokens(std::move(promptTokens)),
      prefixTokens(std::move(prefixTokens)),
      suppressBlank(suppressBlank),
      suppressTokens(suppressTokens.value_or(std::vector<int>{})),
      compressionRatioThreshold(compressionRatioThreshold),
      logProbThreshold(logProbThreshold),
      firstTokenLogProbThreshold(firstTokenLogProbThreshold),
      noSpeechThreshold(noSpeechThreshold),
      concurrentWorkerCount(concurrentWorkerCount.value_or(16)),
      chunkingStrategy(chunkingStrategy) {}

std::int64_t DecodingOptions::clipSamplePosition(float seconds) {
    constexpr double cap = 1e15;
    const double position = std::round(static_cast<double>(seconds * 16000.0f));
    if (position <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(position, cap));
}

std::vector<std::pair<std::int64_t, std::int64_t>> DecodingOptions::prepareSeekClips(
    std::int64_t contentFrames) const {
    std::vector<std::int64_t> positions;
    for (float seconds : clipTimestamps) {
        if (!std::isfinite(seconds)) {
            throw WhisperError(WhisperError::Case::transcriptionFailed,
                               "Clip timestamps must be finite numbers of seconds");
        }
        positions.push_back(clipSamplePosition(seconds));
    }
    if (positions.empty())
        positions.push_back(0);
    if (positions.size() % 2 == 1)
        positions.push_back(contentFrames);

    std::vector<std::pair<std::int64_t, std::int64_t>> clips;
    for (std::size_t i = 0; i + 1 < positions.size(); i += 2)
        clips.emplace_back(positions[i], positions[i + 1]);
    return clips;
}

namespace {

Json taskValue(DecodingTask task) {
    Json object = Json::object();
    object[std::string(description(task))] = Json::object();
    return object;
}

DecodingTask taskFrom(const Json& value) {
    if (!value.is_object())
        throw CodingError("Invalid number of keys found, expected one.");
    const bool transcribe = value.contains("transcribe");
    const bool translate = value.contains("translate");
    if (transcribe == translate)
        throw CodingError("Invalid number of keys found, expected one.");
    const auto& inner = value.at(transcribe ? "transcribe" : "translate");
    if (!inner.is_object())
        throw CodingError("the decoding task's value must be an object");
    return transcribe ? DecodingTask::transcribe : DecodingTask::translate;
}

}  // namespace

std::string toJSON(DecodingTask task) {
    return serialize(taskValue(task));
}

DecodingTask decodingTaskFromJSON(std::string_view json) {
    return taskFrom(parse(json));
}

std::string DecodingOptions::toJSON() const {
    Json object = Json::object();
    object["verbose"] = verbose;
    object["task"] = taskValue(task);
    if (language)
        object["language"] = *language;
    object["temperature"] = number(temperature);
    object["temperatureIncrementOnFallback"] = number(temperatureIncrementOnFallback);
    object["temperatureFallbackCount"] = temperatureFallbackCount;
    object["sampleLength"] = sampleLength;
    object["topK"] = topK;
    object["usePrefillPrompt"] = usePrefillPrompt;
    object["detectLanguage"] = detectLanguage;
    object["skipSpecialTokens"] = skipSpecialTokens;
    object["withoutTimestamps"] = withoutTimestamps;
    object["wordTimestamps"] = wordTimestamps;
    if (maxInitialTimestamp)
        object["maxInitialTimestamp"] = number(*maxInitialTimestamp);
    if (maxWindowSeek)
        object["maxWindowSeek"] = *maxWindowSeek;
    object["clipTimestamps"] = numbers(clipTimestamps);
    object["windowClipTime"] = number(windowClipTime);
    if (promptTokens)
        object["promptTokens"] = *promptTokens;
    if (prefixTokens)
        object["prefixTokens"] = *prefixTokens;
    object["suppressBlank"] = suppressBlank;
    object["suppressTokens"] = suppressTokens;
    if (compressionRatioThreshold)
        object["compressionRatioThreshold"] = number(*compressionRatioThreshold);
    if (logProbThreshold)
        object["logProbThreshold"] = number(*logProbThreshold);
    if (firstTokenLogProbThreshold)
        object["firstTokenLogProbThreshold"] = number(*firstTokenLogProbThreshold);
    if (noSpeechThreshold)
        object["noSpeechThreshold"] = number(*noSpeechThreshold);
    object["concurrentWorkerCount"] = concurrentWorkerCount;
    if (chunkingStrategy)
        object["chunkingStrategy"] = std::string(rawValue(*chunkingStrategy));
    return serialize(object);
}

DecodingOptions DecodingOptions::fromJSON(std::string_view json) {
    const Json object = parse(json);
    DecodingOptions options;
    options.verbose = requiredBool(object, "verbose");
    options.task = taskFrom(member(object, "task"));
    options.language = optionalText(object, "language");
    options.temperature = requiredFloat(object, "temperature");
    options.temperatureIncrementOnFallback =
        requiredFloat(object, "temperatureIncrementOnFallback");
    options.temperatureFallbackCount =
        static_cast<int>(requiredInt(object, "temperatureFallbackCount"));
    options.sampleLength = static_cast<int>(requiredInt(object, "sampleLength"));
    options.topK = static_cast<int>(requiredInt(object, "topK"));
    options.usePrefillPrompt = requiredBool(object, "usePrefillPrompt");
    options.detectLanguage = requiredBool(object, "detectLanguage");
    options.skipSpecialTokens = requiredBool(object, "skipSpecialTokens");
    options.withoutTimestamps = requiredBool(object, "withoutTimestamps");
    options.wordTimestamps = requiredBool(object, "wordTimestamps");
    options.maxInitialTimestamp = optionalFloat(object, "maxInitialTimestamp");
    if (present(object, "maxWindowSeek"))
        options.maxWindowSeek =
            static_cast<int>(integer(object.at("maxWindowSeek"), "maxWindowSeek"));
    options.clipTimestamps = floats(member(object, "clipTimestamps"), "clipTimestamps");
    options.windowClipTime = requiredFloat(object, "windowClipTime");
    options.promptTokens = optionalIntegers(object, "promptTokens");
    options.prefixTokens = optionalIntegers(object, "prefixTokens");
    options.suppressBlank = requiredBool(object, "suppressBlank");
    options.suppressTokens = integers(member(object, "suppressTokens"), "suppressTokens");
    options.compressionRatioThreshold = optionalFloat(object, "compressionRatioThreshold");
    options.logProbThreshold = optionalFloat(object, "logProbThreshold");
    options.firstTokenLogProbThreshold = optionalFloat(object, "firstTokenLogProbThreshold");
    options.noSpeechThreshold = optionalFloat(object, "noSpeechThreshold");
    options.concurrentWorkerCount = static_cast<int>(requiredInt(object, "concurrentWorkerCount"));
    if (present(object, "chunkingStrategy")) {
        const auto strategy =
            chunkingStrategyFromRawValue(text(object.at("chunkingStrategy"), "chunkingStrategy"));
        if (!strategy)
            throw CodingError("unknown chunking strategy");
        options.chunkingStrategy = strategy;
    }
    return options;
}

std::optional<DecodingFallback> DecodingFallback::make(const DecodingOptions& options,
                                                       bool isFirstTokenLogProbTooLow,
                                                       float noSpeechProb, float compressionRatio,
                                                       float avgLogProb) {
    if (isFirstTokenLogProbTooLow)
        return DecodingFallback{true, "firstTokenLogProbThreshold"};
    if (options.noSpeechThreshold && noSpeechProb > *options.noSpeechThreshold)
        return DecodingFallback{false, "silence"};
    if (options.compressionRatioThreshold && compressionRatio > *options.compressionRatioThreshold)
        return DecodingFallback{true, "compressionRatioThreshold"};
    if (options.logProbThreshold && avgLogProb < *options.logProbThreshold)
        return DecodingFallback{true, "logProbThreshold"};
    return std::nullopt;
}

}  // namespace Murmora
