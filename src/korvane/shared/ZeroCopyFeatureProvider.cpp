#include "korvane/shared/ZeroCopyFeatureProvider.h"

namespace korvane {

using platform::ml::FeatureValue;

std::optional<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chain(const platform::ml::FeatureProvider& source, const std::string& outputName,
                                                                      const std::string& inputName) {
    auto value = source.featureValue(outputName);
    if (!value) return std::nullopt;
    return ZeroCopyFeatureProvider({{inputName, std::move(*value)}});
}

}  // namespace korvane
