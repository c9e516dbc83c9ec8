#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"

namespace korvane {

// Rewrites words of a transcript toward the terms of a custom vocabulary, judged on CTC
// log-probabilities of the same audio.
class VocabularyRescorer {
public:
    struct Config {
        bool useAdaptiveThresholds = true;
        int referenceTokenCount = 3;

        static Config defaultConfig() { return Config{}; }
        bool operator==(const Config&) const = default;
    };

    struct RescoringResult {
        std::string originalWord;
        std::optional<std::string> replacementWord;
        bool shouldReplace = false;  // whether the replacement went into the text
    };

    struct RescoreOutput {
        std::string text;  // with the replacements applied
        std::vector<RescoringResult> replacements;
        bool wasModified = false;
    };

    virtual ~VocabularyRescorer() = default;

    // `tokenTimings` are in seconds from the start of the audio that produced `logProbs`.
    virtual RescoreOutput ctcTokenRescore(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                                          const std::vector<std::vector<float>>& logProbs, double frameDuration, float cbw,
                                          double marginSeconds, float minSimilarity) = 0;

    // Loads the CTC tokenizer from the folder (the default CTC model folder when none is given)
    // and returns a rescorer holding it with the spotter, the vocabulary and the configuration.
    // Tokenizer failures are thrown.
    static std::shared_ptr<VocabularyRescorer> create(std::shared_ptr<CtcKeywordSpotter> spotter, const CustomVocabularyContext& vocabulary,
                                                      const Config& config, const std::optional<std::filesystem::path>& ctcModelDirectory);
};

}  // namespace korvane
