#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Audio/EchoCancelling.h"

namespace TembraCore {

// Cleans the microphone chunks of a two-leg recording of the far side's echo. System chunks are
// the far end: passed on unchanged, then rendered. Microphone chunks are the near end: cut into
// 160-sample frames, cleaned, and passed on stamped with the host time their first cleaned sample
// stands for (the frames may begin in an earlier chunk, and the canceller's answer lags what it
// was given). Each frame reaches the canceller with its own host time. Runs its pump on itself, so
// the canceller is driven by one task, in chunk order. Hold it in a shared_ptr (use make()).
class EchoCancellationStage final : public Async::Actor,
                                    public std::enable_shared_from_this<EchoCancellationStage> {
  public:
    // Host ticks are monotonic nanoseconds on this platform.
    static constexpr double defaultHostTicksPerSecond = 1e9;

    static std::shared_ptr<EchoCancellationStage> make(
        std::shared_ptr<EchoCancelling> canceller,
        double hostTicksPerSecond = defaultHostTicksPerSecond);
    explicit EchoCancellationStage(std::shared_ptr<EchoCancelling> canceller,
                                   double hostTicksPerSecond = defaultHostTicksPerSecond);

    // The smoothed level of the cleaned microphone audio; none until process() ran.
    Async::Task<std::optional<Async::Channel<float>>> micLevels();
    // Starts the pump over `input` and answers its output; a stage pumps at most once, so a second
    // call answers a finished stream.
    Async::Task<Async::Channel<CapturedSamples>> process(Async::Channel<CapturedSamples> input);
    // Waits for the pump to end (its input finished or its output was let go) and answers the
    // summary; none when it never pumped.
    Async::Task<std::optional<EchoCancellerSessionSummary>> finish();

  private:
    // Samples waiting to be cut into frames; compacted only after many consumed frames, so the
    // work per chunk does not grow with the recording.
    struct TimedFrame {
        std::vector<float> samples;
        // Host ticks of the frame's first sample.
        std::uint64_t hostTime = 0;
    };
    struct FrameBuffer {
        std::vector<float> samples;
        std::size_t readIndex = 0;
        // Host ticks of the sample at readIndex.
        std::uint64_t unreadHostTime = 0;

        std::vector<TimedFrame> frame(std::span<const float> chunk, std::uint64_t hostTime,
                                      double ticksPerSample);
        std::span<const float> unread() const;
    };

    Async::Task<void> pump(Async::Channel<CapturedSamples> input,
                           Async::Channel<CapturedSamples> output, Async::Channel<float> levels);

    std::shared_ptr<EchoCancelling> canceller_;
    const double hostTicksPerSecond_;
    std::optional<Async::TaskHandle<void>> pumpTask_;
    std::optional<EchoCancellerSessionSummary> summary_;
    std::optional<Async::Channel<float>> micLevels_;
};

// When the recording screen warns that the far side may be picked up again: both legs are
// recorded and the output plays through speakers.
namespace EchoRiskPolicy {
inline bool shouldHint(CaptureMode mode, bool speakerOutput) {
    return mode == CaptureMode::dualStream && speakerOutput;
}
}  // namespace EchoRiskPolicy

}  // namespace TembraCore
