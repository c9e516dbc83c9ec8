#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvane/tts/magpie/MagpieTypes.h"
#include "korvane/tts/magpie/localtransformer/MagpieLocalTransformer.h"
#include "korvane/tts/magpie/shared/MagpieMT19937.h"

namespace korvane {

// The generator of one synthesis pass.
class MagpieSamplerRng {
public:
    // Seeded with the seed's low 32 bits, or with 32 bits from the system's secure random source.
    explicit MagpieSamplerRng(std::optional<std::uint64_t> seed);

    // An index drawn with weights max(p, 0), running sums kept in float: the last index without
    // drawing when nothing is positive, −1 for an empty list.
    std::int64_t numpyChoice(std::span<const float> probs);

    MagpieMT19937 mt;
};

// Chooses one token per codebook for a frame: the local transformer's logits, mixed with the
// unconditional branch's under guidance, with forbidden ids removed, filtered to the top k,
// tempered and drawn.
class MagpieLocalSampler {
public:
    MagpieLocalSampler(MagpieLocalTransformer localTransformer, std::vector<std::vector<float>> audioEmbeddings);

    // One token per codebook, in codebook order. The hidden vectors hold dModel values; guidance
    // runs when an unconditional vector is given and cfgScale is not exactly 1.
    std::vector<std::int32_t> sample(std::span<const float> decoderHidden, std::optional<std::span<const float>> uncondDecoderHidden,
                                     bool forbidEos, const MagpieSynthesisOptions& options, MagpieSamplerRng& rng) const;

    // Draws two outputs when it reaches the choice; returns the first largest logit without
    // drawing when the tempered softmax has no finite positive sum (0 for no logits).
    static std::int32_t sampleTopK(std::vector<float> logits, int topK, float temperature, MagpieSamplerRng& rng);

    const MagpieLocalTransformer& lt() const { return lt_; }
    const std::vector<std::vector<float>>& audioEmbeddings() const { return audioEmbeddings_; }

private:
    MagpieLocalTransformer lt_;
    std::vector<std::vector<float>> audioEmbeddings_;
};

}  // namespace korvane
