#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"

#include <algorithm>

namespace korvane {

using platform::ml::FeatureValue;

std::optional<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chain(const platform::ml::FeatureProvider& source,
                                                                                      const std::string& outputName, const std::string& inputName,
                                                                                      std::map<std::string, FeatureValue> additionalFeatures) {
    auto value = source.featureValue(outputName);
    if (!value) return std::nullopt;
    additionalFeatures.insert_or_assign(inputName, std::move(*value));
    return ZeroCopyDiarizerFeatureProvider(std::move(additionalFeatures));
}

std::vector<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::batchProvider(const std::vector<platform::ml::MultiArray>& waveforms,
                                                                                            const std::vector<platform::ml::MultiArray>& masks) {
    std::vector<ZeroCopyDiarizerFeatureProvider> providers;
    const std::size_t n = std::min(waveforms.size(), masks.size());
    providers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        providers.emplace_back(std::map<std::string, FeatureValue>{{"waveform", FeatureValue(waveforms[i])}, {"mask", FeatureValue(masks[i])}});
    }
    return providers;
}

}  // namespace korvane
