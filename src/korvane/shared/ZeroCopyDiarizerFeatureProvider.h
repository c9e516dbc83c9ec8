#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/DictionaryFeatureProvider.h"

namespace korvane {

// Hands arrays to the diarization models by reference.
class ZeroCopyDiarizerFeatureProvider : public platform::ml::DictionaryFeatureProvider {
public:
    ZeroCopyDiarizerFeatureProvider() = delete;
    explicit ZeroCopyDiarizerFeatureProvider(std::map<std::string, platform::ml::FeatureValue> features) : DictionaryFeatureProvider(std::move(features)) {}

    // The further features plus the source's `outputName` value under `inputName` (which wins
    // over a further feature of that name); nothing when the source lacks the output.
    static std::optional<ZeroCopyDiarizerFeatureProvider> chain(const platform::ml::FeatureProvider& source, const std::string& outputName,
                                                                const std::string& inputName,
                                                                std::map<std::string, platform::ml::FeatureValue> additionalFeatures);
    // One provider per position of the shorter list, with "waveform" and "mask".
    static std::vector<ZeroCopyDiarizerFeatureProvider> batchProvider(const std::vector<platform::ml::MultiArray>& waveforms,
                                                                      const std::vector<platform::ml::MultiArray>& masks);
};

}  // namespace korvane
