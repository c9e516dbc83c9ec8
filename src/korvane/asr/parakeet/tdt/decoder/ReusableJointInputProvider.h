#pragma once

#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

// Presents the joint network's two step arrays, made once per decode call, under their
// feature names.
class ReusableJointInputProvider final : public platform::ml::FeatureProvider {
public:
    ReusableJointInputProvider(platform::ml::MultiArray encoderStep, platform::ml::MultiArray decoderStep)
        : encoderStep_(std::move(encoderStep)), decoderStep_(std::move(decoderStep)) {}

    const platform::ml::MultiArray& encoderStep() const { return encoderStep_; }
    const platform::ml::MultiArray& decoderStep() const { return decoderStep_; }

    // {"encoder_step", "decoder_step"}
    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::FeatureValue> featureValue(const std::string& name) const override;

private:
    platform::ml::MultiArray encoderStep_;
    platform::ml::MultiArray decoderStep_;
};

}  // namespace korvane
