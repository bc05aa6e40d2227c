#include "TembraCore/Diagnostics/MainThreadStallDetector.h"

namespace TembraCore {

namespace {

double secondsBetween(std::chrono::system_clock::time_point later,
                      std::chrono::system_clock::time_point earlier) {
    return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace

std::optional<MainThreadStallDetector::Event> MainThreadStallDetector::evaluate(
    std::chrono::system_clock::time_point now, std::chrono::system_clock::time_point lastPong) {
    if (stalledSincePong_) {
        if (lastPong <= *stalledSincePong_) {
            return std::nullopt;
        }
        const double gap = secondsBetween(lastPong, *stalledSincePong_);
        stalledSincePong_.reset();
        return Event::recovered(gap);
    }

    // An answer dated after now (the clock was set back) gives a negative gap and no event,
    // even with a threshold configured below zero.
    const double since = secondsBetween(now, lastPong);
    if (!(since > config_.stallThreshold) || !(since >= 0)) {
        return std::nullopt;
    }
    if (lastReport_ && secondsBetween(now, *lastReport_) < config_.minimumReportInterval) {
        return std::nullopt;
    }
    stalledSincePong_ = lastPong;
    lastReport_ = now;
    return Event::unresponsive(since);
}

}  // namespace TembraCore
