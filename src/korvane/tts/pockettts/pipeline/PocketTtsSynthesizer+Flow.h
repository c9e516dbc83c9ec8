#pragma once

#include <cstdint>

#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"
#include "korvane/tts/pockettts/pipeline/SeededRNG.h"

namespace platform::ml {
class Model;
}

// Flow decoding: one flow-LM hidden state to one latent frame.
namespace korvane::PocketTtsSynthesizer {

// Moves `noise` along the flow decoder's velocity field in `numSteps` uniform Euler steps,
// conditioned on the first 1024 values of `transformerOut`; with no steps the noise is the
// result and the model never runs.
Latent integrateFlow(const Latent& noise, const platform::ml::MultiArray& transformerOut, std::int64_t numSteps,
                     const platform::ml::Model& model);

// Draws the starting noise (64 or more draws of `rng`, whatever the temperature), then
// integrates it.
template <RandomNumberGenerator G>
Latent flowDecode(const platform::ml::MultiArray& transformerOut, std::int64_t numSteps, float temperature,
                  const platform::ml::Model& model, G& rng) {
    return integrateFlow(flowNoise(rng, temperature), transformerOut, numSteps, model);
}

}  // namespace korvane::PocketTtsSynthesizer
