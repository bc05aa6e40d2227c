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

struct MLMultiArrayConstraint {
    std::vector<std::int64_t> shape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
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
