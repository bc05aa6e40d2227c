#pragma once

// What to decode and how: handed to every transcription call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Murmora {

enum class DecodingTask { transcribe, translate };

std::string_view description(DecodingTask task);
inline constexpr DecodingTask allDecodingTasks[] = {DecodingTask::transcribe,
                                                    DecodingTask::translate};

enum class ChunkingStrategy { none, vad };

std::string_view rawValue(ChunkingStrategy strategy);
// Absent for any text other than "none" and "vad" (compared exactly).
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view text);
inline constexpr ChunkingStrategy allChunkingStrategies[] = {ChunkingStrategy::none,
                                                             ChunkingStrategy::vad};

struct DecodingOptions {
    bool verbose = false;
    DecodingTask task = DecodingTask::transcribe;
    std::optional<std::string> language;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool detectLanguage = false;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    std::optional<std::vector<int>> promptTokens;
    std::optional<std::vector<int>> prefixTokens;
    bool suppressBlank = false;
    std::vector<int> suppressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    int concurrentWorkerCount = 16;
    std::optional<ChunkingStrategy> chunkingStrategy;

    DecodingOptions() = default;
    // Every field in order. An absent `detectLanguage` is the negation of `usePrefillPrompt`; an
    // absent `suppressTokens` is empty; an absent `concurrentWorkerCount` is 16.
    DecodingOptions(
        bool verbose, DecodingTask task, std::optional<std::string> language, float temperature,
        float temperatureIncrementOnFallback, int temperatureFallbackCount, int sampleLength,
        int topK, bool usePrefillPrompt, std::optional<bool> detectLanguage, bool skipSpecialTokens,
        bool withoutTimestamps, bool wordTimestamps, std::optional<float> maxInitialTimestamp,
        std::optional<int> maxWindowSeek, std::vector<float> clipTimestamps, float windowClipTime,
        std::optional<std::vector<int>> promptTokens, std::optional<std::vector<int>> prefixTokens,
        bool suppressBlank, std::optional<std::vector<int>> suppressTokens,
        std::optional<float> compressionRatioThreshold, std::optional<float> logProbThreshold,
        std::optional<float> firstTokenLogProbThreshold, std::optional<float> noSpeechThreshold,
        std::optional<int> concurrentWorkerCount, std::optional<ChunkingStrategy> chunkingStrategy);

    // The (start, end) sample ranges to transcribe for audio of `contentFrames` samples: the clip
    // times taken in pairs, a lone last start running to the end. Ranges are not clamped to the
    // audio: callers decide what a range beyond it means. Throws WhisperError(transcriptionFailed)
    // for a time that is not finite.
    std::vector<std::pair<std::int64_t, std::int64_t>> prepareSeekClips(
        std::int64_t contentFrames) const;
    // A clip time in seconds as a sample position: × 16,000 in single precision, rounded half
    // away from zero; negative times are 0 and huge ones are capped so that sums cannot overflow.
    // The time must be finite.
    static std::int64_t clipSamplePosition(float seconds);

    // Compact JSON with the field names as keys; absent optional fields are left out.
    std::string toJSON() const;
    // Every always-written key is required; throws CodingError otherwise.
    static DecodingOptions fromJSON(std::string_view json);

    bool operator==(const DecodingOptions&) const = default;
};

// JSON form of a task alone: {"transcribe":{}} or {"translate":{}}.
std::string toJSON(DecodingTask task);
DecodingTask decodingTaskFromJSON(std::string_view json);

struct DecodingFallback {
    bool needsFallback = false;
    std::string fallbackReason;

    // The verdict for one decoded window; absent when the window is accepted.
    static std::optional<DecodingFallback> make(const DecodingOptions& options,
                                                bool isFirstTokenLogProbTooLow, float noSpeechProb,
                                                float compressionRatio, float avgLogProb);

    bool operator==(const DecodingFallback&) const = default;
};

}  // namespace Murmora
