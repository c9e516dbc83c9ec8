#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvane/diarizer/lseend/LSEENDMetadata.h"
#include "korvane/diarizer/lseend/LSEENDState.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/PredictionOptions.h"

namespace korvane {

// The inputs of one LS-EEND step and the arrays its outputs land in. The model reads the mel
// window, the decoder mask and the state from here and writes the probabilities and the next
// state straight back: the six state outputs are backed by the state input arrays themselves, so
// after a step the state already is the next step's, and nothing is copied between steps.
//
// Reused for every step of a stream; one caller drives it at a time.
class LSEENDInput final : public platform::ml::FeatureProvider {
public:
    // With no state, a fresh zeroed one. Allocation errors pass on.
    explicit LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state = std::nullopt);

    // The eight input names: "features", "valid_mask" and the six state inputs.
    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::FeatureValue> featureValue(const std::string& name) const override;

    const LSEENDState& state() const { return state_; }
    // Makes `state` the live state: the next step reads it and writes its successor into its arrays.
    void setState(LSEENDState state);
    // Zeroes the live state in place.
    void resetState();

    const platform::ml::MultiArray& melFeatures() const { return melFeatures_; }  // [1, melFrames, nMels], dense
    const platform::ml::MultiArray& decoderMask() const { return decoderMask_; }  // [chunkSize], dense
    const platform::ml::MultiArray& outputProbs() const { return outputProbs_; }  // [1, chunkSize, maxSpeakers], aligned
    const platform::ml::PredictionOptions& predictionOptions() const { return predictionOptions_; }
    std::int64_t warmupFrames() const { return warmupFrames_; }
    void setWarmupFrames(std::int64_t frames) { warmupFrames_ = frames; }

    // Copies a mask and a window in, the mask first; each must have its array's element count,
    // else LSEENDError::invalidInputSize (a bad window leaves the new mask in place). Without a
    // warm-up count, the mask's zeros are counted.
    void loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask, std::optional<std::int64_t> warmupFrames);

private:
    void refreshOutputBackings();

    LSEENDState state_;
    platform::ml::MultiArray melFeatures_;
    platform::ml::MultiArray decoderMask_;
    platform::ml::MultiArray outputProbs_;
    platform::ml::PredictionOptions predictionOptions_;
    std::int64_t warmupFrames_ = 0;
};

}  // namespace korvane
