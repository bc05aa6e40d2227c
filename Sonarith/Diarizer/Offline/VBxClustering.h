#pragma once

// Refines the agglomerative partition by variational-Bayes clustering in PLDA space (a Gaussian
// mixture with a PLDA speaker model, no hidden-Markov transitions) and, when the speaker count is
// bounded, re-clusters the embeddings with k-means to the nearest allowed count.

#include <optional>
#include <vector>

#include "Sonarith/Diarizer/DiarizerTypes.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"
#include "Sonarith/Diarizer/Offline/OfflinePipelineRecords.h"
#include "Sonarith/Diarizer/Offline/SpeakerCountConstraints.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

class VBxClustering {
  public:
    // `psi`: the PLDA between-speaker variance of each rho dimension (the PLDA transform's).
    VBxClustering(OfflineDiarizerConfig config, std::vector<double> psi);

    // Responsibilities, weights, hard labels and the bound per iteration. A psi of another
    // length than the rho vectors, or sizes past 32 bits, leave the initial labels in place
    // (logged as an error); nothing throws.
    VBxOutput refine(const std::vector<std::vector<double>>& rho,
                     const std::vector<int>& initialLabels) const;

    // `refine`, then k-means on the embeddings when the number of distinct hard labels falls
    // outside the constraints.
    VBxOutput cluster(const std::vector<std::vector<double>>& rho,
                      const std::vector<std::vector<double>>& embeddings,
                      const std::vector<int>& initialLabels,
                      const std::optional<SpeakerCountConstraints>& constraints) const;

    static std::vector<ChunkEmbedding> makeChunkEmbeddings(
        const std::vector<TimedEmbedding>& timedEmbeddings, const std::vector<int>& assignments);

  private:
    OfflineDiarizerConfig config_;
    std::vector<double> psi_;
    AppLogger logger_;
};

}  // namespace Sonarith
