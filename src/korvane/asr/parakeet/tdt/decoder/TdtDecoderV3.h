#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "korvane/asr/parakeet/ASRConfig.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtHypothesis.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtModelInference.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/TokenLanguageFilter.h"

namespace korvane {

// Greedy token-and-duration transducer search over one chunk of encoder output. The caller's
// decoder state carries the prediction network from chunk to chunk; on the last chunk a few
// extra steps flush what is still pending. One decoder serves one call at a time.
struct TdtDecoderV3 {
    using Vocabulary = std::unordered_map<int, std::string>;

    AppLogger logger{"TDT"};
    ASRConfig config;
    TdtModelInference modelInference;

    TdtDecoderV3(AppLogger logger, ASRConfig config, TdtModelInference modelInference = {})
        : logger(std::move(logger)), config(std::move(config)), modelInference(std::move(modelInference)) {}

    // Everything of one chunk's call beside the models and the state, with the defaults of a
    // chunk in the middle of a stream decoded without hints.
    struct DecodeParameters {
        int encoderSequenceLength = 0;  // valid frames of the encoder output
        int actualAudioFrames = 0;      // frames that hold real audio; the rest is padding
        int contextFrameAdjustment = 0;
        bool isLastChunk = false;
        int globalFrameOffset = 0;
        std::optional<Language> language = std::nullopt;
        const Vocabulary* vocabulary = nullptr;
        // Tokens at global frames below it are decoded but not recorded.
        std::optional<int> emitTokensAfterGlobalFrame = std::nullopt;
        // The first frame, used as is.
        std::optional<int> initialTimeIndexOverride = std::nullopt;
        std::stop_token stop = {};
    };

    // decoderModel: "targets", "target_length", "h_in", "c_in" -> "decoder", "h_out", "c_out".
    // jointModel: "encoder_step", "decoder_step" -> "token_id", "token_prob", "duration"
    // (and, read only with a language, "top_k_ids", "top_k_logits").
    // Throws ASRError, the models' errors and platform::concurrency::CancellationError; the state
    // keeps what was already advanced.
    TdtHypothesis decodeWithTimings(const platform::ml::MultiArray& encoderOutput, const platform::ml::Model& decoderModel,
                                    const platform::ml::Model& jointModel, TdtDecoderState& decoderState,
                                    const DecodeParameters& parameters);
};

// The decoder of the 1024-token models: the same search with blank id 1024.
struct TdtDecoderV2 {
    ASRConfig config;

    explicit TdtDecoderV2(const ASRConfig& config);
};

}  // namespace korvane
