#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/ml/DictionaryFeatureProvider.h"

namespace korvane {

// Hands one model's output to the next model without copying.
class ZeroCopyFeatureProvider : public platform::ml::DictionaryFeatureProvider {
public:
    ZeroCopyFeatureProvider() = delete;
    explicit ZeroCopyFeatureProvider(std::map<std::string, platform::ml::FeatureValue> features) : DictionaryFeatureProvider(std::move(features)) {}

    // A provider holding the source's `outputName` value under `inputName`, or nothing when
    // the source lacks that output.
    static std::optional<ZeroCopyFeatureProvider> chain(const platform::ml::FeatureProvider& source, const std::string& outputName,
                                                        const std::string& inputName);
};

}  // namespace korvane
