#pragma once

// The encoder's fixed positional embedding: for each position, the sines then the cosines of
// geometrically spaced frequencies (timescales up to 10,000).

#include <cstdint>
#include <vector>

namespace ML::Internal {

// A [length, channels] row-major table.
std::vector<float> sinusoids(std::int64_t length, std::int64_t channels);

}  // namespace ML::Internal
