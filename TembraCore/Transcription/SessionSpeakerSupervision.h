#pragma once

// What the rest of the system may ask of a live diarization session's speakers: fold speakers
// found to be one person into one, or seed a known voice, and what the session reports back.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Transcription/DiarizationWindowBuffer.h"

namespace TembraCore {

// Clusters planted from a person's stored voice: "seed-" followed by the person id.
namespace SeededSpeakerId {
inline constexpr std::string_view prefix = "seed-";
std::string make(const std::string& personId);
bool isSeeded(std::string_view id);
}  // namespace SeededSpeakerId

// Clusters the transcript store minted when rows were split off another cluster.
inline constexpr std::string_view splitSpeakerIdPrefix = "split-";

namespace SessionSpeakerSupervision {

// The embedding lengths a seed may carry.
inline constexpr std::size_t embeddingSize = 256;

struct Seed {
    std::string id;
    std::vector<float> embedding;  // 256 values
    bool operator==(const Seed&) const = default;
};

struct MergeRequest {
    std::set<std::string> ids;
    bool operator==(const MergeRequest&) const = default;
};

using Action = std::variant<Seed, MergeRequest>;

struct Merge {
    std::string survivor;
    std::vector<std::string> absorbed;  // ascending
    bool operator==(const Merge&) const = default;
};

struct Receipt {
    std::vector<Merge> merged;
    std::vector<std::string> seeded;
    static Receipt empty() { return {}; }
    // Every merge's absorbed ids, merge after merge.
    std::vector<std::string> absorbedClusters() const;
    bool operator==(const Receipt&) const = default;
};

// Seed and split clusters never take part in a merge.
std::set<std::string> mergeCandidates(const std::set<std::string>& clusters);

// The stored vector nearest the cluster's embedding (the first of equal distances), when it is
// within the voiceprint match threshold; unusable vectors are passed over.
std::optional<std::vector<float>> seedVector(const std::vector<float>& clusterEmbedding,
                                             const std::vector<std::vector<float>>& storedPrints);

// What one confirmation asks of the diarizer: a merge of the cluster with the person's other
// confirmed clusters, then a seed from the person's nearest stored voice.
std::vector<Action> plan(const std::string& cluster, const std::string& personId,
                         const std::set<std::string>& confirmedClusters,
                         const std::vector<std::vector<float>>& storedPrints,
                         const std::optional<std::vector<float>>& clusterEmbedding);

// Turns of an absorbed identifier take their survivor's; one level, a later merge winning.
std::vector<DiarizedTurn> relabel(std::vector<DiarizedTurn> turns,
                                  const std::vector<Merge>& merges);

}  // namespace SessionSpeakerSupervision

}  // namespace TembraCore
