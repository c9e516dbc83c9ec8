#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"

namespace korvane {

// Runs a CTC model over 16 kHz mono audio and spots the terms of a vocabulary in it.
class CtcKeywordSpotter {
public:
    struct SpotKeywordsResult {
        std::vector<std::vector<float>> logProbs;  // per CTC frame, the log-probability of every token
        double frameDuration = 0;                  // seconds per CTC frame
        int totalFrames = 0;
    };

    virtual ~CtcKeywordSpotter() = default;

    // Empty audio gives an empty result without running the models; model failures are thrown.
    virtual SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> audioSamples,
                                                        const CustomVocabularyContext& customVocabulary, std::optional<float> minScore,
                                                        std::stop_token stop = {}) = 0;

    // A spotter over the models with their defaults (16 kHz, passes of at most 240000 samples
    // overlapping by 32000). Null while this build has no CTC spotter.
    static std::shared_ptr<CtcKeywordSpotter> make(const CtcModels& models, int blankId);
};

}  // namespace korvane
