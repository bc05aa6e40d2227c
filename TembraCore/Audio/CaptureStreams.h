#pragma once

// The asynchronous streams a capture leg (or the dual-stream manager) hands to its one consumer.
// A channel is both ends: the producer yields and finishes it, the consumer awaits next().

#include <map>
#include <optional>

#include "Platform/Async/Channel.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraCore {

using DegradationStream = Async::Channel<std::optional<CaptureDegradation>>;

struct MicCaptureStreams {
    Async::Channel<CapturedSamples> samples;
    // The smoothed input level, 0 to 1.
    Async::Channel<float> levels;
    // deviceChanged, micProducingSilence, or none when the condition cleared.
    DegradationStream degradations;
    Async::Channel<CaptureInterruptionEvent> interruptions;
};

struct SystemCaptureStreams {
    Async::Channel<CapturedSamples> samples;
    Async::Channel<float> levels;
};

struct DualCaptureStreams {
    // Both legs' chunks in arrival order, unchanged.
    Async::Channel<CapturedSamples> samples;
    // The latest level of every leg, sent on every level report of either.
    Async::Channel<std::map<CaptureSource, float>> levels;
    // The recording's combined condition.
    DegradationStream degradations;
    // Legs that ended during the recording.
    Async::Channel<CaptureSource> legEndings;
    // The microphone's events; finished at once when there is no microphone leg.
    Async::Channel<CaptureInterruptionEvent> interruptions;
};

// An interruption stream for legs and platforms that have no interruptions to report.
inline Async::Channel<CaptureInterruptionEvent> finishedInterruptionStream() {
    Async::Channel<CaptureInterruptionEvent> stream;
    stream.finish();
    return stream;
}

}  // namespace TembraCore
