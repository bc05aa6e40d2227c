#include "TembraApp/Audio/SystemTapPipeline.h"

#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/AudioFormatConverter.h"
#include "TembraCore/Audio/RMSLevelMeter.h"

namespace TembraApp {

using TembraCore::CapturedSamples;
using TembraCore::CaptureSource;

Async::Task<void> SystemTapPipeline::process(std::shared_ptr<MonitorTapFramePool> pool,
                                             std::shared_ptr<AudioFormatConverter> converter,
                                             Async::Channel<CapturedSamples> samples,
                                             Async::Channel<float> levels, std::string fellBehind) {
    const TembraCore::TembraLogger log("audio");
    TembraCore::RMSLevelMeter meter(-50, 0.5f, 0.15f);
    while (auto ready = co_await pool->stream().next()) {
        if (pool->drops().claimFirstReport())
            log.warn(fellBehind);
        const auto slot = pool->beginReading(*ready);
        if (slot.empty())
            continue;
        const Audio::PCMBuffer* converted =
            converter->convertInterleaved(slot.data(), ready->frames, pool->format());
        pool->endReading(*ready);
        if (!converted)
            continue;
        std::vector<float> mono(converted->channel(0),
                                converted->channel(0) + converted->frameLength());
        const float level = meter.update(mono);
        samples.yield(CapturedSamples{std::move(mono), ready->hostTime, CaptureSource::system});
        levels.yield(level);
    }
    samples.finish();
}

std::shared_ptr<SystemTapPipeline> SystemTapPipeline::make(Audio::Format format,
                                                           std::uint32_t maxFrames,
                                                           std::string dropLabel, Lines lines) {
    auto pool = MonitorTapFramePool::make(format, maxFrames, std::move(dropLabel));
    if (!pool)
        return nullptr;
    auto converter = AudioFormatConverter::make(format, maxFrames);
    if (!converter)
        return nullptr;
    return std::make_shared<SystemTapPipeline>(std::move(pool), std::move(converter),
                                               std::move(lines));
}

SystemTapPipeline::SystemTapPipeline(std::shared_ptr<MonitorTapFramePool> pool,
                                     std::unique_ptr<AudioFormatConverter> converter, Lines lines)
    : pool_(std::move(pool)), converter_(std::move(converter)), lines_(std::move(lines)) {}

SystemTapPipeline::~SystemTapPipeline() = default;

void SystemTapPipeline::startProcessing(Async::Channel<float> levels) {
    std::shared_ptr<AudioFormatConverter> converter(std::move(converter_));
    auto make = [pool = pool_, converter, samples = samples_, levels,
                 fellBehind = lines_.fellBehind] {
        return process(pool, converter, samples, levels, fellBehind);
    };
    task_ = Async::spawn(Async::ThreadPool::shared(), std::move(make));
}

std::unique_ptr<Audio::PulseRecordStream> SystemTapPipeline::record(
    Audio::PulseContext& context, const std::string& source, std::uint64_t anchor,
    std::uint32_t fragmentFrames, std::function<void(const Audio::PulseStreamEnd&)> onEnd) {
    Audio::PulseRecordOptions options;
    options.sourceName = source;
    options.sampleRate = pool_->format().sampleRate;
    options.channelCount = pool_->format().channelCount;
    options.fragmentFrames = fragmentFrames;
    options.streamName = "Tembra system capture";
    // Only copies into a preallocated slot and announces it.
    options.onBuffer = [pool = pool_, anchor](const Audio::PulseRecordBuffer& buffer) {
        if (buffer.channelCount != pool->format().channelCount)
            return;
        pool->publish(buffer.samples, buffer.frameCount, sinceAnchor(buffer.hostTime, anchor));
    };
    options.onEnd = std::move(onEnd);
    return context.record(options);
}

void SystemTapPipeline::endLeg() {
    legEnded_.store(true);
    pool_->stream().finish();
}

Async::Task<void> SystemTapPipeline::drain() {
    endLeg();
    if (task_)
        co_await task_->value();
    samples_.finish();
}

void SystemTapPipeline::abandon() {
    endLeg();
    if (task_)
        task_->cancel();
    samples_.finish();
}

}  // namespace TembraApp
