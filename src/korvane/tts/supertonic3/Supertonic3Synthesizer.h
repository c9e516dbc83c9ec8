#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/supertonic3/Supertonic3LatentSampler.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "korvane/tts/supertonic3/Supertonic3VoiceStyle.h"

namespace korvane {

class Supertonic3ModelStore;

struct Supertonic3SynthesisResult {
    std::vector<float> samples;  // mono, at the configuration's sample rate
    float duration = 0;          // seconds, as predicted
};

// One chunk of text to audio: duration prediction, text encoding, a random latent refined by
// `totalSteps` vector-estimator steps, the vocoder. Holds no state of its own: every model and the
// configuration are taken from the store when their stage starts, so several chunks may run at
// once on the same models.
class Supertonic3Synthesizer {
public:
    // No store is Supertonic3Error::notInitialized.
    Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store, Supertonic3UnicodeProcessor processor,
                           Supertonic3LatentSampler::UniformSource rng = Supertonic3LatentSampler::systemSource());

    // Durations are divided by max(speed, 0.05) and kept at least 0.05 s; the output is cut to
    // the first duration. Throws Supertonic3Error (unsupportedLanguage, notInitialized,
    // inferenceFailed, invalidTensorShape) and std::invalid_argument for a negative step count.
    // A predicted duration beyond 600 s (or infinite) fails the chunk before any latent is made.
    Supertonic3SynthesisResult infer(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
                                     std::int64_t totalSteps, float speed) const;

    const std::shared_ptr<Supertonic3ModelStore>& store() const { return store_; }
    const Supertonic3UnicodeProcessor& processor() const { return processor_; }

private:
    const AppLogger logger_{"Supertonic3Synthesizer"};
    std::shared_ptr<Supertonic3ModelStore> store_;
    Supertonic3UnicodeProcessor processor_;
    Supertonic3LatentSampler::UniformSource rng_;
};

}  // namespace korvane
