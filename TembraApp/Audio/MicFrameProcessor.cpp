#include "TembraApp/Audio/MicFrameProcessor.h"

#include <algorithm>

#include "Platform/Audio/AudioConverter.h"

namespace TembraApp {

using TembraCore::CapturedSamples;

namespace {

constexpr float silenceFloorDB = -90;
constexpr float recoveryFloorDB = -80;
constexpr double silenceWindowSeconds = 45;
constexpr double recoveryWindowSeconds = 1;

// Host ticks are monotonic nanoseconds.
double ticksToSeconds(std::uint64_t ticks) {
    return static_cast<double>(ticks) / 1e9;
}

}  // namespace

struct MicFrameProcessor::Converter {
    explicit Converter(double inputRate)
        : resampler(Audio::Format{inputRate, 1},
                    Audio::Format{CapturedSamples::Format::sampleRate, 1}) {}
    Audio::AudioConverter resampler;
};

RawFrame makeRawFrame(const float* interleaved, std::uint32_t frameCount, int channelCount,
                      double sampleRate, std::uint64_t hostTime, std::uint64_t anchor) {
    RawFrame frame;
    frame.inputSampleRate = sampleRate;
    frame.hostTime = hostTime >= anchor ? hostTime - anchor : 0;
    if (interleaved == nullptr || channelCount < 1)
        return frame;
    frame.samples.resize(frameCount);
    const auto stride = static_cast<std::size_t>(channelCount);
    for (std::uint32_t i = 0; i < frameCount; ++i)
        frame.samples[i] = interleaved[i * stride];
    return frame;
}

MicFrameProcessor::MicFrameProcessor(TembraCore::CaptureSource source, double inputSampleRate)
    : source_(source),
      converter_(std::make_unique<Converter>(inputSampleRate)),
      silence_(silenceFloorDB, recoveryFloorDB, silenceWindowSeconds, recoveryWindowSeconds,
               ticksToSeconds) {}

MicFrameProcessor::~MicFrameProcessor() = default;

std::optional<std::vector<float>> MicFrameProcessor::convert(const RawFrame& frame) {
    if (frame.samples.empty())
        return std::nullopt;
    try {
        if (converter_->resampler.inputFormat().sampleRate != frame.inputSampleRate)
            converter_ = std::make_unique<Converter>(frame.inputSampleRate);
        Audio::PCMBuffer input(Audio::Format{frame.inputSampleRate, 1},
                               static_cast<std::uint32_t>(frame.samples.size()));
        std::copy(frame.samples.begin(), frame.samples.end(), input.channel(0));
        input.setFrameLength(static_cast<std::uint32_t>(frame.samples.size()));
        const Audio::PCMBuffer output = converter_->resampler.convert(input);
        return std::vector<float>(output.channel(0), output.channel(0) + output.frameLength());
    } catch (const Audio::Error&) {
        return std::nullopt;
    }
}

MicFrameProcessor::Output MicFrameProcessor::process(const RawFrame& frame) {
    Output output;
    auto samples = convert(frame);
    if (!samples) {
        unusable_.recordDrop();
        if (unusable_.claimFirstReport())
            log_.warn(
                "mic capture: a frame could not be converted — the input is producing no usable "
                "audio");
        output.silenceEvent = silence_.observe(std::nullopt, frame.hostTime);
        return output;
    }
    // The resampler still filling up at the start of a stream is not a fault of the input.
    if (samples->empty())
        return output;
    const auto levelDB = TembraCore::RMSLevelMeter::dBFS(*samples);
    output.level = meter_.update(*samples);
    output.chunk = CapturedSamples{std::move(*samples), frame.hostTime, source_};
    output.silenceEvent = silence_.observe(levelDB, frame.hostTime);
    return output;
}

}  // namespace TembraApp
