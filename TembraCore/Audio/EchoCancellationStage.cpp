#include "TembraCore/Audio/EchoCancellationStage.h"

#include <algorithm>

#include "TembraCore/Audio/RMSLevelMeter.h"

namespace TembraCore {

namespace {

constexpr std::size_t compactionThreshold = 64 * EchoCancellerFrame::length;

}  // namespace

std::vector<std::vector<float>> EchoCancellationStage::FrameBuffer::frame(
    std::span<const float> chunk) {
    samples.insert(samples.end(), chunk.begin(), chunk.end());
    std::vector<std::vector<float>> frames;
    while (samples.size() - readIndex >= EchoCancellerFrame::length) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(readIndex);
        frames.emplace_back(first, first + EchoCancellerFrame::length);
        readIndex += EchoCancellerFrame::length;
    }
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
    std::shared_ptr<EchoCancelling> canceller) {
    return std::make_shared<EchoCancellationStage>(std::move(canceller));
}

EchoCancellationStage::EchoCancellationStage(std::shared_ptr<EchoCancelling> canceller)
    : canceller_(std::move(canceller)) {}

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
    std::uint64_t lastMicHostTime = 0;
    bool sawMic = false;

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
            output.yield(std::move(*chunk));
            if (canceller_) {
                for (const auto& frame : farEnd.frame(samples))
                    canceller_->processRender(frame);
            }
            continue;
        }

        std::vector<float> cleaned;
        if (canceller_) {
            for (const auto& frame : nearEnd.frame(chunk->samples)) {
                const auto out = canceller_->processCapture(frame);
                cleaned.insert(cleaned.end(), out.begin(), out.end());
            }
            if (const auto stats = canceller_->stats())
                peakErleDB = peakErleDB ? std::max(*peakErleDB, stats->erleDB) : stats->erleDB;
        } else {
            cleaned = std::move(chunk->samples);
        }
        const float level = meter.update(cleaned);
        output.yield(CapturedSamples{std::move(cleaned), chunk->hostTime, CaptureSource::mic});
        levels.yield(level);
        ++micChunks;
        lastMicHostTime = chunk->hostTime;
        sawMic = true;
    }

    const bool cancelled = co_await Async::isCancelled();
    const auto tail = nearEnd.unread();
    if (!cancelled && sawMic && !tail.empty()) {
        // Too short for a frame: passed on as it is rather than lost.
        std::vector<float> rest(tail.begin(), tail.end());
        const float level = meter.update(rest);
        output.yield(CapturedSamples{std::move(rest), lastMicHostTime, CaptureSource::mic});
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
