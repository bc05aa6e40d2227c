#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "TembraCore/Audio/EchoCancelling.h"

namespace TembraCore {

// A scripted canceller: records every call with its frame, cleans capture frames with a fixed
// transform and answers statistics from a script whose last entry repeats for ever.
class MockEchoCanceller final : public EchoCancelling {
  public:
    using Frame = std::vector<float>;
    using Transform = std::function<Frame(const Frame&)>;

    struct Call {
        enum class Kind { render, capture };
        Kind kind = Kind::render;
        Frame frame;
        bool operator==(const Call&) const = default;
    };

    static Frame identity(const Frame& frame) { return frame; }

    explicit MockEchoCanceller(std::optional<EchoCancellerStats> stats = std::nullopt,
                               Transform transform = identity);
    // An empty sequence answers none for ever.
    MockEchoCanceller(std::vector<std::optional<EchoCancellerStats>> scriptedStatsSequence,
                      Transform transform);

    void processRender(const Frame& frame) override;
    Frame processCapture(const Frame& frame) override;
    void processRenderAt(const Frame& frame, std::uint64_t hostTime) override;
    Frame processCaptureAt(const Frame& frame, std::uint64_t hostTime) override;
    std::size_t outputLagSamples() const override;
    std::optional<EchoCancellerStats> stats() override;
    bool hasFailed() const override;

    std::vector<Call> calls() const;
    // The host time each call was told, in call order; none for a call of a plain form.
    std::vector<std::optional<std::uint64_t>> callHostTimes() const;
    std::vector<Frame> renderFrames() const;
    std::vector<Frame> captureFrames() const;
    // From now on answers `stats` for ever.
    void setStats(std::optional<EchoCancellerStats> stats);
    // From now on reports a failure.
    void setFailed();
    // The lag it claims for its cleaned audio (the transform itself delays nothing).
    void setOutputLagSamples(std::size_t samples);

  private:
    std::vector<Frame> framesOf(Call::Kind kind) const;

    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<std::optional<std::uint64_t>> callHostTimes_;
    std::deque<std::optional<EchoCancellerStats>> scriptedStatsSequence_;
    const Transform transform_;
    bool failed_ = false;
    std::size_t outputLagSamples_ = 0;
};

}  // namespace TembraCore
