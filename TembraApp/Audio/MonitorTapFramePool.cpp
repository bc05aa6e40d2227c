#include "TembraApp/Audio/MonitorTapFramePool.h"

#include <algorithm>

namespace TembraApp {

std::shared_ptr<MonitorTapFramePool> MonitorTapFramePool::make(Audio::Format format,
                                                               std::uint32_t maxFrames,
                                                               std::string dropLabel) {
    if (maxFrames == 0 || format.channelCount < 1 || !(format.sampleRate > 0))
        return nullptr;
    return std::make_shared<MonitorTapFramePool>(format, maxFrames, std::move(dropLabel));
}

MonitorTapFramePool::MonitorTapFramePool(Audio::Format format, std::uint32_t maxFrames,
                                         std::string dropLabel)
    : format_(format),
      frameCapacity_(maxFrames),
      channelCount_(static_cast<std::size_t>(format.channelCount)),
      drops_(std::move(dropLabel)) {
    for (auto& slot : slots_)
        slot.assign(static_cast<std::size_t>(maxFrames) * channelCount_, 0.0f);
}

void MonitorTapFramePool::publish(const float* samples, std::uint32_t frames,
                                  std::uint64_t hostTime) {
    if (samples == nullptr || frames == 0)
        return;
    if (frames > frameCapacity_) {
        oversizedFrames_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int slot = nextSlot_;
    nextSlot_ = (slot + 1) % slotCount;
    auto& state = states_[static_cast<std::size_t>(slot)];
    std::uint64_t current = state.load(std::memory_order_acquire);
    // The reader may claim the slot between our load and our claim; a failed exchange reloads
    // `current`, and a slot being read is left alone.
    std::uint64_t generation = 0;
    do {
        if ((current & stateMask) == reading) {
            drops_.recordDrop();
            return;
        }
        generation = (current >> 2) + 1;
    } while (!state.compare_exchange_weak(current, (generation << 2) | writing,
                                          std::memory_order_acquire, std::memory_order_relaxed));
    std::copy_n(samples, static_cast<std::size_t>(frames) * channelCount_,
                slots_[static_cast<std::size_t>(slot)].data());
    state.store((generation << 2) | filled, std::memory_order_release);
    drops_.yield(Ready{slot, frames, hostTime, generation}, stream_);
}

std::span<const float> MonitorTapFramePool::beginReading(const Ready& ready) {
    if (ready.slot < 0 || ready.slot >= slotCount || ready.frames > frameCapacity_)
        return {};
    std::uint64_t expected = (ready.generation << 2) | filled;
    auto& state = states_[static_cast<std::size_t>(ready.slot)];
    if (!state.compare_exchange_strong(expected, (ready.generation << 2) | reading,
                                       std::memory_order_acquire, std::memory_order_relaxed)) {
        drops_.recordDrop();
        return {};
    }
    return {slots_[static_cast<std::size_t>(ready.slot)].data(), ready.frames * channelCount_};
}

void MonitorTapFramePool::endReading(const Ready& ready) {
    if (ready.slot < 0 || ready.slot >= slotCount)
        return;
    std::uint64_t expected = (ready.generation << 2) | reading;
    states_[static_cast<std::size_t>(ready.slot)].compare_exchange_strong(
        expected, (ready.generation << 2) | idle, std::memory_order_release,
        std::memory_order_relaxed);
}

}  // namespace TembraApp
