#pragma once

// Stateless rules about speaker embeddings: the cosine distance every comparison uses, the quality
// check, assignment and update decisions, speaker creation from a segment, blending, history
// bookkeeping and averaging.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Sonarith/Diarizer/Online/Speaker.h"

namespace Sonarith {

struct SpeakerUtilities {
    SpeakerUtilities() = delete;

    struct AssignmentConfig {
        float maxDistanceForAssignment;
        float maxDistanceForUpdate;
        float minSpeakerDuration;  // seconds
        float minSegmentDuration;  // seconds
        static const AssignmentConfig defaultConfig;
        static const AssignmentConfig strictConfig;
        bool operator==(const AssignmentConfig&) const = default;
    };

    struct AssignmentDecision {
        bool shouldAssign;
        bool shouldUpdate;
        float confidence;  // 1 − distance
        std::string reason;
        bool operator==(const AssignmentDecision&) const = default;
    };

    struct SpeakerCreationParams {
        SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration,
                              std::vector<float> embedding, SpeakerTime createdAt,
                              SpeakerTime updatedAt);
        std::string id;
        std::string name;
        float duration;  // seconds
        std::vector<float> embedding;
        SpeakerTime createdAt;
        SpeakerTime updatedAt;
        bool operator==(const SpeakerCreationParams&) const = default;
    };

    struct Failure {
        std::string reason;
        bool operator==(const Failure&) const = default;
    };
    using SpeakerCreationResult = std::variant<SpeakerCreationParams, Failure>;

    struct SpeakerUpdateResult {
        std::optional<std::vector<float>> updatedMainEmbedding;  // missing when the blend failed
        std::vector<RawEmbedding> updatedRawEmbeddings;
        float updatedDuration;  // seconds
        bool shouldRecalculate;
    };

    struct RawEmbeddingAddition {
        std::vector<RawEmbedding> rawEmbeddings;
        bool shouldRecalculate;
    };

    struct RawEmbeddingRemoval {
        std::optional<RawEmbedding> removed;
        std::vector<RawEmbedding> rawEmbeddings;
        bool shouldRecalculate;
    };

    struct MergedSpeakerData {
        std::vector<RawEmbedding> rawEmbeddings;
        std::optional<std::vector<float>> averageEmbedding;
        float duration;  // seconds
    };

    // In [0, 2], or +inf for empty, mismatched or zero-magnitude input.
    static float cosineDistance(const std::vector<float>& a, const std::vector<float>& b);
    static bool validateEmbedding(const std::vector<float>& embedding, float minMagnitude);
    static AssignmentDecision makeAssignmentDecision(float distance, float duration,
                                                     const AssignmentConfig& config);
    // The closest speaker (the earlier on a tie) and its distance, +inf when there is none.
    static std::pair<std::optional<Speaker>, float> findClosestSpeaker(
        const std::vector<float>& embedding, const std::vector<Speaker>& speakers);
    static SpeakerCreationResult createSpeaker(const std::string& id,
                                               const std::optional<std::string>& name,
                                               float duration, const std::vector<float>& embedding,
                                               const AssignmentConfig& config);
    static std::optional<Speaker> createSpeakerIfValid(const std::string& id,
                                                       const std::optional<std::string>& name,
                                                       float duration,
                                                       const std::vector<float>& embedding,
                                                       const AssignmentConfig& config);
    static std::optional<std::vector<float>> updateEmbedding(const std::vector<float>& current,
                                                             const std::vector<float>& newEmbedding,
                                                             float alpha);
    // `maxCount` is at least 1.
    static std::optional<RawEmbeddingAddition> addRawEmbedding(
        std::vector<RawEmbedding> rawEmbeddings, const TessaronCore::UUID& segmentId,
        const std::vector<float>& embedding, SpeakerTime timestamp, std::size_t maxCount);
    static RawEmbeddingRemoval removeRawEmbedding(const TessaronCore::UUID& segmentId,
                                                  std::vector<RawEmbedding> rawEmbeddings);
    static std::optional<SpeakerUpdateResult> updateSpeakerEmbedding(
        const std::vector<float>& currentEmbedding, std::vector<RawEmbedding> rawEmbeddings,
        const std::vector<float>& newEmbedding, const TessaronCore::UUID& segmentId,
        float currentDuration, float segmentDuration, float alpha, float minSegmentDuration);
    static MergedSpeakerData mergeSpeakerData(const std::vector<RawEmbedding>& rawEmbeddings,
                                              const std::vector<RawEmbedding>& otherRawEmbeddings,
                                              float duration, float otherDuration,
                                              std::size_t maxRawEmbeddings);
    static std::optional<std::vector<float>> averageEmbeddings(
        const std::vector<std::vector<float>>& embeddings);
};

}  // namespace Sonarith
