#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Task.h"
#include "Platform/Audio/PCMBuffer.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace Audio {
class PulseContext;
class PulseRecordStream;
struct PulseStreamEnd;
}  // namespace Audio

namespace TembraApp {

class SystemTapPipeline;

// One way of capturing what other applications play, as the system-audio capture drives it: a
// fresh engine per attempt, started once, suspended and resumed around pauses, stopped at the end.
class SystemAudioTierEngine {
  public:
    virtual ~SystemAudioTierEngine() = default;

    // 16 kHz mono chunks of the system leg, host times since `anchorHostTime`; the stream ends
    // when the leg ends. Throws TembraError audio systemAudioCaptureFailed.
    virtual Async::Task<Async::Channel<TembraCore::CapturedSamples>> start(
        std::uint64_t anchorHostTime) = 0;
    // Smoothed levels 0…1, newest only; lives as long as the engine.
    virtual Async::Channel<float> levelStream() const = 0;
    virtual Async::Task<void> suspend() = 0;
    virtual Async::Task<void> resume() = 0;
    // Ends the sample stream after what waits has been delivered.
    virtual Async::Task<void> stop() = 0;
};

// A tier engine over one record stream on a sound-server source, fed through the frame pool.
// Subclasses say which source (and in which format) and word their own log lines. A pause closes
// the record stream; a resume opens a new one into the same pool, and ends the leg when the source
// cannot be found again or changed its format. The source going away mid-recording ends the leg:
// a named source is never swapped for another, so the leg never records the microphone instead.
// An engine that follows the default output (its lines say how to log a move) is the exception:
// when the default output changes mid-recording, or the output recorded goes away while another is
// the default, it moves its recording to the source currentDefaultSource() names, recorded in the
// pool's format (the server converts); the leg ends only when there is no default output left.
class SourceTapEngine : public SystemAudioTierEngine {
  public:
    ~SourceTapEngine() override;

    Async::Task<Async::Channel<TembraCore::CapturedSamples>> start(
        std::uint64_t anchorHostTime) override;
    Async::Channel<float> levelStream() const override { return levels_; }
    Async::Task<void> suspend() override;
    Async::Task<void> resume() override;
    Async::Task<void> stop() override;

  protected:
    struct Lines {
        std::string dropLabel;
        std::string fellBehind;
        std::string formatFailed;
        std::function<std::string(const std::string& status)> recordFailed;
        std::string started;
        std::string suspended;
        std::string resumed;
        std::string resumeMismatch;
        std::string resumeFailed;
        std::string sourceGone;
        std::string stopped;
        std::function<std::string(int count)> droppedTotal;
        bool reportsOversized = false;
        // Set for an engine that follows the default output: the line logged on a move.
        std::function<std::string(const std::string& source)> followed;
    };
    struct Target {
        std::shared_ptr<Audio::PulseContext> context;
        std::string source;
        Audio::Format format;
        std::uint32_t fragmentFrames = 960;
        std::uint32_t poolFrames = 16384;
        // The stream must report exactly `source` as its device, or the start fails.
        bool exactSource = true;
    };
    struct Resolution {
        std::optional<Target> target;
        // The failure has been logged as ending the leg already.
        bool endLogged = false;
    };

    SourceTapEngine(std::string server, Lines lines);

    // Finds the source to record; logs its own failure line and answers no target.
    virtual Resolution resolve(bool resuming) = 0;
    // For an engine that follows the default output: the source to record now; none when there is
    // no default output. Blocking; throws Audio::Error when the server cannot answer.
    virtual std::optional<std::string> currentDefaultSource(Audio::PulseContext& context);

    // Ends following the default output, waiting for a move in progress. A following subclass
    // calls it in its own destructor: a move runs on a pool thread and calls back into the
    // subclass, which must still be whole then.
    void stopFollowing();

    const TembraCore::TembraLogger log_{"audio"};
    const std::string server_;

  private:
    struct Follower;
    static void scheduleFollow(const std::shared_ptr<Follower>& follower);
    // On a pool thread, with the follower's lock held: moves the recording to the default output's
    // source when it is another, or its stream has ended.
    void followDefault(Audio::PulseContext& context);
    // What a stream does when it stops on its own: ends the leg, or for a following engine looks
    // for the default output's source to move to. `ended` is set either way.
    std::function<void(const Audio::PulseStreamEnd&)> onStreamEnd(
        std::shared_ptr<SystemTapPipeline> pipeline, std::shared_ptr<std::atomic<bool>> ended);
    void startFollowing(std::shared_ptr<Audio::PulseContext> context);

    const Lines lines_;
    const Async::Channel<float> levels_{Async::BufferingPolicy::bufferingNewest(1)};

    std::mutex lock_;
    std::shared_ptr<SystemTapPipeline> pipeline_;
    std::unique_ptr<Audio::PulseRecordStream> stream_;
    std::uint64_t anchor_ = 0;
    std::optional<Audio::Format> format_;
    bool isSuspended_ = false;
    // Where stream_ records, and whether it stopped on its own (set on the server's thread).
    std::string source_;
    std::shared_ptr<std::atomic<bool>> streamEnded_;
    std::uint32_t fragmentFrames_ = 0;
    std::shared_ptr<Follower> follower_;
};

}  // namespace TembraApp
