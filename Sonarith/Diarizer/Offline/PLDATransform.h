#pragma once

// Projects 256-value speaker embeddings into the 128-value PLDA space ("rho") through the compiled
// "PldaRho" model, in batches of up to 32, and carries the PLDA between-speaker variances (psi)
// that VBx clustering reads.

#include <memory>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

class PLDATransform {
  public:
    static constexpr int embeddingDimension = 256;
    static constexpr int rhoDimension = 128;
    static constexpr int maxBatchSize = 32;

    PLDATransform(std::shared_ptr<const ML::MLModel> pldaRhoModel, std::vector<double> psi);

    const std::vector<double>& psi() const { return psi_; }
    const std::shared_ptr<const ML::MLModel>& model() const { return model_; }

    // One rho row per embedding, in order. Throws OfflineDiarizationError (invalidConfiguration)
    // for an embedding of another length, (processingFailed) when the model gives no usable "rho";
    // model errors pass unchanged; a cancelled task stops before the next batch.
    // `isCancelled` is polled before each batch and throws Async::CancellationError when true.
    std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& embeddings,
                                               const CancellationCheck& isCancelled = {}) const;
    std::vector<double> transform(const std::vector<float>& embedding,
                                  const CancellationCheck& isCancelled = {}) const;

    // 0 when either length is not rhoDimension or a norm is 0.
    static double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);

  private:
    std::shared_ptr<const ML::MLModel> model_;
    std::vector<double> psi_;  // one variance per rho dimension
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    AppLogger logger_;
};

}  // namespace Sonarith
