#include "korvane/asr/parakeet/tdt/decoder/ReusableJointInputProvider.h"

namespace korvane {

std::set<std::string> ReusableJointInputProvider::featureNames() const { return {"encoder_step", "decoder_step"}; }

std::optional<platform::ml::FeatureValue> ReusableJointInputProvider::featureValue(const std::string& name) const {
    if (name == "encoder_step") return platform::ml::FeatureValue(encoderStep_);
    if (name == "decoder_step") return platform::ml::FeatureValue(decoderStep_);
    return std::nullopt;
}

}  // namespace korvane
