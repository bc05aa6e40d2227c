#include "TembraCore/Audio/EchoCancellationStage.h"

#include <algorithm>
#include <cmath>

#include "TembraCore/Audio/RMSLevelMeter.h"

namespace TembraCore {

namespace {

constexpr std::size_t compactionThreshold = 64 * EchoCancellerFrame::length;

std::uint64_t ticksAfter(std::size_t samples, double ticksPerSample) {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(samples) * ticksPerSample));
}

}  // namespace

std::vector<EchoCancellationStage::TimedFrame> EchoCancellationStage::FrameBuffer::frame(
    std::span<const float> chunk, std::uint64_t hostTime, double ticksPerSample) {
    if (readIndex == samples.size())
        unreadHostTime = hostTime;
    samples.insert(samples.end(), chunk.begin(), chunk.end());
    std::vector<TimedFrame> frames;
    while (samples.size() - readIndex >= EchoCancellerFrame::length) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(readIndex);
        frames.push_back({{first, first + EchoCancellerFrame::length}, unreadHostTime});
        readIndex += EchoCancellerFrame::length;
        unreadHostTime += ticksAfter(EchoCancellerFrame::length, ticksPerSample);
    }
    // What is left over belongs to this chunk unless the chunk did not even complete a frame, so
    // its time is taken from the chunk's own stamp rather than counted on across a gap.
    const std::size_t left = samples.size() - readIndex;
    if (!frames.empty() && left <= chunk.size())
        unreadHostTime = hostTime + ticksAfter(chunk.size() - left, ticksPerSample);
    if (readIndex >= compactionThreshold) {
        if (readIndex == samples.size()) {
            samples.clear();
        } else {
            samples.erase(samples.begin(),
                          samples.begin() + static_cast<std::ptrdiff_t>(readIndex));
        }
        readIndex = 0;
    }
    return frames;
}

std::span<const float> EchoCancellationStage::FrameBuffer::unread() const {
    return std::span<const float>(samples).subspan(readIndex);
}

std::shared_ptr<EchoCancellationStage> EchoCancellationStage::make(
    std::shared_ptr<EchoCancelling> canceller, double hostTicksPerSecond) {
    return std::make_shared<EchoCancellationStage>(std::move(canceller), hostTicksPerSecond);
}

EchoCancellationStage::EchoCancellationStage(std::shared_ptr<EchoCancelling> canceller,
                                             double hostTicksPerSecond)
    : canceller_(std::move(canceller)), hostTicksPerSecond_(hostTicksPerSecond) {}

Async::Task<std::optional<Async::Channel<float>>> EchoCancellationStage::micLevels() {
    co_await enter();
    co_return micLevels_;
}

Async::Task<Async::Channel<CapturedSamples>> EchoCancellationStage::process(
    Async::Channel<CapturedSamples> input) {
    co_await enter();
    Async::Channel<CapturedSamples> output;
    if (pumpTask_) {
        output.finish();
        co_return output;
    }
    Async::Channel<float> levels(Async::BufferingPolicy::bufferingNewest(1));
    micLevels_ = levels;
    auto self = shared_from_this();
    auto body = [self, input, output, levels]() { return self->pump(input, output, levels); };
    auto task = Async::spawn(executor(), std::move(body));
    // A consumer that lets the output go ends the pump; the pump's own finish is not such an end.
    output.onTermination([cancellation = task.cancellation()](Async::Termination reason) {
        if (reason == Async::Termination::cancelled)
            cancellation->cancel();
    });
    pumpTask_ = std::move(task);
    co_return output;
}

Async::Task<std::optional<EchoCancellerSessionSummary>> EchoCancellationStage::finish() {
    co_await enter();
    if (!pumpTask_)
        co_return std::nullopt;
    const auto task = *pumpTask_;
    co_await task.value();
    co_return summary_;
}

Async::Task<void> EchoCancellationStage::pump(Async::Channel<CapturedSamples> input,
                                              Async::Channel<CapturedSamples> output,
                                              Async::Channel<float> levels) {
    co_await enter();
    FrameBuffer farEnd;
    FrameBuffer nearEnd;
    RMSLevelMeter meter(-50.0f, 0.5f, 0.15f);
    int micChunks = 0;
    int systemChunks = 0;
    std::optional<double> peakErleDB;
    bool sawMic = false;
    const double ticksPerSample = hostTicksPerSecond_ / CapturedSamples::Format::sampleRate;
    const std::uint64_t outputLagTicks =
        canceller_ ? ticksAfter(canceller_->outputLagSamples(), ticksPerSample) : 0;

    for (;;) {
        const bool stopped = co_await Async::isCancelled();
        if (stopped)
            break;
        auto chunk = co_await input.next();
        if (!chunk)
            break;
        if (chunk->source == CaptureSource::system) {
            ++systemChunks;
            // The far end is passed on before it is rendered, so the consumer never waits for it.
            auto samples = chunk->samples;
            const std::uint64_t hostTime = chunk->hostTime;
            output.yield(std::move(*chunk));
            if (canceller_) {
                for (const auto& frame : farEnd.frame(samples, hostTime, ticksPerSample))
                    canceller_->processRenderAt(frame.samples, frame.hostTime);
            }
            continue;
        }

        std::vector<float> cleaned;
        // An empty answer stands for no time; it keeps the chunk's own stamp.
        std::uint64_t cleanedHostTime = chunk->hostTime;
        if (canceller_) {
            const auto frames = nearEnd.frame(chunk->samples, chunk->hostTime, ticksPerSample);
            if (!frames.empty()) {
                const std::uint64_t first = frames.front().hostTime;
                cleanedHostTime = first > outputLagTicks ? first - outputLagTicks : 0;
            }
            for (const auto& frame : frames) {
                const auto out = canceller_->processCaptureAt(frame.samples, frame.hostTime);
                cleaned.insert(cleaned.end(), out.begin(), out.end());
            }
            if (const auto stats = canceller_->stats())
                peakErleDB = peakErleDB ? std::max(*peakErleDB, stats->erleDB) : stats->erleDB;
        } else {
            cleaned = std::move(chunk->samples);
        }
        const float level = meter.update(cleaned);
        output.yield(CapturedSamples{std::move(cleaned), cleanedHostTime, CaptureSource::mic});
        levels.yield(level);
        ++micChunks;
        sawMic = true;
    }

    const bool cancelled = co_await Async::isCancelled();
    const auto tail = nearEnd.unread();
    if (!cancelled && sawMic && !tail.empty()) {
        // Too short for a frame: passed on as it is rather than lost, with the time it was heard.
        std::vector<float> rest(tail.begin(), tail.end());
        const float level = meter.update(rest);
        output.yield(CapturedSamples{std::move(rest), nearEnd.unreadHostTime, CaptureSource::mic});
        levels.yield(level);
    }
    std::optional<EchoCancellerStats> finalStats;
    if (!cancelled && canceller_)
        finalStats = canceller_->stats();
    const bool failed = canceller_ && canceller_->hasFailed();
    summary_ = EchoCancellerSessionSummary{finalStats, micChunks, systemChunks, peakErleDB, failed};
    output.finish();
    levels.finish();
}

}  // namespace TembraCore
