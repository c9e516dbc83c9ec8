#pragma once

#include <map>
#include <string>

#include "platform/ml/FeatureProvider.h"

namespace platform::ml {

class DictionaryFeatureProvider : public FeatureProvider {
public:
    DictionaryFeatureProvider() = default;
    explicit DictionaryFeatureProvider(std::map<std::string, FeatureValue> dictionary) : dictionary_(std::move(dictionary)) {}

    std::set<std::string> featureNames() const override;
    std::optional<FeatureValue> featureValue(const std::string& name) const override;
    const std::map<std::string, FeatureValue>& dictionary() const { return dictionary_; }

private:
    std::map<std::string, FeatureValue> dictionary_;
};

}  // namespace platform::ml
