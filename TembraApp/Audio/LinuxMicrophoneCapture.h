#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/Audio/AudioListenerCancellable.h"
#include "TembraApp/Audio/MicFrameProcessor.h"
#include "TembraCore/Audio/AudioCaptureManagerProtocol.h"
#include "TembraCore/Audio/FrameDropCounter.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

// Record buffers waiting for the processing task: the 8 newest, the oldest pushed out (and
// counted) when the task falls behind, so a slow consumer costs audio, not memory.
//
// Each buffer carries the number of the record stream it came from. Suspension releases the streams
// opened so far: their buffers still waiting are dropped, and it waits for one being processed, so
// once suspend() returns nothing recorded before the pause arrives. A rebuild for any other reason
// keeps what the old stream recorded.
class RawFrameChannel {
  public:
    static constexpr std::size_t capacity = 8;

    struct Tapped {
        std::uint64_t tap = 0;  // the record stream's number, from openTap()
        RawFrame frame;
    };

    Async::Channel<Tapped> stream{Async::BufferingPolicy::bufferingNewest(capacity)};
    TembraCore::FrameDropCounter drops{"mic-raw"};

    // The number for a new record stream's buffers.
    std::uint64_t openTap() {
        std::lock_guard guard(gate_);
        return ++lastTap_;
    }
    // Releases every stream opened so far; returns once no buffer of theirs is being delivered.
    void releaseTaps() {
        std::lock_guard guard(gate_);
        releasedThrough_ = lastTap_;
    }
    // Runs `deliver` with the buffer unless its stream was released, holding the gate meanwhile:
    // `deliver` must not wait or call back into the capture.
    template <class Deliver>
    void deliverUnlessReleased(const Tapped& entry, Deliver&& deliver) {
        std::lock_guard guard(gate_);
        if (entry.tap > releasedThrough_)
            deliver(entry.frame);
    }

  private:
    std::mutex gate_;
    std::uint64_t lastTap_ = 0;
    std::uint64_t releasedThrough_ = 0;
};

// Why the record stream under a running session was rebuilt; its text goes into the log line.
enum class TapRebuildReason { deviceChange, engineLeftChosenDevice, resume, starvation };
std::string_view rawValue(TapRebuildReason reason);

// The microphone leg over the sound server: a record stream on the source the user chose (a source
// name, the server's persistent identifier) or on the default source, converted to 16 kHz mono by
// one processing task per session. It follows the server's device events while recording: a new
// default source, or the chosen one leaving or coming back, rebuilds the record stream in place
// (same connection, same raw channel, same processing task, same anchor) after a 400 ms debounce.
//
// Host times are monotonic nanoseconds (the clock the record buffers are stamped with). Background
// work holds the object weakly, so it must live in a shared_ptr (use make()). One lock guards the
// session fields; it is never held across a call to the server, a wait or a send.
class LinuxMicrophoneCapture final : public TembraCore::AudioCaptureManagerProtocol,
                                     public std::enable_shared_from_this<LinuxMicrophoneCapture> {
  public:
    using SyncAnchorProvider = std::function<std::uint64_t()>;

    static constexpr std::chrono::milliseconds rebuildDebounce{400};
    // Frames per record buffer asked of the server.
    static constexpr std::uint32_t tapBufferFrames = 4096;

    // `preferredInputUID` empty counts as none: follow the default source. Touches no device.
    static std::shared_ptr<LinuxMicrophoneCapture> make(
        TembraCore::CaptureSource source, std::optional<std::string> preferredInputUID,
        SyncAnchorProvider syncAnchorProvider);

    LinuxMicrophoneCapture(TembraCore::CaptureSource source,
                           std::optional<std::string> preferredInputUID,
                           SyncAnchorProvider syncAnchorProvider);
    ~LinuxMicrophoneCapture() override;

    Async::Task<TembraCore::MicCaptureStreams> start() override;
    Async::Task<void> stop() override;
    Async::Task<void> suspend() override;
    Async::Task<void> resume() override;
    Async::Task<void> restartStalledCapture() override;
    Async::Task<void> endStalledLeg() override;

    const std::optional<std::string>& preferredInputUID() const { return preferredInputUID_; }

  private:
    struct Engine;
    struct InputFormat;

    // Binding: the chosen source's index, or none when none is chosen or it is absent. Throws
    // captureEngineFailed when the server cannot be asked.
    std::optional<std::uint32_t> bindChosenDevice(Engine& engine) const;
    std::optional<InputFormat> inputFormat(Engine& engine) const;
    // Opens the record stream on the bound (or default) source; throws what the server says.
    void installTap(const std::shared_ptr<Engine>& engine, const InputFormat& format,
                    const std::shared_ptr<RawFrameChannel>& raw, std::uint64_t anchor);
    void rebuildTap(TapRebuildReason reason);
    void endLeg();

    void onDeviceEvent();
    void handleDeviceChange();
    void scheduleChosenDeviceCheck();
    void checkChosenDevice();
    void onEngineConfigurationChange(bool running, double inputRate, int channels);
    void runAfterDebounce(std::uint64_t generation, bool skipWhenSuspended,
                          std::function<void(LinuxMicrophoneCapture&)> work);
    // Runs `work` on the rebuild queue, when the object still exists, and returns after it ran.
    Async::Task<void> onRebuildQueue(std::function<void(LinuxMicrophoneCapture&)> work);
    bool isCurrent(std::uint64_t generation, bool requireRunning) const;

    const TembraCore::TembraLogger log_{"audio"};
    const TembraCore::CaptureSource source_;
    const std::optional<std::string> preferredInputUID_;
    const SyncAnchorProvider syncAnchorProvider_;

    mutable std::mutex lock_;
    std::shared_ptr<Engine> engine_;
    std::optional<Async::TaskHandle<void>> processingTask_;
    std::optional<Async::Channel<TembraCore::CapturedSamples>> sampleContinuation_;
    Async::Channel<float> levelStream_{Async::BufferingPolicy::bufferingNewest(1)};
    TembraCore::DegradationStream degradationStream_;
    std::shared_ptr<RawFrameChannel> rawChannel_;
    std::uint64_t anchor_ = 0;
    std::unique_ptr<AudioListenerCancellable> lossListener_;
    std::uint64_t rebuildGeneration_ = 0;
    bool isSuspended_ = false;
    std::optional<std::uint32_t> boundChosenDeviceID_;
    std::optional<std::uint32_t> lastKnownDefaultInput_;

    // Debounced device checks, rebuilds, stalled restarts and leg endings, one at a time.
    Async::SerialExecutor rebuildQueue_{Async::ThreadPool::shared()};
    // Device notifications, off the server connection's own thread.
    Async::SerialExecutor deviceQueue_{Async::ThreadPool::shared()};
};

}  // namespace TembraApp
