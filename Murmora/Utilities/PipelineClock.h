#pragma once

// The pipeline's two clocks: a steady clock for the durations it adds up, and wall-clock seconds
// since the Unix epoch for the moments it reports (when a run started, when its first token came).

#include <chrono>
#include <string>

namespace Murmora {

using SteadyClock = std::chrono::steady_clock;

// Seconds from `start` to now on the steady clock.
double secondsSince(SteadyClock::time_point start);

// Now, in seconds since the Unix epoch.
double absoluteTimeNow();

// Now as UTC text, e.g. "2026-12-17 02:10:00 +0000", for the pipeline's debug lines.
std::string currentDateText();

}  // namespace Murmora
