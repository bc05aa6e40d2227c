#include "Sonarith/Diarizer/Offline/SpeakerCountConstraints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

namespace speaker_count_detail {

const AppLogger& constraintsLogger() {
    static const AppLogger logger(AppLogger::defaultSubsystem(), "SpeakerCountConstraints");
    return logger;
}

const AppLogger& kMeansLogger() {
    static const AppLogger logger(AppLogger::defaultSubsystem(), "KMeansClustering");
    return logger;
}

// 64-bit linear congruential generator (MMIX constants); each step yields the new state.
class LinearCongruentialGenerator {
  public:
    explicit LinearCongruentialGenerator(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }

    // A draw below `bound` by Lemire's multiply-shift method.
    std::uint64_t below(std::uint64_t bound) {
        unsigned __int128 product = static_cast<unsigned __int128>(next()) * bound;
        if (static_cast<std::uint64_t>(product) < bound) {
            const std::uint64_t floor = (0 - bound) % bound;
            while (static_cast<std::uint64_t>(product) < floor)
                product = static_cast<unsigned __int128>(next()) * bound;
        }
        return static_cast<std::uint64_t>(product >> 64);
    }

  private:
    std::uint64_t state_;
};

double squaredDistance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return std::numeric_limits<double>::max();
    double sum = 0;
    for (std::size_t d = 0; d < a.size(); ++d) {
        const double difference = a[d] - b[d];
        sum += difference * difference;
    }
    return sum;
}

std::string describe(std::optional<int> value) {
    return value ? std::to_string(*value) : "nil";
}

}  // namespace speaker_count_detail

SpeakerCountConstraints SpeakerCountConstraints::resolve(int embeddingCount,
                                                         std::optional<int> numSpeakers,
                                                         std::optional<int> minSpeakers,
                                                         std::optional<int> maxSpeakers) {
    using namespace speaker_count_detail;
    const int candidateMin = numSpeakers ? *numSpeakers : minSpeakers.value_or(1);
    const int candidateMax = numSpeakers ? *numSpeakers : maxSpeakers.value_or(embeddingCount);
    int min = std::max(1, std::min(candidateMin, embeddingCount));
    const int max = std::max(1, std::min(candidateMax, embeddingCount));
    if (min > max) {
        constraintsLogger().warning("minSpeakers (" + std::to_string(min) + ") > maxSpeakers (" +
                                    std::to_string(max) + "); clamping minSpeakers to " +
                                    std::to_string(max));
        min = max;
    }
    SpeakerCountConstraints resolved;
    resolved.minSpeakers = min;
    resolved.maxSpeakers = max;
    if (min == max)
        resolved.numSpeakers = min;
    constraintsLogger().debug(
        "Resolved constraints: numSpeakers=" + describe(resolved.numSpeakers) +
        ", min=" + std::to_string(min) + ", max=" + std::to_string(max));
    return resolved;
}

KMeansClustering::Result KMeansClustering::cluster(const std::vector<std::vector<double>>& vectors,
                                                   int k, int maxIterations,
                                                   std::optional<std::uint64_t> seed) {
    using namespace speaker_count_detail;
    const std::size_t n = vectors.size();
    Result result;
    if (n == 0)
        return result;
    if (vectors.front().empty() || std::min<std::int64_t>(static_cast<std::int64_t>(n), k) <= 0) {
        result.labels.assign(n, 0);
        return result;
    }
    if (static_cast<std::size_t>(k) >= n) {
        result.labels.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            result.labels[i] = static_cast<int>(i);
        result.centroids = vectors;
        return result;
    }

    std::vector<std::vector<double>> normalized = vectors;
    for (auto& vector : normalized) {
        double squared = 0;
        for (const double value : vector)
            squared += value * value;
        const double norm = std::sqrt(squared);
        if (norm > 1e-10)
            for (auto& value : vector)
                value /= norm;
    }

    LinearCongruentialGenerator generator(seed.value_or(0));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    for (std::size_t i = 0; i + 1 < n; ++i)
        std::swap(order[i], order[i + generator.below(n - i)]);
    const auto clusterCount = static_cast<std::size_t>(k);
    std::vector<std::vector<double>> centroids(clusterCount);
    for (std::size_t c = 0; c < clusterCount; ++c)
        centroids[c] = normalized[order[c]];

    std::vector<int> previous(n, 0);
    if (maxIterations <= 0)
        return {previous, centroids};

    const std::size_t dimension = vectors.front().size();
    std::vector<int> labels(n, 0);
    for (int iteration = 1;; ++iteration) {
        for (std::size_t i = 0; i < n; ++i) {
            double best = std::numeric_limits<double>::infinity();
            int bestCluster = 0;
            for (std::size_t c = 0; c < clusterCount; ++c) {
                const double value = squaredDistance(normalized[i], centroids[c]);
                if (value < best) {
                    best = value;
                    bestCluster = static_cast<int>(c);
                }
            }
            labels[i] = bestCluster;
        }
        if (labels == previous)
            return {labels, centroids};

        std::vector<std::vector<double>> sums(clusterCount, std::vector<double>(dimension, 0.0));
        std::vector<std::size_t> members(clusterCount, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<std::size_t>(labels[i]);
            ++members[c];
            for (std::size_t d = 0; d < dimension && d < normalized[i].size(); ++d)
                sums[c][d] += normalized[i][d];
        }
        for (std::size_t c = 0; c < clusterCount; ++c) {
            if (members[c] == 0) {
                centroids[c] = normalized[generator.below(n)];
                continue;
            }
            for (auto& value : sums[c])
                value /= static_cast<double>(members[c]);
            centroids[c] = std::move(sums[c]);
        }
        if (iteration >= 82)
            kMeansLogger().warning("K-Means slow convergence at iteration " +
                                   std::to_string(iteration));
        if (iteration == maxIterations)
            return {labels, centroids};
        previous = labels;
    }
}

}  // namespace Sonarith
