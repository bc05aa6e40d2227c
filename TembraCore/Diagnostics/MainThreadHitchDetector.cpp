#include "TembraCore/Diagnostics/MainThreadHitchDetector.h"

#include <algorithm>

namespace TembraCore {

std::optional<MainThreadHitchDetector::Report> MainThreadHitchDetector::record(
    double duration, std::chrono::system_clock::time_point at) {
    // A negative (or NaN) length can only come from a clock that jumped; it is never a hitch,
    // whatever threshold is configured.
    if (!(duration > config_.hitchThreshold) || !(duration >= 0)) {
        return std::nullopt;
    }
    ++lifetimeCount_;
    lifetimeLongest_ = std::max(lifetimeLongest_, duration);

    window_.longest = std::max(window_.longest, duration);
    ++window_.count;
    window_.total += duration;

    if (lastReport_) {
        const std::chrono::duration<double> sinceReport = at - *lastReport_;
        if (sinceReport.count() < config_.minimumReportInterval) {
            return std::nullopt;
        }
    }
    const Report report = window_;
    window_ = Report{};
    lastReport_ = at;
    return report;
}

}  // namespace TembraCore
