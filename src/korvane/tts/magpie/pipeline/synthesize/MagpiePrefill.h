#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "platform/ml/Model.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

class MagpieKvCache;

// Puts the speaker context (speakerContextLength rows of dModel floats) into a decoder cache,
// either with one prediction of the batched prefill model or with one decoder step per row,
// and builds the text-encoder inputs of the unconditional (guidance) branch.
class MagpiePrefill {
public:
    // No decoder step is MagpieError::notInitialized.
    explicit MagpiePrefill(std::shared_ptr<const platform::ml::Model> decoderStep);

    // What a prefill puts into a cache: the speaker context, which must hold
    // speakerContextLength × dModel values, and the text encoder's output and mask.
    struct Inputs {
        std::span<const float> speakerEmbedding = {};
        std::int64_t speakerContextLength = 0;
        std::int64_t dModel = 0;
        const platform::ml::MultiArray& encoderOutput;
        const platform::ml::MultiArray& encoderMask;
    };

    // One prediction of `decoderPrefill` over all rows; its stacked outputs seed every layer.
    void prefillFast(const platform::ml::Model& decoderPrefill, const Inputs& inputs, MagpieKvCache& cache) const;
    // One decoder step per row, each adopting the updated cache.
    void prefill(const Inputs& inputs, MagpieKvCache& cache) const;

    struct Unconditional {
        platform::ml::MultiArray encoderOutput;  // zeros, the real output's shape
        platform::ml::MultiArray encoderMask;    // [1, maxTextLen], 1 at [0, 0] only
    };
    static Unconditional makeUnconditional(const platform::ml::MultiArray::Shape& encoderOutputShape, std::int64_t maxTextLen);

    const AppLogger& logger() const { return logger_; }
    const std::shared_ptr<const platform::ml::Model>& decoderStep() const { return decoderStep_; }

private:
    AppLogger logger_{"MagpiePrefill"};
    std::shared_ptr<const platform::ml::Model> decoderStep_;
};

}  // namespace korvane
