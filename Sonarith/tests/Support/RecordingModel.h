#pragma once

// A model stand-in that keeps a copy of every prediction's inputs (elements in row-major order,
// and their shapes) and answers with whatever its responder builds.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace Sonarith::Testing {

class RecordingModel final : public ML::MLModel {
  public:
    using Responder = std::function<std::unique_ptr<ML::MLFeatureProvider>()>;
    struct Call {
        std::map<std::string, std::vector<float>> values;
        std::map<std::string, std::vector<std::int64_t>> shapes;
    };

    explicit RecordingModel(Responder responder)
        : MLModel({}, {}), responder_(std::move(responder)) {}

    // A responder giving one float32 array under `name`.
    static Responder answering(const std::string& name, std::vector<std::int64_t> shape,
                               std::vector<float> values) {
        return [=] {
            ML::MLMultiArray array(shape, ML::MLMultiArrayDataType::float32);
            std::copy(values.begin(), values.end(), array.data<float>());
            auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
            output->set(name, ML::MLFeatureValue::fromMultiArray(std::move(array)));
            return output;
        };
    }

    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
        Call call;
        for (const auto& name : input.featureNames()) {
            const auto array = input.featureValue(name)->multiArrayValue();
            if (!array)
                continue;
            call.values[name] = array->toFloatArray();
            call.shapes[name] = array->shape();
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        return responder_();
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    Responder responder_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

}  // namespace Sonarith::Testing
