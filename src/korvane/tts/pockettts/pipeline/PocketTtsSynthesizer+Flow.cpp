#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Flow.h"
#include "platform/ml/Model.h"

namespace korvane::PocketTtsSynthesizer {

namespace ml = platform::ml;

namespace {

constexpr auto transformerDim = static_cast<std::size_t>(PocketTtsConstants::transformerDim);
constexpr auto latentDim = static_cast<std::size_t>(PocketTtsConstants::latentDim);

ml::MultiArray scalarArray(float value) {
    return float32Array({1, 1}, std::span<const float>(&value, 1));
}

Latent runFlowDecoderStep(const ml::MultiArray& transformerOut, const Latent& latent, float s, float t, const ml::Model& model) {
    std::map<std::string, ml::FeatureValue> inputs;
    inputs.emplace("transformer_out", transformerOut);
    inputs.emplace("latent", float32Array({1, latentDim}, latent));
    inputs.emplace("s", scalarArray(s));
    inputs.emplace("t", scalarArray(t));
    const auto result = model.predict(ml::DictionaryFeatureProvider(std::move(inputs)));

    // The model has one output; should it declare more, the first declared is the velocity.
    const auto& outputs = model.description().outputs;
    const auto velocity = outputs.empty() ? std::nullopt : arrayOutput(result, outputs.front().name);
    if (!velocity) throw PocketTTSError::processingFailed("Missing flow decoder velocity output");
    const auto values = readFloats(*velocity, latentDim, "flow decoder output '" + outputs.front().name + "'");
    Latent v;
    std::copy(values.begin(), values.end(), v.begin());
    return v;
}

}  // namespace

Latent integrateFlow(const Latent& noise, const ml::MultiArray& transformerOut, std::int64_t numSteps, const ml::Model& model) {
    // Flattened once a frame, not once a step.
    const auto flat = float32Array({1, transformerDim}, readFloats(transformerOut, transformerDim, "flowlm_step transformer output"));
    Latent x = noise;
    if (numSteps <= 0) return x;
    const float dt = 1.0f / static_cast<float>(numSteps);
    for (std::int64_t j = 0; j < numSteps; ++j) {
        const float s = dt * static_cast<float>(j);
        const float t = dt * static_cast<float>(j + 1);
        const Latent v = runFlowDecoderStep(flat, x, s, t, model);
        for (std::size_t i = 0; i < latentDim; ++i) {
            const float step = v[i] * dt;  // product and sum rounded apart, never fused
            x[i] = x[i] + step;
        }
    }
    return x;
}

}  // namespace korvane::PocketTtsSynthesizer
