#pragma once

// A loaded compiled model: its description and its prediction. `load` reads a compiled bundle (a
// "<Stage>.mlmodelc" folder holding "model.json" and the memory-mapped "weights.bin"), or a
// package's model file ("<Stage>.mlpackage/Data/com.apple.CoreML/model.mlmodel", our description,
// with "weights.bin" beside it), and returns the stage it describes. Predictions of one model may
// run concurrently from several threads; each call keeps its working memory to itself.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/ML/MLBatchProvider.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLModelDescription.h"

namespace ML {

class MLModelError : public std::runtime_error {
  public:
    enum class Reason {
        // The bundle is missing, unreadable or malformed.
        invalidBundle,
        // A prediction's inputs are missing, of the wrong shape or type, or out of range.
        invalidInput,
        // A checkpoint cannot be compiled into bundles.
        invalidCheckpoint,
    };
    MLModelError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
};

// Prediction options; nothing is tunable per call yet.
struct MLPredictionOptions {
    bool operator==(const MLPredictionOptions&) const = default;
};

class MLModel {
  public:
    virtual ~MLModel() = default;

    // Throws MLModelError (invalidBundle) naming the path and what is wrong with it.
    static std::shared_ptr<MLModel> load(const std::string& bundlePath,
                                         const MLModelConfiguration& configuration = {});

    // What computes the predictions on this machine: the matrix products (our packed AVX-512
    // product where the processor has it, and the OpenBLAS kernel set OpenBLAS chose) and the
    // instruction set of the element-wise kernels, for benchmark reports.
    static std::string kernelDescription();

    const MLModelDescription& modelDescription() const { return description_; }
    const MLModelConfiguration& configuration() const { return configuration_; }

    // Runs the model on the inputs; throws MLModelError (invalidInput) for unusable inputs.
    virtual std::unique_ptr<MLFeatureProvider> prediction(
        const MLFeatureProvider& input, const MLPredictionOptions& options = {}) const = 0;

    // One prediction per example of the batch, in order; the first failure is thrown.
    std::unique_ptr<MLArrayBatchProvider> predictions(
        const MLBatchProvider& inputBatch, const MLPredictionOptions& options = {}) const;

  protected:
    MLModel(MLModelDescription description, MLModelConfiguration configuration)
        : description_(std::move(description)), configuration_(configuration) {}

  private:
    MLModelDescription description_;
    MLModelConfiguration configuration_;
};

}  // namespace ML
