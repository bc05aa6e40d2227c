#pragma once

// What a model takes and gives: its named inputs and outputs with their types and, for
// multi-arrays, the shape and element type, plus the model's metadata (sizes the stages read, as
// text).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLMultiArray.h"

namespace ML {

// The sizes a dimension may take, both bounds included.
struct MLSizeRange {
    std::int64_t lowerBound = 1;
    std::int64_t upperBound = 1;
    bool operator==(const MLSizeRange&) const = default;
};

struct MLMultiArrayConstraint {
    // The default shape; a dimension with a size range accepts any size in it.
    std::vector<std::int64_t> shape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    // One range per dimension of `shape`, or none when the shape is fixed (a batch dimension, say,
    // is [1, 32] while the others are their own size).
    std::vector<MLSizeRange> sizeRangeForDimension;
    bool operator==(const MLMultiArrayConstraint&) const = default;
};

struct MLFeatureDescription {
    std::string name;
    MLFeatureType type = MLFeatureType::multiArray;
    // Present for multi-array features.
    std::optional<MLMultiArrayConstraint> multiArrayConstraint;
    bool isOptional = false;
    bool operator==(const MLFeatureDescription&) const = default;
};

struct MLModelDescription {
    std::map<std::string, MLFeatureDescription> inputDescriptionsByName;
    std::map<std::string, MLFeatureDescription> outputDescriptionsByName;
    // Sizes and names the model was built with (for example "kind", "n_mels", "kv_cache_length"),
    // numbers written as decimal text.
    std::map<std::string, std::string> metadata;
    bool operator==(const MLModelDescription&) const = default;
};

}  // namespace ML
