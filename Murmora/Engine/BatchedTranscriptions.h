#pragma once

// How the batch entries run their children: at most `batchSize` at a time on the shared pool,
// stopped with the caller (they share its cancellation), their outcomes gathered in input order
// whoever finishes first.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "Murmora/Core/TranscriptionOutcome.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Async/Task.h"

namespace Murmora {

// `makeChild(index)` gives the child of one input: a callable that returns its
// Async::Task<TranscriptionOutcome> and owns everything the child reads. It is called on the
// caller's side, in input order, as each batch starts.
template <class MakeChild>
Async::Task<std::vector<TranscriptionOutcome>> transcribeInBatches(std::size_t count,
                                                                   std::size_t batchSize,
                                                                   MakeChild makeChild) {
    const Async::TaskContext context = co_await Async::currentContext();
    std::shared_ptr<Async::CancellationState> cancellation = context.cancellation;
    if (!cancellation)
        cancellation = std::make_shared<Async::CancellationState>();
    batchSize = std::max<std::size_t>(batchSize, 1);

    std::vector<TranscriptionOutcome> outcomes;
    for (std::size_t begin = 0; begin < count; begin += batchSize) {
        const std::size_t end = std::min(count, begin + batchSize);
        std::vector<Async::TaskHandle<TranscriptionOutcome>> children;
        for (std::size_t index = begin; index < end; ++index)
            children.push_back(
                Async::spawn(Async::ThreadPool::shared(), makeChild(index), cancellation));
        for (const Async::TaskHandle<TranscriptionOutcome>& child : children) {
            TranscriptionOutcome outcome = co_await child.value();
            outcomes.push_back(std::move(outcome));
        }
    }
    co_return outcomes;
}

}  // namespace Murmora
