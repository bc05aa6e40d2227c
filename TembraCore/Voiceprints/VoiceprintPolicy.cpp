#include "TembraCore/Voiceprints/VoiceprintPolicy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace TembraCore {

namespace VoiceprintEncoding {

std::vector<std::uint8_t> encode(const std::vector<float>& vector) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(vector.size() * 4);
    for (const float value : vector) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return bytes;
}

std::optional<std::vector<float>> decode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != byteCount)
        return std::nullopt;
    std::vector<float> vector(dimension);
    for (std::size_t i = 0; i < dimension; ++i) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
            bits = (bits << 8) | bytes[4 * i + static_cast<std::size_t>(b)];
        vector[i] = std::bit_cast<float>(bits);
    }
    return vector;
}

}  // namespace VoiceprintEncoding

namespace VoiceprintPolicy {

namespace voiceprint_policy_detail {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Sums run left to right in float, as the thresholds were set against.
struct Sums {
    float dot = 0;
    float firstSquares = 0;
    float secondSquares = 0;
};

Sums sums(const std::vector<float>& first, const std::vector<float>& second) {
    Sums result;
    for (std::size_t i = 0; i < first.size(); ++i) {
        result.dot += first[i] * second[i];
        result.firstSquares += first[i] * first[i];
        result.secondSquares += second[i] * second[i];
    }
    return result;
}

float cosineDistance(const Sums& s) {
    if (!(s.firstSquares > 0) || !(s.secondSquares > 0))
        return infinity;
    return 1.0f - s.dot / (std::sqrt(s.firstSquares) * std::sqrt(s.secondSquares));
}

float squaredNorm(const std::vector<float>& vector) {
    float total = 0;
    for (const float value : vector)
        total += value * value;
    return total;
}

}  // namespace voiceprint_policy_detail

using namespace voiceprint_policy_detail;

bool isUsable(const std::vector<float>& vector) {
    if (vector.size() != VoiceprintEncoding::dimension)
        return false;
    float total = 0;
    for (const float value : vector) {
        if (!std::isfinite(value))
            return false;
        total += value * value;
    }
    return total > usabilityFloor;
}

float distance(const std::vector<float>& first, const std::vector<float>& second) {
    if (first.size() != second.size() || first.empty())
        return infinity;
    return cosineDistance(sums(first, second));
}

MatchDecision decide(const std::vector<float>& probe, const std::vector<Candidate>& candidates) {
    if (!isUsable(probe))
        return NoMatch{};
    std::map<std::string, Match> bestOfGroup;
    for (const auto& candidate : candidates) {
        if (candidate.vector.size() != VoiceprintEncoding::dimension)
            continue;
        const Sums s = sums(candidate.vector, probe);
        if (!(s.firstSquares > 0))
            continue;
        const float d = cosineDistance(s);
        if (!(d <= matchThreshold))
            continue;
        const auto kept = bestOfGroup.find(candidate.personId);
        if (kept == bestOfGroup.end()) {
            bestOfGroup.emplace(candidate.personId, Match{candidate.rowId, candidate.personId, d});
        } else if (d < kept->second.distance ||
                   (d == kept->second.distance && candidate.rowId < kept->second.rowId)) {
            kept->second = Match{candidate.rowId, candidate.personId, d};
        }
    }
    std::vector<Match> bests;
    for (auto& entry : bestOfGroup)
        bests.push_back(std::move(entry.second));
    if (bests.empty())
        return NoMatch{};
    std::sort(bests.begin(), bests.end(), [](const Match& a, const Match& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.personId < b.personId;
    });
    if (bests.size() == 1)
        return bests.front();
    const float gap = bests[1].distance - bests[0].distance;
    if (gap > ambiguityMargin)
        return bests.front();
    return NoMatch{};
}

std::vector<float> blend(const std::vector<float>& stored, const std::vector<float>& probe) {
    if (!isUsable(stored) || !isUsable(probe))
        return stored;
    std::vector<float> out(VoiceprintEncoding::dimension);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = blendWeight * stored[i] + probeWeight * probe[i];
    const float total = squaredNorm(out);
    if (!(total > usabilityFloor))
        return stored;
    const float norm = std::sqrt(total);
    for (float& value : out)
        value /= norm;
    return out;
}

}  // namespace VoiceprintPolicy

}  // namespace TembraCore
