#include "Sonarith/Diarizer/Offline/AHCClustering.h"

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "TessaronCore/Logging/Logging.h"

namespace Sonarith {

namespace ahc_clustering_detail {

// Array-based binary min-heap over node ids keyed by their candidate distance. Ties keep their
// places: entries move only past strictly larger keys, and a sift-down prefers the left child.
class CandidateHeap {
  public:
    CandidateHeap(std::vector<double>& keys, std::size_t nodeCapacity)
        : keys_(keys), positions_(nodeCapacity, npos) {}

    void build(std::size_t firstNode, std::size_t lastNode) {
        for (std::size_t node = firstNode; node <= lastNode; ++node) {
            positions_[node] = entries_.size();
            entries_.push_back(node);
        }
        for (std::size_t position = entries_.size() / 2; position-- > 0;)
            siftDown(position);
    }

    std::size_t top() const { return entries_.front(); }

    // After a node's key grew.
    void increased(std::size_t node) { siftDown(positions_[node]); }

    void remove(std::size_t node) {
        const std::size_t position = positions_[node];
        const double removedKey = keys_[node];
        positions_[node] = npos;
        const std::size_t last = entries_.back();
        entries_.pop_back();
        if (position == entries_.size())
            return;
        entries_[position] = last;
        positions_[last] = position;
        if (keys_[last] <= removedKey)
            siftUp(position);
        else
            siftDown(position);
    }

    // Puts `replacement` in `node`'s place; `replacement`'s key is already set.
    void replace(std::size_t node, std::size_t replacement, double oldKey) {
        const std::size_t position = positions_[node];
        positions_[node] = npos;
        entries_[position] = replacement;
        positions_[replacement] = position;
        if (keys_[replacement] <= oldKey)
            siftUp(position);
        else
            siftDown(position);
    }

  private:
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

    void swap(std::size_t a, std::size_t b) {
        std::swap(entries_[a], entries_[b]);
        positions_[entries_[a]] = a;
        positions_[entries_[b]] = b;
    }
    void siftUp(std::size_t position) {
        while (position > 0) {
            const std::size_t parent = (position - 1) / 2;
            if (!(keys_[entries_[position]] < keys_[entries_[parent]]))
                return;
            swap(position, parent);
            position = parent;
        }
    }
    void siftDown(std::size_t position) {
        for (;;) {
            const std::size_t left = 2 * position + 1;
            if (left >= entries_.size())
                return;
            std::size_t child = left;
            if (left + 1 < entries_.size() && keys_[entries_[left + 1]] < keys_[entries_[left]])
                child = left + 1;
            if (!(keys_[entries_[child]] < keys_[entries_[position]]))
                return;
            swap(position, child);
            position = child;
        }
    }

    std::vector<double>& keys_;
    std::vector<std::size_t> entries_;
    std::vector<std::size_t> positions_;
};

struct NaNDistance {};

std::uint32_t linkage(const double* data, std::size_t count, std::size_t dimension,
                      double* output) {
    const std::size_t nodeCount = 2 * count - 1;
    // Centroids of the merge nodes; the input points are read where they are.
    std::vector<double> merged((count - 1) * dimension);
    auto centroid = [&](std::size_t node) {
        return node < count ? data + node * dimension : merged.data() + (node - count) * dimension;
    };
    auto distance = [&](std::size_t a, std::size_t b) {
        const double* x = centroid(a);
        const double* y = centroid(b);
        double sum = 0;
        for (std::size_t d = 0; d < dimension; ++d) {
            const double difference = x[d] - y[d];
            sum += difference * difference;
        }
        if (std::isnan(sum))
            throw NaNDistance{};
        return sum;
    };

    std::vector<double> size(nodeCount, 1);
    std::vector<double> candidateDistance(nodeCount, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> candidate(nodeCount, 0);
    // Active nodes as a list in index order; new nodes have the largest index and go last.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> next(nodeCount, none);
    std::vector<std::size_t> previous(nodeCount, none);
    std::vector<bool> active(nodeCount, false);
    for (std::size_t i = 0; i < count; ++i) {
        active[i] = true;
        next[i] = i + 1 < count ? i + 1 : none;
        previous[i] = i == 0 ? none : i - 1;
    }
    std::size_t first = 0;
    std::size_t last = count - 1;

    // Each point's nearest point of lower index; the first strict minimum wins.
    auto nearestBelow = [&](std::size_t node) {
        double best = std::numeric_limits<double>::infinity();
        std::size_t bestNode = none;
        for (std::size_t other = first; other != none && other < node; other = next[other]) {
            const double value = distance(node, other);
            if (bestNode == none || value < best) {
                best = value;
                bestNode = other;
            }
        }
        candidate[node] = bestNode;
        candidateDistance[node] = best;
    };
    for (std::size_t i = 1; i < count; ++i)
        nearestBelow(i);

    CandidateHeap heap(candidateDistance, nodeCount);
    heap.build(1, count - 1);

    std::vector<double> squaredDistances(count - 1);
    std::vector<std::size_t> lower(count - 1), upper(count - 1);
    for (std::size_t k = 0; k + 1 < count; ++k) {
        std::size_t a = heap.top();
        while (!active[candidate[a]]) {
            nearestBelow(a);
            heap.increased(a);
            a = heap.top();
        }
        const std::size_t b = candidate[a];
        const std::size_t node = count + k;
        lower[k] = std::min(a, b);
        upper[k] = std::max(a, b);
        squaredDistances[k] = candidateDistance[a];
        size[node] = size[a] + size[b];

        for (const std::size_t gone : {a, b}) {
            active[gone] = false;
            if (previous[gone] != none)
                next[previous[gone]] = next[gone];
            else
                first = next[gone];
            if (next[gone] != none)
                previous[next[gone]] = previous[gone];
            else
                last = previous[gone];
        }
        if (k + 2 == count)
            break;

        double* target = merged.data() + (node - count) * dimension;
        const double* left = centroid(a);
        const double* right = centroid(b);
        for (std::size_t d = 0; d < dimension; ++d)
            target[d] = (size[a] * left[d] + size[b] * right[d]) / size[node];

        double best = 0;
        std::size_t bestNode = none;
        for (std::size_t other = first; other != none; other = next[other]) {
            const double value = distance(node, other);
            if (bestNode == none || value < best) {
                best = value;
                bestNode = other;
            }
        }
        candidate[node] = bestNode;
        const double oldKey = candidateDistance[a];
        candidateDistance[node] = best;
        heap.replace(a, node, oldKey);
        heap.remove(std::max(b, first));

        active[node] = true;
        previous[node] = last;
        next[last] = node;
        last = node;
    }

    for (std::size_t k = 0; k + 1 < count; ++k) {
        output[4 * k] = static_cast<double>(lower[k]);
        output[4 * k + 1] = static_cast<double>(upper[k]);
        output[4 * k + 2] = std::sqrt(squaredDistances[k]);
        output[4 * k + 3] = size[count + k];
    }
    return 0;
}

}  // namespace ahc_clustering_detail

std::uint32_t fastcluster_centroid_linkage(const double* data, std::size_t count,
                                           std::size_t dimension, double* output,
                                           std::size_t outputCapacity) {
    if (data == nullptr || output == nullptr)
        return 1;
    if (count == 0)
        return 0;
    if (dimension == 0)
        return 1;
    constexpr std::size_t limit = std::size_t{1} << 31;
    if (count >= limit || dimension >= limit)
        return 2;
    if (outputCapacity < 4 * (count - 1))
        return 3;
    if (count == 1)
        return 0;
    try {
        return ahc_clustering_detail::linkage(data, count, dimension, output);
    } catch (const ahc_clustering_detail::NaNDistance&) {
        return 5;
    } catch (const std::bad_alloc&) {
        return 4;
    } catch (const std::exception&) {
        return 5;
    } catch (...) {
        return 255;
    }
}

AHCClustering::AHCClustering() : logger_(AppLogger::defaultSubsystem(), "OfflineAHC") {}

std::vector<int> AHCClustering::cluster(const std::vector<std::vector<double>>& embeddings,
                                        double threshold) const {
    const std::size_t count = embeddings.size();
    if (count == 0)
        return {};
    if (embeddings.front().empty())
        return std::vector<int>(count, 0);
    if (count == 1)
        return {0};
    const std::size_t dimension = embeddings.front().size();

    std::vector<int> singletons(count);
    for (std::size_t i = 0; i < count; ++i)
        singletons[i] = static_cast<int>(i);

    std::vector<double> matrix(count * dimension, 0.0);
    for (std::size_t row = 0; row < count; ++row) {
        const auto& vector = embeddings[row];
        if (vector.size() != dimension) {
            logger_.error("AHC received embeddings of unequal lengths");
            return singletons;
        }
        double squared = 0;
        for (const double value : vector)
            squared += value * value;
        const double scale = squared > 0 ? 1.0 / std::sqrt(squared) : 1.0;
        for (std::size_t d = 0; d < dimension; ++d)
            matrix[row * dimension + d] = squared > 0 ? vector[d] * scale : vector[d];
    }

    std::vector<double> linkage(4 * (count - 1));
    const std::uint32_t status = fastcluster_centroid_linkage(matrix.data(), count, dimension,
                                                              linkage.data(), linkage.size());
    if (status != 0) {
        logger_.error("fastcluster failed with status " + std::to_string(status));
        return singletons;
    }

    double cut;
    if (std::isnan(threshold)) {
        cut = std::numeric_limits<double>::infinity();
    } else {
        if (std::fabs(threshold) > 1)
            logger_.debug("Clustering threshold " + TessaronCore::Logging::describe(threshold) +
                          " outside cosine range; clamping to [-1, 1]");
        cut = threshold < 1 ? std::sqrt(std::max(0.0, 2 - 2 * std::max(threshold, -1.0))) : 0.0;
    }

    const std::size_t nodeCount = 2 * count - 1;
    std::vector<std::size_t> left(nodeCount, 0), right(nodeCount, 0);
    std::vector<double> height(nodeCount, 0);
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double a = linkage[4 * k];
        const double b = linkage[4 * k + 1];
        if (!std::isfinite(a) || !std::isfinite(b) || a < 0 || b < 0 ||
            a >= static_cast<double>(count + k) || b >= static_cast<double>(count + k) ||
            a != std::floor(a) || b != std::floor(b)) {
            logger_.error("fastcluster produced an unreadable merge row");
            return singletons;
        }
        left[count + k] = static_cast<std::size_t>(a);
        right[count + k] = static_cast<std::size_t>(b);
        height[count + k] = linkage[4 * k + 2];
    }

    constexpr int unassigned = -1;
    std::vector<int> flat(count, unassigned);
    int nextCluster = 0;
    auto claimLeaves = [&](std::size_t top, int cluster) {
        std::vector<std::size_t> stack{top};
        while (!stack.empty()) {
            const std::size_t node = stack.back();
            stack.pop_back();
            if (node < count) {
                flat[node] = cluster;
                continue;
            }
            stack.push_back(left[node]);
            stack.push_back(right[node]);
        }
    };
    std::vector<std::size_t> stack{nodeCount - 1};
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        if (node < count) {
            if (flat[node] == unassigned)
                flat[node] = nextCluster++;
            continue;
        }
        if (height[node] <= cut) {
            // Centroid linkage can invert heights below; the descent stops here anyway.
            claimLeaves(node, nextCluster++);
            continue;
        }
        stack.push_back(left[node]);
        stack.push_back(right[node]);
    }
    for (auto& label : flat)
        if (label == unassigned)
            label = nextCluster++;

    std::vector<int> relabel(static_cast<std::size_t>(nextCluster), unassigned);
    int nextLabel = 0;
    std::vector<int> labels(count);
    for (std::size_t i = 0; i < count; ++i) {
        int& mapped = relabel[static_cast<std::size_t>(flat[i])];
        if (mapped == unassigned)
            mapped = nextLabel++;
        labels[i] = mapped;
    }
    return labels;
}

}  // namespace Sonarith
