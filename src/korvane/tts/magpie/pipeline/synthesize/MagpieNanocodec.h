#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ml/Model.h"

namespace korvane {

// Decodes codec tokens of any length with a model of a fixed window: windows advance by
// `stride` frames and re-decode `tIn − stride` frames of left context whose audio is dropped, so
// every frame comes out of exactly one window. Holds no state besides the model; values over one
// model may decode concurrently.
class MagpieNanocodec {
public:
    // The window is the third dimension of the model's declared "tokens" shape when it has
    // one, else maxNanocodecFrames. No model is MagpieError::notInitialized, a declared window of
    // more than 4096 frames MagpieError::corruptedModel.
    MagpieNanocodec(std::shared_ptr<const platform::ml::Model> model, std::int64_t numCodebooks, std::int64_t samplesPerFrame);

    // frames[c][t] is codebook c's token of frame t (numCodebooks lists of one length T);
    // returns T × samplesPerFrame samples. Throws MagpieError::inferenceFailed without an "audio"
    // output, and the platform's errors of a prediction.
    std::vector<float> decode(const std::vector<std::vector<std::int32_t>>& frames) const;

    const std::shared_ptr<const platform::ml::Model>& model() const { return model_; }
    std::int64_t numCodebooks() const { return numCodebooks_; }
    std::int64_t tIn() const { return tIn_; }
    std::int64_t stride() const { return stride_; }
    std::int64_t overlap() const { return tIn_ - stride_; }
    std::int64_t samplesPerFrame() const { return samplesPerFrame_; }

private:
    std::shared_ptr<const platform::ml::Model> model_;
    std::int64_t numCodebooks_;
    std::int64_t tIn_;
    std::int64_t stride_;
    std::int64_t samplesPerFrame_;
};

}  // namespace korvane
