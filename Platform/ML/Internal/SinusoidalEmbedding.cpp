#include "Platform/ML/Internal/SinusoidalEmbedding.h"

#include <cmath>

namespace ML::Internal {

std::vector<float> sinusoids(std::int64_t length, std::int64_t channels) {
    const std::int64_t half = channels / 2;
    const double increment = std::log(10000.0) / static_cast<double>(half - 1);
    std::vector<float> table(static_cast<std::size_t>(length * channels));
    for (std::int64_t t = 0; t < length; ++t) {
        for (std::int64_t i = 0; i < half; ++i) {
            const double angle =
                static_cast<double>(t) * std::exp(-increment * static_cast<double>(i));
            table[static_cast<std::size_t>(t * channels + i)] = static_cast<float>(std::sin(angle));
            table[static_cast<std::size_t>(t * channels + half + i)] =
                static_cast<float>(std::cos(angle));
        }
    }
    return table;
}

}  // namespace ML::Internal
