#pragma once

// The small records the engine hands its callers while and after it decodes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionTimings.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

enum class TranscriptionState { convertingAudio, transcribing, finished };

// "Converting Audio", "Transcribing" or "Finished".
std::string_view description(TranscriptionState state);

// A progress snapshot handed to the caller's callback while a window is decoded.
struct TranscriptionProgress {
    TranscriptionTimings timings;
    std::string text;
    std::vector<int> tokens;
    std::optional<float> temperature;
    std::optional<float> avgLogprob;
    std::optional<float> compressionRatio;
    int windowId = 0;
};

// The caller's progress callback, asked while a window is decoded: false stops that window early;
// true or no answer lets it go on.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress&)>;

// A piece of the whole audio: its first sample's index at 16 kHz and its samples.
struct AudioChunk {
    std::int64_t seekOffsetIndex = 0;
    std::vector<float> audioSamples;
    bool operator==(const AudioChunk&) const = default;
};

// The key-value cache and cross-attention weights a window's decoding leaves behind. The arrays
// are shared with the decoder, as the runtime's arrays are reference objects.
struct DecodingCache {
    std::shared_ptr<TessaronCore::MLMultiArray> keyCache;
    std::shared_ptr<TessaronCore::MLMultiArray> valueCache;
    std::shared_ptr<TessaronCore::MLMultiArray> alignmentWeights;
    bool operator==(const DecodingCache&) const = default;
};

// The outcome of decoding one window.
struct DecodingResult {
    std::string language;
    std::map<std::string, float> languageProbs;
    std::vector<int> tokens;
    std::vector<std::map<int, float>> tokenLogProbs;
    std::string text;
    float avgLogProb = 0;
    float noSpeechProb = 0;
    float temperature = 0;
    float compressionRatio = 0;
    std::optional<DecodingCache> cache;
    std::optional<TranscriptionTimings> timings;
    std::optional<DecodingFallback> fallback;
    bool operator==(const DecodingResult&) const = default;
};

}  // namespace Murmora
