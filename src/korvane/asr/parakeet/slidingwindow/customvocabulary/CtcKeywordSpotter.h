#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

namespace korvane {

// Runs the CTC spotting models over 16 kHz mono audio and spots the terms of a custom vocabulary
// in the frame-level log-probabilities. Immutable once made; concurrent calls share nothing but
// the loaded models.
//
// Audio of at most one model window (maxModelSamples) runs as one window padded with zeros;
// longer audio runs as windows maxModelSamples long, each starting maxModelSamples -
// chunkOverlapSamples after the previous one, one after another, and their frames are stitched
// with the overlapping frames averaged. The frames that stand for padding are dropped.
class CtcKeywordSpotter {
public:
    struct KeywordDetection {
        CustomVocabularyTerm term;
        float score = 0;      // per-token average log-probability of the match
        int totalFrames = 0;  // of the whole spotted matrix
        int startFrame = 0;
        int endFrame = 0;
        double startTime = 0;  // seconds: frameDuration × startFrame
        double endTime = 0;

        bool operator==(const KeywordDetection&) const = default;
    };

    struct SpotKeywordsResult {
        std::vector<KeywordDetection> detections;  // in vocabulary order, at most one per term
        std::vector<std::vector<float>> logProbs;  // per CTC frame, the log-probability of every class
        double frameDuration = 0;                  // seconds per CTC frame
        int totalFrames = 0;
    };

    static constexpr int sampleRate = 16000;
    static constexpr int maxModelSamples = 240000;
    static constexpr int chunkOverlapSamples = 32000;
    static constexpr float temperature = ContextBiasingConstants::ctcTemperature;
    static constexpr float blankBias = ContextBiasingConstants::blankBias;

    // `blankId` is the blank class's index in the encoder's output: the CTC vocabulary's size.
    CtcKeywordSpotter(CtcModels models, int blankId);
    virtual ~CtcKeywordSpotter() = default;

    const CtcModels& models() const { return models_; }
    int blankId() const { return blankId_; }

    // Empty audio gives an empty result without running the models. Without minScore a term is
    // reported from a per-token score of ContextBiasingConstants::defaultMinSpotterScore; a given
    // minScore is lowered by thresholdRelaxationPerToken for every token beyond
    // baselineTokenCountForThreshold. Terms shorter than the vocabulary's minTermLength, or without
    // token ids (ctcTokenIds, else tokenIds), are skipped. Throws ASRError for model outputs it
    // cannot read, the model runtime's errors, CancellationError when `stop` is requested
    // between windows, and NonFiniteAudioError for audio with a NaN, an infinity or a far too
    // large sample; nothing is returned in part.
    virtual SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> audioSamples,
                                                        const CustomVocabularyContext& customVocabulary, std::optional<float> minScore,
                                                        std::stop_token stop = {});

    // The same spotting in log-probabilities computed elsewhere; never fails.
    static SpotKeywordsResult spotKeywordsFromLogProbs(std::vector<std::vector<float>> logProbs, double frameDuration,
                                                       const CustomVocabularyContext& customVocabulary, std::optional<float> minScore);

    // Log-softmax of every frame of raw logits (divided by the temperature first unless it is 1),
    // then blankBias subtracted from the blank class when it is not 0 and the frame has that class.
    static std::vector<std::vector<float>> applyLogSoftmax(const std::vector<std::vector<float>>& rawLogits, int blankId, float temperature,
                                                           float blankBias);

    static std::shared_ptr<CtcKeywordSpotter> make(const CtcModels& models, int blankId);

protected:
    // For stand-ins that replace spotKeywordsWithLogProbs.
    CtcKeywordSpotter() = default;

private:
    struct CtcLogProbResult {
        std::vector<std::vector<float>> logProbs;
        double frameDuration = 0;
        int totalFrames = 0;
        std::size_t audioSamplesUsed = 0;  // real (unpadded) samples the frames stand for
    };

    CtcLogProbResult computeWithStagedModels(std::span<const float> audioSamples) const;
    CtcLogProbResult computeLogProbsChunked(std::span<const float> audioSamples, std::stop_token stop) const;

    CtcModels models_;
    int blankId_ = ContextBiasingConstants::defaultBlankId;
};

}  // namespace korvane
