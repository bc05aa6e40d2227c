#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace TembraApp {

// Estimates the delay the echo canceller is told before each capture frame: how long after the
// canceller was handed a far-end frame the microphone frame holding its echo reaches it.
//
// Two parts. The legs' host times give how far the far end runs ahead of the microphone inside the
// pipeline (followed exactly, frame by frame). The echo path, from the moment the far end was
// captured off the output to the moment its echo was captured by the microphone, starts at the
// output latency the sound server reports (the microphone's host times already have the input
// latency taken off) and is then measured: every few seconds of microphone audio, a
// cross-correlation of the two legs at 4 kHz over the last two seconds finds where the far end
// reappears. The path told moves toward each confident measurement at a bounded rate, so the
// canceller's filter is never thrown out of alignment by one jump; only the first measurement,
// made before the filter had anything right to keep, is taken at once.
class EchoDelayEstimator {
  public:
    struct Configuration {
        // Host ticks per second of the legs' time stamps (monotonic nanoseconds here).
        double hostTicksPerSecond = 1e9;
        // Microphone audio between two measurements, in 16 kHz samples (3 s).
        std::size_t measurementIntervalSamples = 48000;
        // Microphone audio compared in one measurement, in 16 kHz samples (2 s).
        std::size_t correlationWindowSamples = 32000;
        // The longest echo path looked for, in milliseconds.
        int maximumEchoPathMs = 600;
        // Added to the measured path: the canceller cancels best when its far end leads the echo's
        // direct path slightly, and worst when it lags it.
        int leadMarginMs = 10;
        // Normalised correlation a measurement needs to be believed.
        double minimumCorrelation = 0.2;
        // How fast the path told may move toward a new measurement, in ms per capture frame.
        double slewMsPerFrame = 0.5;
        // The canceller's accepted range of delays, in milliseconds.
        int maximumDelayMs = 500;
    };

    // `outputLatencyMs` answers the output latency the sound server reports now (none when it
    // cannot say); it is asked once at the start and again at each measurement that finds no
    // echo, until one does.
    explicit EchoDelayEstimator(Configuration configuration,
                                std::function<std::optional<double>()> outputLatencyMs = {});

    // One far-end frame of 16 kHz samples whose first sample was captured at `hostTime`.
    void render(std::span<const float> frame, std::uint64_t hostTime);
    // One microphone frame; answers the delay in milliseconds to tell the canceller for it.
    int capture(std::span<const float> frame, std::uint64_t hostTime);

    // The echo path in milliseconds (host time from far end to its echo) used now, and the last
    // confident measurement of it, if any.
    double echoPathMs() const { return pathMs_; }
    std::optional<double> measuredEchoPathMs() const { return measuredMs_; }

  private:
    // 4 kHz history of one leg, with the host time of its newest sample.
    struct History {
        std::vector<float> samples;  // a ring of `capacity` samples
        std::size_t written = 0;     // samples ever written
        std::uint64_t newestHostTime = 0;
        bool any = false;

        void append(std::span<const float> frame, std::uint64_t hostTime, double ticksPerSample);
        float at(std::size_t index) const { return samples[index % samples.size()]; }
    };

    void measure();
    // The echo path in milliseconds where the legs correlate best, when they do well enough.
    std::optional<double> correlate(std::size_t window, std::size_t maximumLag) const;
    void followLatencyHint();

    const Configuration configuration_;
    const std::function<std::optional<double>()> outputLatencyMs_;
    History far_;
    History near_;
    std::size_t samplesSinceMeasurement_ = 0;
    std::optional<std::uint64_t> newestRenderHostTime_;
    double pathMs_ = 0;
    double targetMs_ = 0;
    std::optional<double> measuredMs_;
};

}  // namespace TembraApp
