#include "TembraApp/Audio/AudioFormatConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Audio/AudioConverter.h"

namespace TembraApp {

struct AudioFormatConverter::Stage {
    Stage(double inputRate, std::uint32_t maxInputFrames, std::uint32_t outputFrames)
        : resampler({inputRate, 1}, targetFormat()),
          mono({inputRate, 1}, std::max<std::uint32_t>(maxInputFrames, 1)),
          output(targetFormat(), outputFrames) {}

    // Makes room for `frames` mono input frames; only a buffer larger than the owner announced
    // costs an allocation.
    void reserveMono(std::uint32_t frames) {
        if (frames > mono.frameCapacity())
            mono = Audio::PCMBuffer(mono.format(), frames);
    }

    Audio::AudioConverter resampler;
    Audio::PCMBuffer mono;
    Audio::PCMBuffer output;
};

const Audio::Format& AudioFormatConverter::targetFormat() {
    static const Audio::Format format{16000, 1};
    return format;
}

std::optional<std::uint32_t> AudioFormatConverter::outputCapacity(double inputSampleRate,
                                                                  std::uint32_t maxInputFrames) {
    if (!(inputSampleRate > 0))
        return std::nullopt;
    const double capacity =
        std::ceil(targetFormat().sampleRate / inputSampleRate * maxInputFrames) + 1024;
    if (!std::isfinite(capacity) || capacity < 0 ||
        capacity > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(capacity);
}

std::unique_ptr<AudioFormatConverter> AudioFormatConverter::make(Audio::Format inputFormat,
                                                                 std::uint32_t maxInputFrames) {
    if (inputFormat.channelCount < 1 || !(inputFormat.sampleRate > 0))
        return nullptr;
    const std::optional<std::uint32_t> capacity =
        outputCapacity(inputFormat.sampleRate, maxInputFrames);
    if (!capacity)
        return nullptr;
    try {
        auto stage = std::make_unique<Stage>(inputFormat.sampleRate, maxInputFrames, *capacity);
        return std::unique_ptr<AudioFormatConverter>(
            new AudioFormatConverter(std::move(stage), inputFormat, maxInputFrames));
    } catch (const Audio::Error&) {
        return nullptr;
    }
}

AudioFormatConverter::AudioFormatConverter(std::unique_ptr<Stage> stage, Audio::Format inputFormat,
                                           std::uint32_t maxInputFrames)
    : stage_(std::move(stage)), inputFormat_(inputFormat), maxInputFrames_(maxInputFrames) {}

AudioFormatConverter::~AudioFormatConverter() = default;

bool AudioFormatConverter::adopt(const Audio::Format& format) {
    if (format == inputFormat_)
        return true;
    std::unique_ptr<AudioFormatConverter> rebuilt = make(format, maxInputFrames_);
    if (!rebuilt)
        return false;
    stage_ = std::move(rebuilt->stage_);
    inputFormat_ = format;
    return true;
}

// Every channel counts: a mono mix keeps what plays on one side only.
const Audio::PCMBuffer* AudioFormatConverter::convert(const Audio::PCMBuffer& buffer) {
    if (!adopt(buffer.format()))
        return nullptr;
    const std::uint32_t frames = buffer.frameLength();
    const int channels = inputFormat_.channelCount;
    stage_->reserveMono(frames);
    float* mono = stage_->mono.channel(0);
    std::copy(buffer.channel(0), buffer.channel(0) + frames, mono);
    for (int c = 1; c < channels; ++c) {
        const float* samples = buffer.channel(c);
        for (std::uint32_t i = 0; i < frames; ++i)
            mono[i] += samples[i];
    }
    if (channels > 1)
        for (std::uint32_t i = 0; i < frames; ++i)
            mono[i] /= static_cast<float>(channels);
    stage_->mono.setFrameLength(frames);
    return resample();
}

const Audio::PCMBuffer* AudioFormatConverter::convertInterleaved(const float* samples,
                                                                 std::uint32_t frameCount,
                                                                 Audio::Format format) {
    if (!samples || !adopt(format))
        return nullptr;
    const auto channels = static_cast<std::size_t>(inputFormat_.channelCount);
    stage_->reserveMono(frameCount);
    float* mono = stage_->mono.channel(0);
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        const float* frame = samples + i * channels;
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += frame[c];
        mono[i] = sum / static_cast<float>(channels);
    }
    stage_->mono.setFrameLength(frameCount);
    return resample();
}

// The resampler is never told that the input ended, so its state runs on into the next buffer.
const Audio::PCMBuffer* AudioFormatConverter::resample() {
    Audio::PCMBuffer& output = stage_->output;
    output.setFrameLength(0);
    try {
        const Audio::PCMBuffer converted = stage_->resampler.convert(stage_->mono);
        if (converted.frameLength() == 0)
            return nullptr;
        if (converted.frameLength() > output.frameCapacity())
            output = Audio::PCMBuffer(targetFormat(), converted.frameLength());
        output.append(converted, 0, converted.frameLength());
    } catch (const Audio::Error&) {
        return nullptr;
    }
    return &output;
}

}  // namespace TembraApp
