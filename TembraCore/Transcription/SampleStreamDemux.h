#pragma once

// Splits the captured frames of a recording into one bounded stream per capture source for that
// channel's provider, and optional taps for the diarizer. A consumer that falls behind loses its
// oldest frames instead of slowing capture down; losses are counted per stream, warned about once
// and summed up when the input ends. Built whole in the constructor and never changed afterwards,
// so every accessor may be called from any task.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Async/Channel.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Audio/FrameDropCounter.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class SampleStreamDemux {
  public:
    // Frames (one CapturedSamples each) a stream holds before it drops its oldest.
    static constexpr std::size_t providerStreamCapacityFrames = 8438;
    static constexpr std::size_t tapCapacityFrames = 3750;

    // A tap is made only for a source that also has a provider stream.
    SampleStreamDemux(const std::vector<CaptureSource>& sources,
                      const std::vector<CaptureSource>& tapSources);

    // The source's provider stream; for an unconfigured source a stream that has already ended.
    Async::Channel<CapturedSamples> stream(CaptureSource source) const;
    std::optional<Async::Channel<CapturedSamples>> tapStream(CaptureSource source) const;
    // Ends the source's stream and tap after what they already buffer; other sources go on.
    void finish(CaptureSource source) const;
    int droppedFrames(CaptureSource source, bool tap) const;

    // Feeds every frame of `input` to its source's streams until the input ends (or the running
    // task is cancelled), then ends every stream and logs the loss summary. Called once.
    Async::Task<void> run(Async::Channel<CapturedSamples> input);

  private:
    struct Outlet {
        Async::Channel<CapturedSamples> channel;
        std::unique_ptr<FrameDropCounter> drops;
    };

    void deliver(const CapturedSamples& frame, const Outlet& outlet, const char* kind) const;
    void logLossSummary(const std::map<CaptureSource, Outlet>& outlets) const;

    std::map<CaptureSource, Outlet> streams_;
    std::map<CaptureSource, Outlet> taps_;
    TembraLogger log_{"transcription"};
};

}  // namespace TembraCore
