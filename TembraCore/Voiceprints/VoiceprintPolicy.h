#pragma once

// The voiceprint rules every path shares: the stored byte form, the usability test, the cosine
// distance, the match decision and the blend of a confirmed probe. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TembraCore {

namespace VoiceprintEncoding {

inline constexpr std::size_t dimension = 256;
inline constexpr std::size_t byteCount = dimension * 4;

// Each value's bit pattern, least significant byte first; the length is not checked.
std::vector<std::uint8_t> encode(const std::vector<float>& vector);
// Nothing unless exactly `byteCount` bytes.
std::optional<std::vector<float>> decode(const std::vector<std::uint8_t>& bytes);

}  // namespace VoiceprintEncoding

namespace VoiceprintPolicy {

// Largest cosine distance that may match, inclusive.
inline constexpr float matchThreshold = 0.45f;
// How much farther the runner-up person must be than the best, exclusive.
inline constexpr float ambiguityMargin = 0.05f;
// Share of the stored print when a probe is blended in; the probe keeps the rest.
inline constexpr float blendWeight = 0.7f;
inline constexpr float probeWeight = 0.3f;
// The squared norm a usable vector must exceed.
inline constexpr float usabilityFloor = 0.000001f;

struct Candidate {
    std::string rowId;
    std::string personId;  // the group it competes in
    std::vector<float> vector;
    bool operator==(const Candidate&) const = default;
};

struct Match {
    std::string rowId;
    std::string personId;
    float distance = 0;
    bool operator==(const Match&) const = default;
};

// No candidate may be trusted.
struct NoMatch {
    bool operator==(const NoMatch&) const = default;
};

using MatchDecision = std::variant<NoMatch, Match>;

// 256 finite values whose float sum of squares exceeds `usabilityFloor`.
bool isUsable(const std::vector<float>& vector);
// Cosine distance in float, unclamped; +∞ for different or empty lengths or a zero vector.
float distance(const std::vector<float>& first, const std::vector<float>& second);
// The best group within the threshold, when the runner-up group is more than the margin farther.
MatchDecision decide(const std::vector<float>& probe, const std::vector<Candidate>& candidates);
// 0.7 stored + 0.3 probe, normalised; the stored print unchanged when either is unusable.
std::vector<float> blend(const std::vector<float>& stored, const std::vector<float>& probe);

}  // namespace VoiceprintPolicy

}  // namespace TembraCore
