#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "korvane/tts/magpie/assets/MagpieLocalTransformerWeights.h"

namespace korvane {

// The small transformer that predicts a frame's tokens one codebook after another on the CPU:
// one pre-norm layer, a single attention head as wide as the layer, a tanh-GELU feed-forward,
// one output head per codebook. Copies share the weights.
class MagpieLocalTransformer {
public:
    explicit MagpieLocalTransformer(MagpieLocalTransformerWeights weights);

    const MagpieLocalTransformerWeights& weights() const;

    // inProjWeight · hidden + inProjBias; `hidden` holds dModel values.
    std::vector<float> projectInput(std::span<const float> hidden) const;
    // The hidden state of each of the first `length` rows (localDim values each) of `sequence`,
    // with causal attention. Requires length ≤ maxPositions.
    std::vector<float> forward(std::span<const float> sequence, std::size_t length) const;
    // outProjWeights[codebook] · lastHidden + outProjBiases[codebook].
    std::vector<float> codebookLogits(std::span<const float> lastHidden, std::size_t codebook) const;

private:
    struct Packed;
    std::shared_ptr<const Packed> packed_;
};

}  // namespace korvane
