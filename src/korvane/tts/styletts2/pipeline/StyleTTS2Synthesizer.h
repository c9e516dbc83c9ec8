#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class StyleTTS2ModelStore;

// A reference recording's log-mel spectrogram, band-major [80 × referenceMelFrames].
struct StyleTTS2MelReference {
    std::span<const float> referenceMel = {};
    std::int64_t referenceMelFrames = 0;
};

// Phoneme token ids and a reference recording's log-mel spectrogram to 24 kHz speech in the
// reference's style, through the store's eight models: text encoder, BERT, reference encoder,
// diffusion sampler, duration predictor, F0 / harmonic source, and the two decoder halves.
// Keeps no state; calls from several threads run side by side.
class StyleTTS2Synthesizer {
public:
    // What tests and benchmarks replace.
    struct Dependencies {
        using ModelPointer = std::shared_ptr<platform::ml::Model>;
        // The model a stage runs ("text_encoder", "bert", "ref_encoder", "fused_diffusion_sampler",
        // "duration_predictor", "fused_f0n_har_source", "decoder_pre", "decoder_upsample"), given
        // the call that takes the store's; absent: the store's.
        std::function<ModelPointer(std::string_view stage, const std::function<ModelPointer()>& storeModel)> stageModel;
    };

    // No store is StyleTTS2Error::notInitialized.
    explicit StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store, Dependencies dependencies = {});

    // `alpha` weighs the sampler's style
    // against the reference's for the decoders, `beta` for the duration and F0 stages; the
    // sampler's noise comes from `noiseSeed`. The samples lose the decoder's last 50.
    // Throws StyleTTS2Error: noBucketAvailable above 256 tokens; invalidTensorShape for no tokens,
    // a mel of another size, or a model output of the wrong size or shape; inferenceFailed for a
    // failed prediction or missing outputs; notInitialized and the store's errors for models it
    // cannot give (a stage given no model is notInitialized too).
    std::vector<float> synthesize(std::span<const std::int32_t> tokenIds, const StyleTTS2MelReference& reference, float alpha, float beta,
                                  std::uint64_t noiseSeed, std::stop_token stop = {}) const;

private:
    std::shared_ptr<platform::ml::Model> model(std::string_view stage, std::int64_t tokenCount, const std::stop_token& stop) const;

    AppLogger logger_{"StyleTTS2Synthesizer"};
    std::shared_ptr<StyleTTS2ModelStore> store_;
    Dependencies dependencies_;
};

}  // namespace korvane
