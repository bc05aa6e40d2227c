#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Audio/MonitorTapFramePool.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace Audio {
class PulseContext;
class PulseRecordStream;
struct PulseStreamEnd;
}  // namespace Audio

namespace TembraApp {

class AudioFormatConverter;

// The path every system-audio tier shares: record streams on a server source fill a frame pool,
// and one processing task per session turns each filled slot into a 16 kHz mono chunk of the
// system leg plus a smoothed level. The sample stream ends when the pool's announcements end
// (after what waits has been converted): that is how a tier ends the leg.
class SystemTapPipeline {
  public:
    struct Lines {
        // Warned once when the pool first drops.
        std::string fellBehind;
    };

    // None when the pool or the converter cannot be made for `format`.
    static std::shared_ptr<SystemTapPipeline> make(Audio::Format format, std::uint32_t maxFrames,
                                                   std::string dropLabel, Lines lines);

    // Starts the processing task; levels go to `levels`.
    void startProcessing(Async::Channel<float> levels);

    // Opens a record stream on `source` in the pool's format, stamping buffers with host time
    // (monotonic nanoseconds) since `anchor`. `onEnd` runs on the server's thread when the stream
    // stops on its own. Throws Audio::PulseError.
    std::unique_ptr<Audio::PulseRecordStream> record(
        Audio::PulseContext& context, const std::string& source, std::uint64_t anchor,
        std::uint32_t fragmentFrames, std::function<void(const Audio::PulseStreamEnd&)> onEnd);

    const Async::Channel<TembraCore::CapturedSamples>& samples() const { return samples_; }
    MonitorTapFramePool& pool() { return *pool_; }

    // Ends the announcements; the task converts what waits, then ends the sample stream.
    void endLeg();
    bool legEnded() const { return legEnded_.load(); }
    // Ends the leg and waits for the processing task (the sample stream has then ended).
    Async::Task<void> drain();
    // For a session that never started: the task and the streams end at once.
    void abandon();

    SystemTapPipeline(std::shared_ptr<MonitorTapFramePool> pool,
                      std::unique_ptr<AudioFormatConverter> converter, Lines lines);
    ~SystemTapPipeline();

  private:
    static Async::Task<void> process(std::shared_ptr<MonitorTapFramePool> pool,
                                     std::shared_ptr<AudioFormatConverter> converter,
                                     Async::Channel<TembraCore::CapturedSamples> samples,
                                     Async::Channel<float> levels, std::string fellBehind);

    std::shared_ptr<MonitorTapFramePool> pool_;
    std::unique_ptr<AudioFormatConverter> converter_;
    Lines lines_;
    Async::Channel<TembraCore::CapturedSamples> samples_;
    std::optional<Async::TaskHandle<void>> task_;
    std::atomic<bool> legEnded_{false};
};

// Host time since the anchor; 0 for a time earlier than the anchor.
inline std::uint64_t sinceAnchor(std::uint64_t hostTime, std::uint64_t anchor) {
    return hostTime >= anchor ? hostTime - anchor : 0;
}

}  // namespace TembraApp
