#pragma once

// Shared by the capture tests: blocking reads of channels, chunk makers and virtual-time steps.

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraCore::Testing {

// The next value of a channel, or nullopt once it ended.
template <class T>
std::optional<T> nextOf(const Async::Channel<T>& channel) {
    return Async::blockOn(
        [channel]() -> Async::Task<std::optional<T>> { co_return co_await channel.next(); });
}

// Every value until the channel ends.
template <class T>
std::vector<T> drain(const Async::Channel<T>& channel) {
    std::vector<T> values;
    while (auto value = nextOf(channel))
        values.push_back(std::move(*value));
    return values;
}

template <class Awaitable>
auto await(Awaitable make) {
    return Async::blockOn(std::move(make));
}

inline CapturedSamples chunk(CaptureSource source, std::uint64_t hostTime, std::size_t count = 4,
                             float value = 0.5f) {
    return CapturedSamples{std::vector<float>(count, value), hostTime, source};
}

// Waits until exactly `count` sleepers are scheduled on the clock.
inline void waitForTimers(const Async::ManualClock& clock, std::size_t count) {
    clock.waitForPendingTimers(count);
}

}  // namespace TembraCore::Testing
