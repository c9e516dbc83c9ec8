#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/ml/FeatureValue.h"

namespace platform::ml {

// A set of named feature values: a model's inputs or its prediction result.
class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    // Nothing for a name the provider does not have.
    virtual std::optional<FeatureValue> featureValue(const std::string& name) const = 0;

    // The named multi-array; throws ModelError when it is absent or not a multi-array.
    MultiArray multiArray(const std::string& name) const;
};

}  // namespace platform::ml
