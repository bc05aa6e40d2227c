#include "TembraCore/Transcription/SessionSpeakerSupervision.h"

#include <limits>
#include <map>

#include "TembraCore/Voiceprints/VoiceprintPolicy.h"

namespace TembraCore {

namespace SeededSpeakerId {

std::string make(const std::string& personId) {
    return std::string(prefix) + personId;
}

bool isSeeded(std::string_view id) {
    return id.starts_with(prefix);
}

}  // namespace SeededSpeakerId

namespace SessionSpeakerSupervision {

std::vector<std::string> Receipt::absorbedClusters() const {
    std::vector<std::string> ids;
    for (const Merge& merge : merged)
        ids.insert(ids.end(), merge.absorbed.begin(), merge.absorbed.end());
    return ids;
}

std::set<std::string> mergeCandidates(const std::set<std::string>& clusters) {
    std::set<std::string> kept;
    for (const std::string& id : clusters) {
        if (!SeededSpeakerId::isSeeded(id) &&
            !std::string_view(id).starts_with(splitSpeakerIdPrefix))
            kept.insert(id);
    }
    return kept;
}

std::optional<std::vector<float>> seedVector(const std::vector<float>& clusterEmbedding,
                                             const std::vector<std::vector<float>>& storedPrints) {
    if (!VoiceprintPolicy::isUsable(clusterEmbedding))
        return std::nullopt;
    const std::vector<float>* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (const auto& stored : storedPrints) {
        if (!VoiceprintPolicy::isUsable(stored))
            continue;
        const float distance = VoiceprintPolicy::distance(stored, clusterEmbedding);
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = &stored;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr || !(nearestDistance <= VoiceprintPolicy::matchThreshold))
        return std::nullopt;
    return *nearest;
}

std::vector<Action> plan(const std::string& cluster, const std::string& personId,
                         const std::set<std::string>& confirmedClusters,
                         const std::vector<std::vector<float>>& storedPrints,
                         const std::optional<std::vector<float>>& clusterEmbedding) {
    std::vector<Action> actions;
    auto together = confirmedClusters;
    together.insert(cluster);
    auto mergeable = mergeCandidates(together);
    if (mergeable.size() >= 2)
        actions.emplace_back(MergeRequest{std::move(mergeable)});
    if (clusterEmbedding) {
        if (auto vector = seedVector(*clusterEmbedding, storedPrints))
            actions.emplace_back(Seed{SeededSpeakerId::make(personId), std::move(*vector)});
    }
    return actions;
}

std::vector<DiarizedTurn> relabel(std::vector<DiarizedTurn> turns,
                                  const std::vector<Merge>& merges) {
    std::map<std::string, std::string> survivorOf;
    for (const Merge& merge : merges) {
        for (const std::string& absorbed : merge.absorbed)
            survivorOf[absorbed] = merge.survivor;
    }
    for (DiarizedTurn& turn : turns) {
        const auto found = survivorOf.find(turn.subSpeakerId);
        if (found != survivorOf.end())
            turn.subSpeakerId = found->second;
    }
    return turns;
}

}  // namespace SessionSpeakerSupervision

}  // namespace TembraCore
