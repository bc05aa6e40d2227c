#include "TessaronCore/Tensor/ModelPrediction.h"

#include "Platform/Async/Spawn.h"

namespace TessaronCore {

namespace {

Async::Task<std::shared_ptr<ML::MLFeatureProvider>> predict(
    std::shared_ptr<const ML::MLModel> model, std::shared_ptr<const ML::MLFeatureProvider> input,
    ML::MLPredictionOptions options) {
    co_return std::shared_ptr<ML::MLFeatureProvider>(model->prediction(*input, options));
}

}  // namespace

Async::Task<std::shared_ptr<ML::MLFeatureProvider>> asyncPrediction(
    std::shared_ptr<const ML::MLModel> model, std::shared_ptr<const ML::MLFeatureProvider> input,
    ML::MLPredictionOptions options) {
    auto run = [model, input, options] { return predict(model, input, options); };
    const auto handle = Async::spawn(Async::ThreadPool::shared(), std::move(run));
    std::shared_ptr<ML::MLFeatureProvider> output = co_await handle.value();
    co_return output;
}

}  // namespace TessaronCore
