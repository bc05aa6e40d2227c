#include "Sonarith/Diarizer/Online/SpeakerUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

namespace speaker_utilities_detail {

const AppLogger& logger() {
    static const AppLogger shared("SpeakerUtilities");
    return shared;
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float minimumMagnitude = 0.1f;
constexpr std::size_t historyLimit = 50;

}  // namespace speaker_utilities_detail

namespace sud = speaker_utilities_detail;

const SpeakerUtilities::AssignmentConfig SpeakerUtilities::AssignmentConfig::defaultConfig{
    0.65f, 0.45f, 4.0f, 1.0f};
const SpeakerUtilities::AssignmentConfig SpeakerUtilities::AssignmentConfig::strictConfig{
    0.55f, 0.45f, 4.0f, 1.0f};

SpeakerUtilities::SpeakerCreationParams::SpeakerCreationParams(
    std::string id, std::optional<std::string> name, float duration, std::vector<float> embedding,
    SpeakerTime createdAt, SpeakerTime updatedAt)
    : id(std::move(id)),
      duration(duration),
      embedding(std::move(embedding)),
      createdAt(createdAt),
      updatedAt(updatedAt) {
    this->name = name ? std::move(*name) : "Speaker " + this->id;
}

float SpeakerUtilities::cosineDistance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) {
        sud::logger().error("Invalid embeddings: a.count=" + std::to_string(a.size()) +
                            ", b.count=" + std::to_string(b.size()));
        return sud::infinity;
    }
    float dot = 0;
    float normA = 0;
    float normB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    if (!(normA > 0) || !(normB > 0)) {
        sud::logger().warning("Zero magnitude embedding detected");
        return sud::infinity;
    }
    const bool unitLength = std::fabs(normA - 1) <= 0.001f && std::fabs(normB - 1) <= 0.001f;
    const float similarity = unitLength ? dot : dot / (std::sqrt(normA) * std::sqrt(normB));
    if (similarity <= -1)
        return 2;
    return 1 - std::min(similarity, 1.0f);
}

bool SpeakerUtilities::validateEmbedding(const std::vector<float>& embedding, float minMagnitude) {
    if (embedding.empty()) {
        sud::logger().error("Empty embedding");
        return false;
    }
    float sum = 0;
    for (const float value : embedding)
        sum += value * value;
    const float magnitude = std::sqrt(sum);
    if (!(minMagnitude < magnitude)) {
        sud::logger().warning("Low magnitude embedding: " + speakerNumberText(magnitude));
        return false;
    }
    if (std::any_of(embedding.begin(), embedding.end(),
                    [](float value) { return !std::isfinite(value); })) {
        sud::logger().error("Embedding contains NaN or Inf");
        return false;
    }
    return true;
}

SpeakerUtilities::AssignmentDecision SpeakerUtilities::makeAssignmentDecision(
    float distance, float duration, const AssignmentConfig& config) {
    const float confidence = 1 - distance;
    if (distance < 0.2f)
        return {true, duration >= config.minSpeakerDuration, confidence,
                "Very high confidence match"};
    if (distance < config.maxDistanceForAssignment && duration >= config.minSegmentDuration)
        return {true,
                duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate,
                confidence, "Sufficient confidence and duration"};
    if (distance >= config.maxDistanceForAssignment)
        return {false, false, confidence, "Distance too far"};
    return {false, false, confidence, "Duration too short"};
}

std::pair<std::optional<Speaker>, float> SpeakerUtilities::findClosestSpeaker(
    const std::vector<float>& embedding, const std::vector<Speaker>& speakers) {
    std::optional<Speaker> closest;
    float best = sud::infinity;
    for (const Speaker& speaker : speakers) {
        const float distance = cosineDistance(embedding, speaker.currentEmbedding);
        if (distance < best) {
            best = distance;
            closest = speaker;
        }
    }
    return {std::move(closest), best};
}

SpeakerUtilities::SpeakerCreationResult SpeakerUtilities::createSpeaker(
    const std::string& id, const std::optional<std::string>& name, float duration,
    const std::vector<float>& embedding, const AssignmentConfig& config) {
    if (!(duration >= config.minSpeakerDuration))
        return Failure{"Duration " + speakerNumberText(duration) + " < minimum " +
                       speakerNumberText(config.minSpeakerDuration)};
    if (!validateEmbedding(embedding, sud::minimumMagnitude))
        return Failure{"Invalid embedding: failed quality checks"};
    const SpeakerTime now = SpeakerClock::now();
    return SpeakerCreationParams(id, name, duration, normalizeEmbedding(embedding), now, now);
}

std::optional<Speaker> SpeakerUtilities::createSpeakerIfValid(
    const std::string& id, const std::optional<std::string>& name, float duration,
    const std::vector<float>& embedding, const AssignmentConfig& config) {
    SpeakerCreationResult result = createSpeaker(id, name, duration, embedding, config);
    if (const auto* failure = std::get_if<Failure>(&result)) {
        sud::logger().error("Failed to create speaker: " + failure->reason);
        return std::nullopt;
    }
    const auto& params = std::get<SpeakerCreationParams>(result);
    return Speaker(params.id, params.name, params.embedding, params.duration, params.createdAt,
                   params.updatedAt, false);
}

std::optional<std::vector<float>> SpeakerUtilities::updateEmbedding(
    const std::vector<float>& current, const std::vector<float>& newEmbedding, float alpha) {
    if (current.empty() || current.size() != newEmbedding.size() ||
        !validateEmbedding(newEmbedding, sud::minimumMagnitude)) {
        sud::logger().error("Invalid embeddings for update");
        return std::nullopt;
    }
    const std::vector<float> a = normalizeEmbedding(current);
    const std::vector<float> b = normalizeEmbedding(newEmbedding);
    std::vector<float> blended(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        blended[i] = alpha * a[i] + (1 - alpha) * b[i];
    return normalizeEmbedding(blended);
}

std::optional<SpeakerUtilities::RawEmbeddingAddition> SpeakerUtilities::addRawEmbedding(
    std::vector<RawEmbedding> rawEmbeddings, const TessaronCore::UUID& segmentId,
    const std::vector<float>& embedding, SpeakerTime timestamp, std::size_t maxCount) {
    if (!validateEmbedding(embedding, sud::minimumMagnitude)) {
        sud::logger().warning("Invalid embedding for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    if (!rawEmbeddings.empty() && rawEmbeddings.size() >= maxCount)
        rawEmbeddings.erase(rawEmbeddings.begin());
    rawEmbeddings.emplace_back(segmentId, normalizeEmbedding(embedding), timestamp);
    const bool recalculate = rawEmbeddings.size() > 2;
    return RawEmbeddingAddition{std::move(rawEmbeddings), recalculate};
}

SpeakerUtilities::RawEmbeddingRemoval SpeakerUtilities::removeRawEmbedding(
    const TessaronCore::UUID& segmentId, std::vector<RawEmbedding> rawEmbeddings) {
    const auto found =
        std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                     [&](const RawEmbedding& entry) { return entry.segmentId == segmentId; });
    if (found == rawEmbeddings.end())
        return {std::nullopt, std::move(rawEmbeddings), false};
    RawEmbedding removed = *found;
    rawEmbeddings.erase(found);
    const bool recalculate = !rawEmbeddings.empty();
    return {std::move(removed), std::move(rawEmbeddings), recalculate};
}

std::optional<SpeakerUtilities::SpeakerUpdateResult> SpeakerUtilities::updateSpeakerEmbedding(
    const std::vector<float>& currentEmbedding, std::vector<RawEmbedding> rawEmbeddings,
    const std::vector<float>& newEmbedding, const TessaronCore::UUID& segmentId,
    float currentDuration, float segmentDuration, float alpha, float minSegmentDuration) {
    if (segmentDuration < minSegmentDuration)
        return std::nullopt;
    if (!validateEmbedding(newEmbedding, sud::minimumMagnitude))
        return std::nullopt;
    const std::vector<float> normalized = normalizeEmbedding(newEmbedding);
    const SpeakerTime now = SpeakerClock::now();
    if (!validateEmbedding(normalized, sud::minimumMagnitude)) {
        sud::logger().warning("Invalid embedding for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    if (rawEmbeddings.size() >= sud::historyLimit)
        rawEmbeddings.erase(rawEmbeddings.begin());
    rawEmbeddings.emplace_back(segmentId, normalized, now);
    const bool recalculate = rawEmbeddings.size() > 2;
    return SpeakerUpdateResult{updateEmbedding(currentEmbedding, normalized, alpha),
                               std::move(rawEmbeddings), currentDuration + segmentDuration,
                               recalculate};
}

SpeakerUtilities::MergedSpeakerData SpeakerUtilities::mergeSpeakerData(
    const std::vector<RawEmbedding>& rawEmbeddings,
    const std::vector<RawEmbedding>& otherRawEmbeddings, float duration, float otherDuration,
    std::size_t maxRawEmbeddings) {
    std::vector<RawEmbedding> joined = rawEmbeddings;
    joined.insert(joined.end(), otherRawEmbeddings.begin(), otherRawEmbeddings.end());
    if (joined.size() > maxRawEmbeddings) {
        std::stable_sort(
            joined.begin(), joined.end(),
            [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(maxRawEmbeddings), joined.end());
    }
    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(joined.size());
    for (const RawEmbedding& entry : joined)
        embeddings.push_back(entry.embedding);
    return {std::move(joined), averageEmbeddings(embeddings), duration + otherDuration};
}

std::optional<std::vector<float>> SpeakerUtilities::averageEmbeddings(
    const std::vector<std::vector<float>>& embeddings) {
    if (embeddings.empty() || embeddings.front().empty())
        return std::nullopt;
    const std::size_t length = embeddings.front().size();
    std::vector<float> sum(length, 0.0f);
    std::size_t counted = 0;
    for (const auto& embedding : embeddings) {
        if (embedding.size() != length)
            continue;
        for (std::size_t i = 0; i < length; ++i)
            sum[i] += embedding[i];
        ++counted;
    }
    const float divisor = static_cast<float>(counted);
    for (float& value : sum)
        value /= divisor;
    return normalizeEmbedding(sum);
}

}  // namespace Sonarith
