#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "Platform/Async/Task.h"

namespace TembraCore {

// Runs an operation several times and returns the median duration, on a clock its builder supplies.
struct BenchmarkRecorder {
    // The current time in seconds.
    std::function<double()> clock;

    // Runs `operation` max(runs, 1) times in sequence and returns the sample at index n / 2 of the
    // sorted samples (the upper middle for an even count). An error of the operation ends it.
    template <class Make>
    Async::Task<double> median(int runs, Make operation) const {
        const int n = runs < 2 ? 1 : runs;
        std::vector<double> samples;
        samples.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double start = clock();
            co_await operation();
            samples.push_back(clock() - start);
        }
        std::sort(samples.begin(), samples.end());
        co_return samples[static_cast<std::size_t>(n / 2)];
    }
};

}  // namespace TembraCore
