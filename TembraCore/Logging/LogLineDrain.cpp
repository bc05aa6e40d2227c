#include "TembraCore/Logging/LogLineDrain.h"

namespace TembraCore {

LogLineDrain::LogLineDrain(std::size_t capacity, DropReport dropReport, WriteTarget write)
    : shared_(std::make_shared<Shared>(
          Async::Channel<Item>(Async::BufferingPolicy::bufferingNewest(capacity)), 0,
          std::move(dropReport), std::move(write))) {
    Async::spawn(Async::ThreadPool::shared(), [shared = shared_] { return consume(shared); });
}

LogLineDrain::~LogLineDrain() {
    shared_->channel.finish();
}

void LogLineDrain::yieldLine(std::string line) {
    handleYieldResult(shared_->channel.yield(Item{std::move(line), nullptr}));
}

void LogLineDrain::handleYieldResult(YieldResult result) {
    if (result.kind != YieldResult::Kind::dropped || !result.droppedValue)
        return;
    if (result.droppedValue->barrier) {
        result.droppedValue->barrier();
    } else {
        shared_->drops.fetch_add(1, std::memory_order_relaxed);
    }
}

void LogLineDrain::enqueueBarrier(Async::Continuation<void> waiter) {
    auto result = shared_->channel.yield(Item{{}, [waiter] { waiter.resume(); }});
    if (result.kind == YieldResult::Kind::terminated) {
        waiter.resume();
        return;
    }
    handleYieldResult(std::move(result));
}

Async::Task<void> LogLineDrain::consume(std::shared_ptr<Shared> shared) {
    while (auto item = co_await shared->channel.next()) {
        const auto dropped = shared->drops.exchange(0, std::memory_order_relaxed);
        if (dropped > 0)
            co_await shared->write(shared->dropReport(dropped));
        if (item->barrier) {
            item->barrier();
        } else {
            co_await shared->write(std::move(item->line));
        }
    }
}

}  // namespace TembraCore
