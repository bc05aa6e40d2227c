#include "Platform/ML/MLFeatureValue.h"

#include <utility>

namespace ML {

MLFeatureValue::MLFeatureValue(std::shared_ptr<MLMultiArray> array) : value_(std::move(array)) {}

MLFeatureValue::MLFeatureValue(std::int64_t value) : value_(value) {}

MLFeatureValue::MLFeatureValue(double value) : value_(value) {}

MLFeatureValue MLFeatureValue::fromMultiArray(MLMultiArray array) {
    return MLFeatureValue(std::make_shared<MLMultiArray>(std::move(array)));
}

MLFeatureType MLFeatureValue::type() const {
    if (std::holds_alternative<std::int64_t>(value_))
        return MLFeatureType::int64;
    if (std::holds_alternative<double>(value_))
        return MLFeatureType::double_;
    return std::get<std::shared_ptr<MLMultiArray>>(value_) ? MLFeatureType::multiArray
                                                           : MLFeatureType::invalid;
}

std::shared_ptr<MLMultiArray> MLFeatureValue::multiArrayValue() const {
    const auto* array = std::get_if<std::shared_ptr<MLMultiArray>>(&value_);
    return array ? *array : nullptr;
}

std::int64_t MLFeatureValue::int64Value() const {
    const auto* value = std::get_if<std::int64_t>(&value_);
    return value ? *value : 0;
}

double MLFeatureValue::doubleValue() const {
    const auto* value = std::get_if<double>(&value_);
    return value ? *value : 0.0;
}

}  // namespace ML
