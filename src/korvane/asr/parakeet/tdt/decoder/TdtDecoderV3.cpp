#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderV3.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/EncoderFrameView.h"
#include "korvane/asr/parakeet/tdt/decoder/ReusableJointInputProvider.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDurationMapping.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/DictionaryFeatureProvider.h"

namespace korvane {

using platform::concurrency::throwIfCancelled;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

float confidenceOf(float probability) {
    if (!std::isfinite(probability)) return 0;
    const float capped = std::min(probability, 1.0f);
    return capped < 0 ? 0 : capped;
}

template <typename T>
std::optional<std::span<const T>> spanOf(const std::optional<std::vector<T>>& values) {
    if (!values) return std::nullopt;
    return std::span<const T>(*values);
}

// The prediction network, run in place on the state's LSTM arrays. Its inputs and output
// backings are bound once and rebound only when the state's arrays are replaced.
class PredictionNetwork {
public:
    PredictionNetwork(const platform::ml::Model& model, TdtDecoderState& state)
        : model_(model), state_(state), targets_({1, 1}, MultiArrayDataType::int32), targetLength_({1}, MultiArrayDataType::int32) {
        targetLength_.data<std::int32_t>()[0] = 1;
        bind();
    }

    const MultiArray& targets() const { return targets_; }

    // The network's "decoder" output for `token`; the state's arrays advance.
    MultiArray run(int token) {
        if (!state_.hiddenState.isSameObject(*boundHidden_) || !state_.cellState.isSameObject(*boundCell_)) bind();
        targets_.data<std::int32_t>()[0] = token;
        const auto output = model_.predict(input_, options_);
        state_.update(output);
        auto value = output.featureValue("decoder");
        auto decoder = value ? value->multiArrayValue() : std::nullopt;
        if (!decoder) throw ASRError::processingFailed("Invalid decoder output");
        return *decoder;
    }

private:
    void bind() {
        boundHidden_ = state_.hiddenState;
        boundCell_ = state_.cellState;
        input_ = platform::ml::DictionaryFeatureProvider(
            {{"targets", targets_}, {"target_length", targetLength_}, {"h_in", *boundHidden_}, {"c_in", *boundCell_}});
        options_.outputBackings = {{"h_out", *boundHidden_}, {"c_out", *boundCell_}};
    }

    const platform::ml::Model& model_;
    TdtDecoderState& state_;
    MultiArray targets_;
    MultiArray targetLength_;
    std::optional<MultiArray> boundHidden_;
    std::optional<MultiArray> boundCell_;
    platform::ml::DictionaryFeatureProvider input_;
    platform::ml::PredictionOptions options_;
};

}  // namespace

TdtHypothesis TdtDecoderV3::decodeWithTimings(const MultiArray& encoderOutput, const platform::ml::Model& decoderModel,
                                              const platform::ml::Model& jointModel, TdtDecoderState& decoderState,
                                              const DecodeParameters& parameters) {
    // References, not a structured binding: the lambdas below capture some of them, and clang 14
    // cannot capture a binding.
    const int encoderSequenceLength = parameters.encoderSequenceLength, actualAudioFrames = parameters.actualAudioFrames,
              contextFrameAdjustment = parameters.contextFrameAdjustment, globalFrameOffset = parameters.globalFrameOffset;
    const bool isLastChunk = parameters.isLastChunk;
    const auto& language = parameters.language;
    const Vocabulary* const vocabulary = parameters.vocabulary;
    const auto& emitTokensAfterGlobalFrame = parameters.emitTokensAfterGlobalFrame;
    const auto& initialTimeIndexOverride = parameters.initialTimeIndexOverride;
    const std::stop_token& stop = parameters.stop;
    const TdtConfig& tdt = config.tdtConfig;
    const int blankId = tdt.blankId;
    TdtHypothesis hypothesis;
    hypothesis.decState = decoderState;
    if (encoderSequenceLength < 2) return hypothesis;

    const EncoderFrameView frames(encoderOutput, encoderSequenceLength, config.encoderHiddenSize);
    const int frameCount = std::min(actualAudioFrames, encoderSequenceLength);
    int t = contextFrameAdjustment;
    if (initialTimeIndexOverride) {
        t = *initialTimeIndexOverride;
    } else if (decoderState.timeJump) {
        const int jump = *decoderState.timeJump;
        t = jump == 0 && contextFrameAdjustment == 0 ? ASRConstants::standardOverlapFrames : std::max(0, jump + contextFrameAdjustment);
    }
    if (t >= frameCount) return hypothesis;

    // Everything the loops touch is made here, once.
    const auto hidden = static_cast<std::size_t>(std::max(config.encoderHiddenSize, 0));
    PredictionNetwork network(decoderModel, decoderState);
    const MultiArray encoderStep = ANEMemoryUtils::createAlignedArray({1, hidden, 1}, MultiArrayDataType::float32, true);
    const MultiArray decoderStep = ANEMemoryUtils::createAlignedArray(
        {1, static_cast<std::size_t>(ASRConstants::decoderHiddenSize), 1}, MultiArrayDataType::float32, true);
    const ReusableJointInputProvider jointInput(encoderStep, decoderStep);
    const MultiArray tokenIdBacking({1, 1, 1}, MultiArrayDataType::int32);
    const MultiArray tokenProbBacking({1, 1, 1}, MultiArrayDataType::float32);
    const MultiArray durationBacking({1, 1, 1}, MultiArrayDataType::int32);
    const TdtModelInference::JointStepArrays jointArrays{.encoderDestPtr = encoderStep.data<float>(),
                                                         .encoderDestStride = static_cast<std::ptrdiff_t>(encoderStep.strides()[1]),
                                                         .inputProvider = jointInput,
                                                         .tokenIdBacking = tokenIdBacking,
                                                         .tokenProbBacking = tokenProbBacking,
                                                         .durationBacking = durationBacking};
    const bool needsTopK = language.has_value();

    const auto jointStep = [&](int frame) { return modelInference.runJointPrepared(frames, frame, jointModel, jointArrays, needsTopK); };
    // A stored output is reused; otherwise the network runs for this step only.
    const auto prepareDecoderStep = [&](std::optional<int> lastToken) {
        const MultiArray output = decoderState.predictorOutput ? *decoderState.predictorOutput : network.run(lastToken.value_or(blankId));
        TdtModelInference::normalizeDecoderProjection(output, decoderStep);
    };
    const auto filter = [&](int& token, float& confidence, const TdtJointDecision& decision) {
        if (token == blankId || !language) return;
        TokenLanguageFilter::filterToken(token, confidence,
                                         {.topKIds = spanOf(decision.topKIds), .topKLogits = spanOf(decision.topKLogits)}, language,
                                         vocabulary, blankId);
    };
    const auto record = [&](int token, int frame, float confidence, int duration) {
        const int globalFrame = globalFrameOffset + frame;
        if (emitTokensAfterGlobalFrame && globalFrame < *emitTokensAfterGlobalFrame) return;
        hypothesis.ySequence.push_back(token);
        hypothesis.score += confidence;
        hypothesis.timestamps.push_back(globalFrame);
        hypothesis.tokenConfidences.push_back(confidence);
        hypothesis.tokenDurations.push_back(duration);
    };

    // Room for every token one call can record, so recording allocates nothing.
    const auto reserved = static_cast<std::size_t>(std::clamp(tdt.maxTokensPerChunk, 0, 4096) + std::clamp(tdt.maxSymbolsPerStep, 0, 4096));
    hypothesis.ySequence.reserve(reserved);
    hypothesis.timestamps.reserve(reserved);
    hypothesis.tokenConfidences.reserve(reserved);
    hypothesis.tokenDurations.reserve(reserved);

    if (!decoderState.lastToken && !decoderState.predictorOutput) {
        zeroElements(decoderState.hiddenState);
        zeroElements(decoderState.cellState);
        decoderState.predictorOutput = network.run(blankId);
    }

    std::optional<int> lastToken = decoderState.lastToken;
    std::optional<int> decodedToken;  // last non-blank token of this call
    int emissionFrame = -1;
    int symbolsAtFrame = 0;
    int emittedTokens = 0;
    while (t < frameCount) {
        throwIfCancelled(stop);
        prepareDecoderStep(lastToken);
        TdtJointDecision decision = jointStep(t);
        int token = decision.token;
        float confidence = confidenceOf(decision.probability);
        filter(token, confidence, decision);
        int duration = TdtDurationMapping::mapDurationBin(decision.durationBin, tdt.durationBins);
        if (token != blankId && duration == 0 && t == emissionFrame && symbolsAtFrame > 0) duration = 1;
        int advance = token == blankId ? std::max(1, duration) : duration;
        int next = t + advance;

        // Blanks move time on with the same decoder step.
        while (token == blankId && next < frameCount) {
            t = next;
            throwIfCancelled(stop);
            decision = jointStep(std::min(frameCount - 1, t));
            token = decision.token;
            confidence = confidenceOf(decision.probability);
            filter(token, confidence, decision);
            duration = TdtDurationMapping::mapDurationBin(decision.durationBin, tdt.durationBins);
            advance = token == blankId ? std::max(1, duration) : duration;
            next = t + advance;
        }
        if (next >= frameCount || token == blankId) {
            t = next;
            break;
        }
        if (++emittedTokens > tdt.maxTokensPerChunk) {
            t = next;
            break;
        }

        record(token, t, confidence, advance);
        hypothesis.lastToken = token;
        lastToken = token;
        decodedToken = token;
        decoderState.predictorOutput = network.run(token);

        if (t == emissionFrame && ++symbolsAtFrame < tdt.maxSymbolsPerStep) {
            t = next;
        } else if (t != emissionFrame && tdt.maxSymbolsPerStep > 1) {
            symbolsAtFrame = 1;
            emissionFrame = t;
            t = next;
        } else {
            symbolsAtFrame = 0;
            emissionFrame = -1;
            t = std::min(frameCount - 1, next + 1);
        }
    }

    if (isLastChunk) {
        // The flush cycles through the current frame, the last frame and the one before it.
        const int lastViewFrame = frames.count - 1;
        const int lastFrames[2] = {std::min(lastViewFrame, frameCount - 1), std::min(lastViewFrame, std::max(0, frameCount - 2))};
        int blanks = 0;
        for (int i = 0; i < tdt.maxSymbolsPerStep && blanks < tdt.consecutiveBlankLimit; ++i) {
            throwIfCancelled(stop);
            prepareDecoderStep(lastToken);
            const int frame = i % 3 == 0 ? std::min(lastViewFrame, t) : lastFrames[i % 3 - 1];
            const TdtJointDecision decision = jointStep(frame);
            const float confidence = confidenceOf(decision.probability);
            const int duration = TdtDurationMapping::mapDurationBin(decision.durationBin, tdt.durationBins);
            if (decision.token == blankId) {
                ++blanks;
            } else {
                record(decision.token, std::min(frameCount - 1, t), confidence, duration);
                hypothesis.lastToken = decision.token;
                lastToken = decision.token;
                decodedToken = decision.token;
                decoderState.predictorOutput = network.run(decision.token);
                blanks = 0;
            }
            t = std::min(frameCount, t + std::max(1, duration));
        }
        decoderState.predictorOutput.reset();
    }

    if (decodedToken) decoderState.lastToken = decodedToken;
    if (decoderState.lastToken && ASRConstants::isPunctuationToken(*decoderState.lastToken)) decoderState.predictorOutput.reset();
    if (isLastChunk) {
        decoderState.timeJump.reset();
    } else {
        decoderState.timeJump = t - frameCount;
    }
    return hypothesis;
}

TdtDecoderV2::TdtDecoderV2(const ASRConfig& given) : config(given) {
    constexpr int v2BlankId = 1024;
    if (given.tdtConfig.blankId == v2BlankId) return;
    ASRConfig::Parameters parameters = given;
    parameters.tdtConfig.blankId = v2BlankId;
    config = ASRConfig(std::move(parameters));
}

}  // namespace korvane
