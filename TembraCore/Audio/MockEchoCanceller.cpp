#include "TembraCore/Audio/MockEchoCanceller.h"

namespace TembraCore {

MockEchoCanceller::MockEchoCanceller(std::optional<EchoCancellerStats> stats, Transform transform)
    : scriptedStatsSequence_{stats}, transform_(std::move(transform)) {}

MockEchoCanceller::MockEchoCanceller(
    std::vector<std::optional<EchoCancellerStats>> scriptedStatsSequence, Transform transform)
    : scriptedStatsSequence_(scriptedStatsSequence.begin(), scriptedStatsSequence.end()),
      transform_(std::move(transform)) {
    if (scriptedStatsSequence_.empty())
        scriptedStatsSequence_.push_back(std::nullopt);
}

void MockEchoCanceller::processRender(const Frame& frame) {
    std::lock_guard guard(lock_);
    calls_.push_back({Call::Kind::render, frame});
    callHostTimes_.push_back(std::nullopt);
}

MockEchoCanceller::Frame MockEchoCanceller::processCapture(const Frame& frame) {
    {
        std::lock_guard guard(lock_);
        calls_.push_back({Call::Kind::capture, frame});
    }
    return transform_(frame);
}

void MockEchoCanceller::processRenderAt(const Frame& frame, std::uint64_t hostTime) {
    std::lock_guard guard(lock_);
    calls_.push_back({Call::Kind::render, frame});
    callHostTimes_.push_back(hostTime);
}

MockEchoCanceller::Frame MockEchoCanceller::processCaptureAt(const Frame& frame,
                                                             std::uint64_t hostTime) {
    {
        std::lock_guard guard(lock_);
        calls_.push_back({Call::Kind::capture, frame});
        callHostTimes_.push_back(hostTime);
    }
    return transform_(frame);
}

std::vector<std::optional<std::uint64_t>> MockEchoCanceller::callHostTimes() const {
    std::lock_guard guard(lock_);
    return callHostTimes_;
}

std::size_t MockEchoCanceller::outputLagSamples() const {
    std::lock_guard guard(lock_);
    return outputLagSamples_;
}

void MockEchoCanceller::setOutputLagSamples(std::size_t samples) {
    std::lock_guard guard(lock_);
    outputLagSamples_ = samples;
}

std::optional<EchoCancellerStats> MockEchoCanceller::stats() {
    std::lock_guard guard(lock_);
    const auto first = scriptedStatsSequence_.front();
    if (scriptedStatsSequence_.size() > 1)
        scriptedStatsSequence_.pop_front();
    return first;
}

std::vector<MockEchoCanceller::Call> MockEchoCanceller::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<MockEchoCanceller::Frame> MockEchoCanceller::framesOf(Call::Kind kind) const {
    std::lock_guard guard(lock_);
    std::vector<Frame> frames;
    for (const auto& call : calls_) {
        if (call.kind == kind)
            frames.push_back(call.frame);
    }
    return frames;
}

std::vector<MockEchoCanceller::Frame> MockEchoCanceller::renderFrames() const {
    return framesOf(Call::Kind::render);
}

std::vector<MockEchoCanceller::Frame> MockEchoCanceller::captureFrames() const {
    return framesOf(Call::Kind::capture);
}

void MockEchoCanceller::setStats(std::optional<EchoCancellerStats> stats) {
    std::lock_guard guard(lock_);
    scriptedStatsSequence_.assign(1, stats);
}

bool MockEchoCanceller::hasFailed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

void MockEchoCanceller::setFailed() {
    std::lock_guard guard(lock_);
    failed_ = true;
}

}  // namespace TembraCore
