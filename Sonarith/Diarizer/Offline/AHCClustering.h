#pragma once

// First grouping of the speaker embeddings: centroid-linkage clustering of the unit-length
// embeddings over Euclidean distances, cut at the distance of two unit vectors whose cosine
// similarity is the threshold.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

// Centroid linkage over `count` row-major vectors of `dimension` doubles, written as count − 1
// rows of (smaller node id, larger node id, centroid distance, points in the new node) in merge
// order. Status: 0 success (also for 0 or 1 points, with nothing written); 1 null pointer or
// zero dimension; 2 a size of 2^31 or more; 3 output holds fewer than 4 × (count − 1) values;
// 4 memory exhausted; 5 a NaN distance or another standard failure; 255 anything else.
std::uint32_t fastcluster_centroid_linkage(const double* data, std::size_t count,
                                           std::size_t dimension, double* output,
                                           std::size_t outputCapacity);

class AHCClustering {
  public:
    AHCClustering();

    // One label per embedding, 0, 1, 2, … in order of first appearance. `threshold` is a cosine
    // similarity; NaN joins everything.
    std::vector<int> cluster(const std::vector<std::vector<double>>& embeddings,
                             double threshold) const;

  private:
    AppLogger logger_;
};

}  // namespace Sonarith
