#include "Platform/ML/MLFeatureProvider.h"

#include <utility>

namespace ML {

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(
    std::map<std::string, MLFeatureValue> values)
    : values_(std::move(values)) {}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& entry : values_)
        names.insert(entry.first);
    return names;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValue(
    const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void MLDictionaryFeatureProvider::set(const std::string& name, MLFeatureValue value) {
    values_.insert_or_assign(name, std::move(value));
}

}  // namespace ML
