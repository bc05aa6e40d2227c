#include "TembraDesignSystem/Components/PendingWriteLedger.h"

#include <cassert>
#include <utility>

#include "Platform/Async/Actor.h"

namespace TembraDesignSystem {

PendingWriteLedger::~PendingWriteLedger() {
    for (const auto& waiter : waiters_) {
        waiter.resume();
    }
}

void PendingWriteLedger::end() {
    --inFlight_;
    if (inFlight_ != 0 || waiters_.empty()) {
        return;
    }
    // Taken before anything resumes: a woken caller runs later, on the main actor, in order.
    auto woken = std::exchange(waiters_, {});
    for (const auto& waiter : woken) {
        waiter.resume();
    }
}

Async::Task<void> PendingWriteLedger::settle() {
    co_await Async::enterMainActor();
    if (inFlight_ < 1) {
        co_return;
    }
    // The count test and the parking happen in one main-actor turn, so no wake-up falls between.
    co_await Async::withContinuation<void>([this](Async::Continuation<void> waiter) {
        assert(Async::MainActor::isCurrent());
        waiters_.push_back(std::move(waiter));
    });
    co_await Async::enterMainActor();
}

Async::Task<void> PendingWriteSettling::settlePendingWrites() {
    co_await Async::enterMainActor();
    co_await pendingWrites().settle();
}

}  // namespace TembraDesignSystem
