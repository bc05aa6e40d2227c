#pragma once

// The named values a model takes or gives. A provider answers the names it carries and nothing
// else; asking for another name gives no value, never an error.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLFeatureValue.h"

namespace ML {

class MLFeatureProvider {
  public:
    virtual ~MLFeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    virtual std::optional<MLFeatureValue> featureValue(const std::string& name) const = 0;
};

class MLDictionaryFeatureProvider : public MLFeatureProvider {
  public:
    MLDictionaryFeatureProvider() = default;
    explicit MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue> values);

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValue(const std::string& name) const override;

    void set(const std::string& name, MLFeatureValue value);

  private:
    std::map<std::string, MLFeatureValue> values_;
};

}  // namespace ML
