#pragma once

// One named input or output of a model: a multi-array (shared by reference, never copied), or a
// plain number where a model takes one.

#include <cstdint>
#include <memory>
#include <variant>

#include "Platform/ML/MLMultiArray.h"

namespace ML {

enum class MLFeatureType : int { invalid, int64, double_, string, image, multiArray, dictionary };

class MLFeatureValue {
  public:
    MLFeatureValue(std::shared_ptr<MLMultiArray> array);
    MLFeatureValue(std::int64_t value);
    MLFeatureValue(double value);

    static MLFeatureValue fromMultiArray(MLMultiArray array);

    MLFeatureType type() const;
    // The array, or null when the value is not a multi-array.
    std::shared_ptr<MLMultiArray> multiArrayValue() const;
    // The number; 0 when the value is of another type.
    std::int64_t int64Value() const;
    double doubleValue() const;

  private:
    std::variant<std::shared_ptr<MLMultiArray>, std::int64_t, double> value_;
};

}  // namespace ML
