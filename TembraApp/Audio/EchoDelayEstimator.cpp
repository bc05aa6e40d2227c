#include "TembraApp/Audio/EchoDelayEstimator.h"

#include <algorithm>
#include <cmath>

namespace TembraApp {

namespace {

constexpr double inputRate = 16000;
// The legs are compared at a quarter of their rate: speech's echo keeps most of its shape below
// 2 kHz, and the comparison costs a sixteenth.
constexpr std::size_t decimation = 4;
constexpr double historyRate = inputRate / decimation;
constexpr double historySeconds = 8;
// Below this mean square (about -80 dBFS) a leg is taken for silent and not compared.
constexpr double silentMeanSquare = 1e-8;

// Eight running sums side by side, so the compiler can keep them in vector registers.
double dot(const float* a, const float* b, std::size_t count) {
    constexpr std::size_t lanes = 8;
    float sums[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane)
            sums[lane] += a[i + lane] * b[i + lane];
    }
    double total = 0;
    for (float sum : sums)
        total += sum;
    for (; i < count; ++i)
        total += static_cast<double>(a[i]) * b[i];
    return total;
}

}  // namespace

void EchoDelayEstimator::History::append(std::span<const float> frame, std::uint64_t hostTime,
                                         double ticksPerSample) {
    if (samples.empty())
        samples.assign(static_cast<std::size_t>(historySeconds * historyRate), 0.0f);
    const std::size_t count = frame.size() / decimation;
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < decimation; ++k)
            sum += frame[i * decimation + k];
        samples[written % samples.size()] = sum / decimation;
        ++written;
    }
    if (count > 0) {
        newestHostTime =
            hostTime + static_cast<std::uint64_t>(static_cast<double>(count - 1) * ticksPerSample);
        any = true;
    }
}

EchoDelayEstimator::EchoDelayEstimator(Configuration configuration,
                                       std::function<std::optional<double>()> outputLatencyMs)
    : configuration_(configuration), outputLatencyMs_(std::move(outputLatencyMs)) {
    followLatencyHint();
    pathMs_ = targetMs_;
}

void EchoDelayEstimator::followLatencyHint() {
    if (!outputLatencyMs_)
        return;
    const std::optional<double> latency = outputLatencyMs_();
    if (latency && std::isfinite(*latency) && *latency >= 0)
        targetMs_ = std::min(*latency, static_cast<double>(configuration_.maximumEchoPathMs));
}

void EchoDelayEstimator::render(std::span<const float> frame, std::uint64_t hostTime) {
    far_.append(frame, hostTime, configuration_.hostTicksPerSecond / historyRate);
    newestRenderHostTime_ = hostTime;
}

int EchoDelayEstimator::capture(std::span<const float> frame, std::uint64_t hostTime) {
    near_.append(frame, hostTime, configuration_.hostTicksPerSecond / historyRate);
    samplesSinceMeasurement_ += frame.size();
    if (samplesSinceMeasurement_ >= configuration_.measurementIntervalSamples) {
        samplesSinceMeasurement_ = 0;
        measure();
    }
    const double step = configuration_.slewMsPerFrame;
    pathMs_ += std::clamp(targetMs_ - pathMs_, -step, step);

    double leadMs = 0;
    if (newestRenderHostTime_) {
        const double leadTicks =
            static_cast<double>(*newestRenderHostTime_) - static_cast<double>(hostTime);
        leadMs = leadTicks / configuration_.hostTicksPerSecond * 1000;
    }
    const double delay = leadMs + pathMs_ + configuration_.leadMarginMs;
    return static_cast<int>(
        std::lround(std::clamp(delay, 0.0, static_cast<double>(configuration_.maximumDelayMs))));
}

void EchoDelayEstimator::measure() {
    const std::size_t window = configuration_.correlationWindowSamples / decimation;
    const auto maximumLag =
        static_cast<std::size_t>(configuration_.maximumEchoPathMs * historyRate / 1000);
    const std::optional<double> measured = correlate(window, maximumLag);
    if (!measured) {
        if (!measuredMs_)
            followLatencyHint();
        return;
    }
    if (!measuredMs_)
        pathMs_ = *measured;
    measuredMs_ = measured;
    targetMs_ = *measured;
}

std::optional<double> EchoDelayEstimator::correlate(std::size_t window,
                                                    std::size_t maximumLag) const {
    if (!near_.any || !far_.any || window == 0 || near_.written < window ||
        window > near_.samples.size())
        return std::nullopt;
    const double ticksPerSample = configuration_.hostTicksPerSecond / historyRate;

    // Where in the far end's history the host time of the window's first microphone sample lies.
    const double windowStartTime = static_cast<double>(near_.newestHostTime) -
                                   static_cast<double>(window - 1) * ticksPerSample;
    const double farBehind =
        (static_cast<double>(far_.newestHostTime) - windowStartTime) / ticksPerSample;
    const auto farWritten = static_cast<double>(far_.written);
    const double alignedStart = farWritten - 1 - std::round(farBehind);
    const double oldestFar =
        farWritten - static_cast<double>(std::min(far_.written, far_.samples.size()));
    // Lags whose far-end stretch lies wholly inside the history.
    const double lastLag = std::min(static_cast<double>(maximumLag), alignedStart - oldestFar);
    const double firstLag = std::max(0.0, alignedStart + static_cast<double>(window) - farWritten);
    if (lastLag < firstLag)
        return std::nullopt;

    std::vector<float> nearWindow(window);
    const std::size_t nearStart = near_.written - window;
    double nearEnergy = 0;
    for (std::size_t i = 0; i < window; ++i) {
        nearWindow[i] = near_.at(nearStart + i);
        nearEnergy += static_cast<double>(nearWindow[i]) * nearWindow[i];
    }
    if (nearEnergy / static_cast<double>(window) < silentMeanSquare)
        return std::nullopt;

    // far[j] holds the far-end sample lastLag - j lags back from the aligned one.
    const auto first = static_cast<std::size_t>(firstLag);
    const auto last = static_cast<std::size_t>(lastLag);
    const auto farBase = static_cast<std::size_t>(alignedStart - lastLag);
    std::vector<float> far(window + last - first);
    for (std::size_t j = 0; j < far.size(); ++j)
        far[j] = far_.at(farBase + j);

    double farEnergy = 0;
    for (std::size_t i = 0; i < window; ++i)
        farEnergy += static_cast<double>(far[i]) * far[i];
    double bestCorrelation = 0;
    std::optional<std::size_t> bestLag;
    // Offset o into `far` is lag last - o; the window's energy slides along with it.
    for (std::size_t offset = 0;; ++offset) {
        const float* y = far.data() + offset;
        const double cross = dot(nearWindow.data(), y, window);
        if (farEnergy / static_cast<double>(window) >= silentMeanSquare) {
            const double correlation = cross / std::sqrt(nearEnergy * farEnergy);
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                bestLag = last - offset;
            }
        }
        if (offset == last - first)
            break;
        farEnergy += static_cast<double>(y[window]) * y[window] - static_cast<double>(y[0]) * y[0];
    }
    if (!bestLag || bestCorrelation < configuration_.minimumCorrelation)
        return std::nullopt;
    return static_cast<double>(*bestLag) * 1000 / historyRate;
}

}  // namespace TembraApp
