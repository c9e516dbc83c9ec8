#pragma once

#include <cstddef>
#include <optional>

#include "korvane/asr/parakeet/tdt/decoder/EncoderFrameView.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtJointDecision.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/ml/MultiArray.h"
#include "platform/ml/PredictionOptions.h"

namespace korvane {

// One step of the joint network: copy the frame and the prediction network's output into the
// prepared input arrays, predict into caller-owned output backings, read the decision.
struct TdtModelInference {
    // Holds the joint's output backings; rebound only when other arrays are given, so a
    // decoding loop does not rebuild the map at every step.
    platform::ml::PredictionOptions predictionOptions;

    // Copies the 640-float "decoder" output of the prediction network into `destination`
    // (float32 [1, 640, 1]), or into a new aligned array when none is given, and returns it.
    // Throws ASRError::processingFailed.
    static platform::ml::MultiArray normalizeDecoderProjection(const platform::ml::MultiArray& projection,
                                                               const std::optional<platform::ml::MultiArray>& destination = std::nullopt);

    // Where a joint step writes: the encoder step's data and its stride along axis 1, the provider
    // that presents the encoder step and the prepared decoder step, and the three output backings.
    // Made once per decode and handed to every step.
    struct JointStepArrays {
        float* encoderDestPtr = nullptr;
        std::ptrdiff_t encoderDestStride = 0;
        const platform::ml::FeatureProvider& inputProvider;
        const platform::ml::MultiArray& tokenIdBacking;
        const platform::ml::MultiArray& tokenProbBacking;
        const platform::ml::MultiArray& durationBacking;
    };

    // Copies frame `timeIndex` to encoderDestPtr (stride encoderDestStride), runs the joint on
    // `inputProvider` with "token_id", "token_prob" and "duration" written into the backings, and
    // reads the decision; the top-K lists only when `needsTopK`. Model errors pass through; bad
    // outputs throw ASRError::processingFailed.
    TdtJointDecision runJointPrepared(const EncoderFrameView& encoderFrames, int timeIndex, const platform::ml::Model& model,
                                      const JointStepArrays& arrays, bool needsTopK);
};

}  // namespace korvane
