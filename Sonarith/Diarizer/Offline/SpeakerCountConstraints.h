#pragma once

// Requested speaker counts resolved into one consistent pair of bounds, and the seeded k-means
// that re-clusters embeddings to an allowed count.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Sonarith {

struct SpeakerCountConstraints {
    std::optional<int> numSpeakers;  // present exactly when the bounds are equal
    int minSpeakers = 1;
    int maxSpeakers = 1;

    // 1 ≤ min ≤ max ≤ max(1, embeddingCount); an exact count wins over the bounds.
    static SpeakerCountConstraints resolve(int embeddingCount, std::optional<int> numSpeakers,
                                           std::optional<int> minSpeakers,
                                           std::optional<int> maxSpeakers);
    bool operator==(const SpeakerCountConstraints&) const = default;
};

struct KMeansClustering {
    KMeansClustering() = delete;

    struct Result {
        std::vector<int> labels;
        std::vector<std::vector<double>> centroids;
    };

    // Deterministic for a given input and seed (absent means 0).
    static Result cluster(const std::vector<std::vector<double>>& vectors, int k, int maxIterations,
                          std::optional<std::uint64_t> seed = std::nullopt);
};

}  // namespace Sonarith
