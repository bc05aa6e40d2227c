#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/Internal/Safetensors.h"

namespace ML::Internal {

// The named tensors of a generated checkpoint, drawn from a small fast generator (xorshift): the
// benchmark checkpoints hold tens of millions of weights. The same seed gives the same weights.
class RandomTensors {
  public:
    explicit RandomTensors(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Uniform in [-1, 1).
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<float>(static_cast<double>(state_ >> 11) * 0x1.0p-52 - 1.0);
    }
    // Values with mean `centre` and standard deviation `spread`.
    void add(const std::string& name, std::vector<std::int64_t> shape, float spread,
             float centre = 0.0f) {
        std::size_t count = 1;
        for (const auto dimension : shape)
            count *= static_cast<std::size_t>(dimension);
        std::vector<float> values(count);
        const float scale = spread * std::sqrt(3.0f);
        for (auto& value : values)
            value = centre + scale * next();
        tensors_.push_back({name, std::move(shape), std::move(values)});
    }
    void addValues(const std::string& name, std::vector<std::int64_t> shape,
                   std::vector<float> values) {
        tensors_.push_back({name, std::move(shape), std::move(values)});
    }
    const std::vector<SafetensorsTensor>& tensors() const { return tensors_; }

  private:
    std::uint64_t state_;
    std::vector<SafetensorsTensor> tensors_;
};

}  // namespace ML::Internal
