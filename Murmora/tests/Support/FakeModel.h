#pragma once

// A compiled model stand-in for the stage tests: a description made in the test and a prediction
// the test writes, which also records the inputs it was given.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace MurmoraTestSupport {

inline ML::MLFeatureDescription arrayFeature(
    std::string name, std::vector<std::int64_t> shape,
    ML::MLMultiArrayDataType type = ML::MLMultiArrayDataType::float16) {
    return ML::MLFeatureDescription{name, ML::MLFeatureType::multiArray,
                                    ML::MLMultiArrayConstraint{std::move(shape), type}, false};
}

inline ML::MLModelDescription describe(std::vector<ML::MLFeatureDescription> inputs,
                                       std::vector<ML::MLFeatureDescription> outputs) {
    ML::MLModelDescription description;
    for (auto& input : inputs)
        description.inputDescriptionsByName[input.name] = input;
    for (auto& output : outputs)
        description.outputDescriptionsByName[output.name] = output;
    return description;
}

class FakeModel : public ML::MLModel {
  public:
    using Predict = std::function<std::map<std::string, ML::MLFeatureValue>(
        const ML::MLFeatureProvider& input)>;

    FakeModel(ML::MLModelDescription description, Predict predict)
        : ML::MLModel(std::move(description), ML::MLModelConfiguration{}),
          predict_(std::move(predict)) {}

    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
        ++predictions;
        inputNames.push_back(input.featureNames());
        return std::make_unique<ML::MLDictionaryFeatureProvider>(predict_(input));
    }

    mutable int predictions = 0;
    mutable std::vector<std::set<std::string>> inputNames;

  private:
    Predict predict_;
};

}  // namespace MurmoraTestSupport
