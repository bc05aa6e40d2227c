#include "TessaronCore/Models/LoadModelsCoordinator.h"

#include <exception>

namespace TessaronCore {

Async::Task<void> LoadModelsCoordinator::load(ModelManager& manager, Operation operation) {
    co_await enter();
    if (inflightLoad_) {
        // A copy: the starter clears the slot when the load ends, while joiners may still wait.
        const Async::TaskHandle<void> running = *inflightLoad_;
        co_await running.value();
        co_return;
    }
    auto run = [&manager, operation = std::move(operation)] { return operation(manager); };
    const Async::TaskHandle<void> started =
        Async::spawn(Async::ThreadPool::shared(), std::move(run));
    inflightLoad_ = started;
    std::exception_ptr failure;
    try {
        co_await started.value();
    } catch (...) {
        failure = std::current_exception();
    }
    inflightLoad_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace TessaronCore
