#include "korvane/diarizer/lseend/LSEENDInput.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/shared/ANEMemoryUtils.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

std::size_t dimension(std::int64_t value) {
    return value < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(value);
}

LSEENDState stateOrFresh(const LSEENDMetadata& metadata, std::optional<LSEENDState>& state) {
    if (state) return std::move(*state);
    return LSEENDState(metadata);
}

void copyInto(const ml::MultiArray& array, std::span<const float> values) {
    if (values.size() != array.count()) throw LSEENDError::inputSizeMismatch(values.size(), array.count());
    if (!values.empty()) std::memcpy(array.data<float>(), values.data(), values.size() * sizeof(float));
}

}  // namespace

LSEENDInput::LSEENDInput(const LSEENDMetadata& m, std::optional<LSEENDState> state)
    : state_(stateOrFresh(m, state)),
      melFeatures_({1, dimension(m.melFrames()), dimension(m.nMels)}, ml::MultiArrayDataType::float32),
      decoderMask_({dimension(m.chunkSize)}, ml::MultiArrayDataType::float32),
      outputProbs_(ANEMemoryUtils::createAlignedArray({1, dimension(m.chunkSize), dimension(m.maxSpeakers)},
                                                      ml::MultiArrayDataType::float32, false)) {
    refreshOutputBackings();
}

std::set<std::string> LSEENDInput::featureNames() const {
    return {"features", "valid_mask", "enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"};
}

std::optional<ml::FeatureValue> LSEENDInput::featureValue(const std::string& name) const {
    if (name == "features") return melFeatures_;
    if (name == "valid_mask") return decoderMask_;
    if (name == "enc_kv") return state_.encRetKv;
    if (name == "enc_scale") return state_.encRetScale;
    if (name == "enc_conv_cache") return state_.encConvCache;
    if (name == "cnn_window") return state_.cnnWindow;
    if (name == "dec_kv") return state_.decRetKv;
    if (name == "dec_scale") return state_.decRetScale;
    return std::nullopt;
}

void LSEENDInput::setState(LSEENDState state) {
    state_ = std::move(state);
    refreshOutputBackings();
}

void LSEENDInput::resetState() {
    state_.reset();
    refreshOutputBackings();
}

void LSEENDInput::loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                             std::optional<std::int64_t> warmupFrames) {
    copyInto(decoderMask_, decoderMask);
    copyInto(melFeatures_, melFeatures);
    warmupFrames_ = warmupFrames ? *warmupFrames : std::count(decoderMask.begin(), decoderMask.end(), 0.0f);
}

void LSEENDInput::refreshOutputBackings() {
    predictionOptions_.outputBackings = {
        {"probs", outputProbs_},
        {"enc_kv_new", state_.encRetKv},
        {"enc_scale_new", state_.encRetScale},
        {"enc_conv_cache_new", state_.encConvCache},
        {"cnn_window_new", state_.cnnWindow},
        {"dec_kv_new", state_.decRetKv},
        {"dec_scale_new", state_.decRetScale},
    };
}

}  // namespace korvane
