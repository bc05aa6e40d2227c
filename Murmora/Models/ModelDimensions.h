#pragma once

// One entry of the shape of a model's named multi-array input or output, as the stages read their
// sizes: the model utilities' lookup, as the stages' integer sizes.

#include <optional>
#include <string>

namespace ML {
class MLModel;
}

namespace Murmora::ModelDimensions {

// Absent without a model, for a missing name, for a feature that is not a multi-array or has no
// shape constraint, and for a position outside the shape.
std::optional<int> input(const ML::MLModel* model, const std::string& name, int position);
std::optional<int> output(const ML::MLModel* model, const std::string& name, int position);

}  // namespace Murmora::ModelDimensions
