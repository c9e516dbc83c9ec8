#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane/asr/cohere/CohereAsrConfig.h"
#include "korvane/asr/cohere/CohereMelSpectrogram.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class AppLogger;

// The Cohere recognizer: the log-mel front end, one pass of the encoder over a fixed 35-second
// input and a greedy decoder driven one token at a time with its key/value caches held outside
// the model, behind a 10-token language prompt. Longer audio runs in overlapping windows whose
// token streams are joined. One mutex covers each whole call; everything but the front end
// belongs to the call.
class CoherePipeline {
public:
    using Vocabulary = std::unordered_map<std::int64_t, std::string>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    enum class DecoderVariant {
        v2,  // takes a self-attention mask over all cache positions
        v1,  // takes one as long as the tokens fed so far
    };
    static std::string_view name(DecoderVariant variant);
    static std::string_view compiledFileName(DecoderVariant variant);
    static bool usesStaticSelfMask(DecoderVariant variant);

    struct LoadedModels {
        std::shared_ptr<const platform::ml::Model> encoder;
        std::shared_ptr<const platform::ml::Model> decoder;
        Vocabulary vocabulary;
        DecoderVariant decoderVariant = DecoderVariant::v2;
    };

    struct TranscriptionResult {
        std::string text;
        std::vector<int> tokenIds;  // without the prompt and the end token
        double encoderSeconds = 0;
        double decoderSeconds = 0;
        double totalSeconds = 0;
    };

    // `clock` (steady_clock by default) times the calls.
    explicit CoherePipeline(CohereMelSpectrogram mel, Clock clock = {});
    ~CoherePipeline();
    CoherePipeline(const CoherePipeline&) = delete;
    CoherePipeline& operator=(const CoherePipeline&) = delete;

    // Loads "cohere_encoder.mlmodelc" from encoderDir, the variant's decoder from decoderDir and
    // "vocab.json" from vocabDir. A missing decoder is modelNotFound, a decoder without a
    // "k_cache_0" input decodingFailed; load and read errors pass through unchanged.
    static LoadedModels loadModels(const std::filesystem::path& encoderDir, const std::filesystem::path& decoderDir,
                                   const std::filesystem::path& vocabDir, DecoderVariant decoderVariant,
                                   platform::ml::ComputeUnits computeUnits);
    // The contents of "vocab.json": an object of decimal ids to pieces; keys that are not whole
    // numbers are skipped. Not JSON: DecodingError; another shape: modelNotFound.
    static Vocabulary parseVocabulary(std::string_view json);

    // 16 kHz mono samples; one encoder pass over at most the first 35 seconds. Both refuse audio
    // with a NaN, an infinity or a far too large sample (NonFiniteAudioError) and a model set
    // without an encoder or a decoder (modelNotFound, "Models not loaded ...").
    TranscriptionResult transcribe(std::span<const float> audio, const LoadedModels& models, CohereAsrConfig::Language language,
                                   int maxNewTokens, float repetitionPenalty, int noRepeatNgram);
    // The same up to 35 seconds; longer audio in 35-second windows 30 seconds apart.
    TranscriptionResult transcribeLong(std::span<const float> audio, const LoadedModels& models, CohereAsrConfig::Language language,
                                       int maxNewTokens, float repetitionPenalty, int noRepeatNgram);

    // max(1, min(encoderSeqLen, ⌈featureLength × encoderFrames / melFrames⌉)).
    static int encoderValidFrames(int featureLength, int encoderSeqLen, int melFrames, int encoderFrames);

    // Masks hold 0 where attention is allowed and -10000 where it is blocked.
    // [1, 1, 1, encoderSeqLen], blocked from encoderValid on.
    static platform::ml::MultiArray buildCrossAttentionMask(int encoderSeqLen, int encoderValid, platform::ml::MultiArrayDataType type);
    // Static: [1, 1, 1, 108], blocked after `step`; otherwise [1, 1, 1, step + 1] of zeros.
    static platform::ml::MultiArray buildSelfAttentionMask(int step, bool useStatic, platform::ml::MultiArrayDataType type);
    static void zeroFill(platform::ml::MultiArray& array);
    // Every element as a float, in logical order.
    static std::vector<float> copyLogitsFloat32(const platform::ml::MultiArray& logits);
    // The prefix, then the suffix after the longest run of ids that the prefix's last
    // `windowTokens` and the suffix's first share, when that run has at least minMatch ids.
    static std::vector<int> mergeTokenStreams(std::span<const int> prefix, std::span<const int> suffix, int windowTokens, int minMatch);

    // Token selection and text.
    // Scores of ids in the history: divided by the penalty when not negative, multiplied when negative.
    static void applyRepetitionPenalty(std::vector<float>& scores, std::span<const int> history, float penalty);
    // Bans every id that followed an earlier occurrence of the history's last n - 1 ids.
    static void applyNoRepeatNgram(std::vector<float>& scores, std::span<const int> history, int n);
    // The byte of a piece "<0xHH>".
    static std::optional<std::uint8_t> parseByteFallback(std::string_view piece);
    static std::string convertTokensToText(std::span<const int> tokenIds, const Vocabulary& vocabulary);

    static constexpr float banValue = -1e9f;
    static constexpr float maskBlocked = -10000.0f;
    static constexpr int fixedMelFrames = 3500;
    static constexpr int fixedEncoderFrames = 438;

private:
    struct Encoded;
    // What a transcription asks of the decoder; by default penalty and n-gram ban are off.
    struct DecodingParameters {
        CohereAsrConfig::Language language = CohereAsrConfig::Language::english;
        int maxNewTokens = 0;
        float repetitionPenalty = 1.0f;
        int noRepeatNgram = 0;
    };

    TranscriptionResult transcribeWindow(std::span<const float> audio, const LoadedModels& models, const DecodingParameters& parameters,
                                         TimePoint start);
    // Front end, encoder and decoder over one window; adds the encoder's and decoder's times.
    std::vector<int> recognize(std::span<const float> audio, const LoadedModels& models, const DecodingParameters& parameters,
                               TranscriptionResult& times);
    Encoded runEncoder(const std::vector<std::vector<float>>& paddedMel, int featureLength, const platform::ml::Model& encoder) const;
    std::vector<int> decodeCacheExternal(const platform::ml::MultiArray& encoderHidden, int encoderValidFrames,
                                         const DecodingParameters& parameters, const platform::ml::Model& decoder,
                                         bool useStaticSelfMask) const;
    double secondsSince(TimePoint start) const;

    std::mutex mutex_;
    CohereMelSpectrogram melExtractor_;
    Clock clock_;
};

// The recognizer's logger (category "CoherePipeline").
const AppLogger& coherePipelineLogger();

}  // namespace korvane
