#include "TessaronCore/Tensor/ModelPrediction.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Async/Async.h"

namespace {

// Doubles "x" into "y" on whatever thread runs it, and notes that thread.
class DoublingModel : public ML::MLModel {
  public:
    DoublingModel() : ML::MLModel({}, {}) {}
    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
        thread = std::this_thread::get_id();
        const std::optional<ML::MLFeatureValue> x = input.featureValue("x");
        if (!x)
            throw ML::MLModelError(ML::MLModelError::Reason::invalidInput, "missing x");
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set("y", ML::MLFeatureValue(std::int64_t{2} * x->int64Value()));
        return output;
    }
    mutable std::thread::id thread;
};

TEST(AsyncPrediction, RunsThePredictionOffTheCallerAndRethrowsItsError) {
    auto model = std::make_shared<DoublingModel>();
    auto input = std::make_shared<ML::MLDictionaryFeatureProvider>();
    input->set("x", ML::MLFeatureValue(std::int64_t{21}));

    const auto output =
        Async::blockOn([model, input] { return TessaronCore::asyncPrediction(model, input); });
    EXPECT_EQ(output->featureValue("y")->int64Value(), 42);
    EXPECT_NE(model->thread, std::this_thread::get_id());

    auto empty = std::make_shared<ML::MLDictionaryFeatureProvider>();
    EXPECT_THROW(
        Async::blockOn([model, empty] { return TessaronCore::asyncPrediction(model, empty); }),
        ML::MLModelError);
}

}  // namespace
