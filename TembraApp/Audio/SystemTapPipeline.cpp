#include "TembraApp/Audio/SystemTapPipeline.h"

#include "Platform/Audio/AudioConverter.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraCore/Audio/RMSLevelMeter.h"

namespace TembraApp {

using TembraCore::CapturedSamples;
using TembraCore::CaptureSource;

// Interleaved frames in the pool's format to 16 kHz mono: the channels are averaged, then one
// resampler carries its state from slot to slot, so the leg has no seams at buffer joins.
struct SystemTapPipeline::Converter {
    Converter(Audio::Format input, std::uint32_t maxFrames)
        : channels(input.channelCount),
          mono({input.sampleRate, 1}, maxFrames),
          resampler({input.sampleRate, 1}, {CapturedSamples::Format::sampleRate, 1}) {}

    std::vector<float> convert(std::span<const float> interleaved) {
        const auto frames = static_cast<std::uint32_t>(interleaved.size() / channels);
        mono.setFrameLength(frames);
        float* out = mono.channel(0);
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < channels; ++channel)
                sum += interleaved[frame * channels + static_cast<std::size_t>(channel)];
            out[frame] = sum * scale;
        }
        const Audio::PCMBuffer converted = resampler.convert(mono);
        return std::vector<float>(converted.channel(0),
                                  converted.channel(0) + converted.frameLength());
    }

    int channels;
    Audio::PCMBuffer mono;
    Audio::AudioConverter resampler;
};

Async::Task<void> SystemTapPipeline::process(std::shared_ptr<MonitorTapFramePool> pool,
                                             std::shared_ptr<Converter> converter,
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
        std::vector<float> mono = converter->convert(slot);
        pool->endReading(*ready);
        if (mono.empty())
            continue;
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
    try {
        return std::make_shared<SystemTapPipeline>(std::move(pool), std::move(lines));
    } catch (const Audio::Error&) {
        return nullptr;
    }
}

SystemTapPipeline::SystemTapPipeline(std::shared_ptr<MonitorTapFramePool> pool, Lines lines)
    : pool_(std::move(pool)),
      converter_(std::make_unique<Converter>(pool_->format(), pool_->frameCapacity())),
      lines_(std::move(lines)) {}

SystemTapPipeline::~SystemTapPipeline() = default;

void SystemTapPipeline::startProcessing(Async::Channel<float> levels) {
    std::shared_ptr<Converter> converter(std::move(converter_));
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
