#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Audio/FrameDropCounter.h"
#include "TembraCore/Audio/MicSilenceDetector.h"
#include "TembraCore/Audio/RMSLevelMeter.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

class AudioFormatConverter;

// The first channel of one record buffer, at the device's own rate, stamped with host ticks
// (monotonic nanoseconds) since the session anchor.
struct RawFrame {
    std::vector<float> samples;
    double inputSampleRate = 0;
    std::uint32_t channelCount = 1;
    std::uint64_t hostTime = 0;
    bool operator==(const RawFrame&) const = default;
};

// What the record callback does with a buffer of `frameCount` interleaved frames: copies the first
// channel only, and counts time from the anchor (0 for a buffer older than the anchor, never a
// wrapped value).
RawFrame makeRawFrame(const float* interleaved, std::uint32_t frameCount, int channelCount,
                      double sampleRate, std::uint64_t hostTime, std::uint64_t anchor);

// The microphone's processing of one session, frame by frame: conversion to 16 kHz mono (the
// resampler's state carries over from frame to frame and is rebuilt when the rate changes), the
// smoothed level, and the silence watch. Owned by the one processing task; holds no lock.
class MicFrameProcessor {
  public:
    struct Output {
        std::optional<TembraCore::CapturedSamples> chunk;
        std::optional<float> level;
        std::optional<TembraCore::MicSilenceDetector::Event> silenceEvent;
    };

    // Room the converter keeps for one input frame.
    static constexpr std::uint32_t maxInputFrames = 16384;

    // With a converter built for the first frames' rate; none when it cannot be built.
    static std::unique_ptr<MicFrameProcessor> make(TembraCore::CaptureSource source,
                                                   double inputSampleRate);
    ~MicFrameProcessor();
    MicFrameProcessor(const MicFrameProcessor&) = delete;
    MicFrameProcessor& operator=(const MicFrameProcessor&) = delete;

    Output process(const RawFrame& frame);

    // Frames that gave no usable audio.
    const TembraCore::FrameDropCounter& unusableFrames() const { return unusable_; }

  private:
    MicFrameProcessor(TembraCore::CaptureSource source,
                      std::unique_ptr<AudioFormatConverter> converter);

    const TembraCore::TembraLogger log_{"audio"};
    const TembraCore::CaptureSource source_;
    std::unique_ptr<AudioFormatConverter> converter_;
    TembraCore::RMSLevelMeter meter_{-50, 0.5f, 0.15f};
    TembraCore::MicSilenceDetector silence_;
    TembraCore::FrameDropCounter unusable_{"mic-unusable"};
};

}  // namespace TembraApp
