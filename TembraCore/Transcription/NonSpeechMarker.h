#pragma once

// Keeps the sound descriptions speech models write (bracketed captions, blank-audio markers, turn
// arrows, runs of music symbols) out of the live transcript.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

namespace NonSpeechMarker {
// The text without non-speech markers; empty when nothing but non-speech remains.
std::string stripped(std::string_view text);
inline bool isNonSpeech(std::string_view text) {
    return stripped(text).empty();
}
}  // namespace NonSpeechMarker

namespace NonSpeechTokenSuppression {
// The caption-only punctuation and symbols, in the order they are looked up.
const std::vector<std::string>& symbols();
// Music characters: suppressed by their first token even when they encode to several.
const std::vector<std::string>& miscellaneous();

using Encoder = std::function<std::vector<std::int64_t>(const std::string&)>;
// Token ids the decoder must never emit, sorted ascending without duplicates; only ids below
// `below` (the first special token) are considered.
std::vector<std::int64_t> tokenIds(const Encoder& encode, std::int64_t below);
}  // namespace NonSpeechTokenSuppression

namespace NoSpeechTokenResolver {
inline constexpr std::string_view candidates[] = {"<|nospeech|>", "<|nocaptions|>"};

// The first candidate whose id maps back to exactly that candidate.
std::optional<std::int64_t> resolve(
    const std::function<std::optional<std::int64_t>(const std::string&)>& tokenToId,
    const std::function<std::optional<std::string>(std::int64_t)>& idToToken);
}  // namespace NoSpeechTokenResolver

}  // namespace TembraCore
