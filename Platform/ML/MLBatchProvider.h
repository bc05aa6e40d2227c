#pragma once

// A batch of model inputs or outputs: one feature provider per example, in order.

#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"

namespace ML {

class MLBatchProvider {
  public:
    virtual ~MLBatchProvider() = default;
    virtual std::size_t count() const = 0;
    // The example at `index`; throws std::out_of_range past the end.
    virtual const MLFeatureProvider& features(std::size_t index) const = 0;
};

class MLArrayBatchProvider : public MLBatchProvider {
  public:
    MLArrayBatchProvider() = default;
    explicit MLArrayBatchProvider(std::vector<std::shared_ptr<const MLFeatureProvider>> examples)
        : examples_(std::move(examples)) {}

    std::size_t count() const override { return examples_.size(); }
    const MLFeatureProvider& features(std::size_t index) const override {
        return *examples_.at(index);
    }
    void append(std::shared_ptr<const MLFeatureProvider> example) {
        examples_.push_back(std::move(example));
    }

  private:
    std::vector<std::shared_ptr<const MLFeatureProvider>> examples_;
};

}  // namespace ML
