#include "TembraApp/Audio/MicFrameProcessor.h"

#include "TembraApp/Audio/AudioFormatConverter.h"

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

std::unique_ptr<MicFrameProcessor> MicFrameProcessor::make(TembraCore::CaptureSource source,
                                                           double inputSampleRate) {
    auto converter = AudioFormatConverter::make(Audio::Format{inputSampleRate, 1}, maxInputFrames);
    if (!converter)
        return nullptr;
    return std::unique_ptr<MicFrameProcessor>(new MicFrameProcessor(source, std::move(converter)));
}

MicFrameProcessor::MicFrameProcessor(TembraCore::CaptureSource source,
                                     std::unique_ptr<AudioFormatConverter> converter)
    : source_(source),
      converter_(std::move(converter)),
      silence_(silenceFloorDB, recoveryFloorDB, silenceWindowSeconds, recoveryWindowSeconds,
               ticksToSeconds) {}

MicFrameProcessor::~MicFrameProcessor() = default;

MicFrameProcessor::Output MicFrameProcessor::process(const RawFrame& frame) {
    Output output;
    const Audio::PCMBuffer* converted =
        frame.samples.empty()
            ? nullptr
            : converter_->convertInterleaved(frame.samples.data(),
                                             static_cast<std::uint32_t>(frame.samples.size()),
                                             Audio::Format{frame.inputSampleRate, 1});
    // A short frame may leave nothing out yet: the resampler keeps its samples for the next one.
    // That is no fault of the input, so it is neither counted nor taken for silence.
    if (converted == nullptr && !frame.samples.empty() &&
        converter_->inputFormat().sampleRate == frame.inputSampleRate)
        return output;
    if (converted == nullptr) {
        unusable_.recordDrop();
        if (unusable_.claimFirstReport())
            log_.warn(
                "mic capture: a frame could not be converted — the input is producing no usable "
                "audio");
        output.silenceEvent = silence_.observe(std::nullopt, frame.hostTime);
        return output;
    }
    // The converter's buffer is overwritten by the next call: copy it out.
    std::vector<float> samples(converted->channel(0),
                               converted->channel(0) + converted->frameLength());
    const auto levelDB = TembraCore::RMSLevelMeter::dBFS(samples);
    output.level = meter_.update(samples);
    output.chunk = CapturedSamples{std::move(samples), frame.hostTime, source_};
    output.silenceEvent = silence_.observe(levelDB, frame.hostTime);
    return output;
}

}  // namespace TembraApp
