#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Audio/PCMBuffer.h"
#include "TembraCore/Audio/FrameDropCounter.h"

namespace TembraApp {

// Preallocated slots between the sound server's delivery thread and the tap's processing task.
// The delivery side copies each buffer (interleaved 32-bit float in the pool's format) into the
// next slot and announces it on a stream that keeps the newest 8 announcements; it never takes a
// lock and never allocates. Ten slots against eight announcements mean a slot is only refilled
// after its announcement is gone, except for the one slot the processing task is still reading:
// each slot carries an atomic state, the delivery side skips a slot that is being read (counting
// a drop), and the reader refuses an announcement whose slot was refilled since, so no slot is
// ever read while it is written.
class MonitorTapFramePool {
  public:
    static constexpr int slotCount = 10;
    static constexpr std::size_t announcementLimit = 8;

    // A filled slot. `generation` tells this filling of the slot from a later one.
    struct Ready {
        int slot = 0;
        std::uint32_t frames = 0;
        // Host time (monotonic nanoseconds) since the engine's anchor.
        std::uint64_t hostTime = 0;
        std::uint64_t generation = 0;
        bool operator==(const Ready&) const = default;
    };

    // None when the format is not usable or `maxFrames` is 0. `dropLabel` names the drop counter.
    static std::shared_ptr<MonitorTapFramePool> make(Audio::Format format, std::uint32_t maxFrames,
                                                     std::string dropLabel = "system-tap-slots");

    // Delivery side: `frames` interleaved frames of the pool's channel count.
    void publish(const float* samples, std::uint32_t frames, std::uint64_t hostTime);

    // Processing side. The announced frames, interleaved; empty (and a drop counted) when the
    // slot was refilled after the announcement. A non-empty answer must be ended with endReading.
    std::span<const float> beginReading(const Ready& ready);
    void endReading(const Ready& ready);

    const Async::Channel<Ready>& stream() const { return stream_; }
    TembraCore::FrameDropCounter& drops() { return drops_; }
    const Audio::Format& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    // Deliveries larger than a slot; written only by the delivery side.
    int oversizedFrames() const { return oversizedFrames_.load(std::memory_order_relaxed); }

    MonitorTapFramePool(Audio::Format format, std::uint32_t maxFrames, std::string dropLabel);

  private:
    // The low two bits of a slot's state word; the rest counts the slot's fillings.
    enum SlotState : std::uint64_t { idle = 0, writing = 1, filled = 2, reading = 3 };
    static constexpr std::uint64_t stateMask = 3;

    Audio::Format format_;
    std::uint32_t frameCapacity_;
    std::size_t channelCount_;
    std::array<std::vector<float>, slotCount> slots_;
    std::array<std::atomic<std::uint64_t>, slotCount> states_{};
    TembraCore::FrameDropCounter drops_;
    Async::Channel<Ready> stream_{Async::BufferingPolicy::bufferingNewest(announcementLimit)};
    int nextSlot_ = 0;
    std::atomic<int> oversizedFrames_{0};
};

}  // namespace TembraApp
