#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/asr/parakeet/ASRConfig.h"
#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/asr/parakeet/tdt/AsrModelVersion.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/asr/parakeet/tdt/TokenPostProcessing.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderV3.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtHypothesis.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/ProgressEmitter.h"
#include "korvane/shared/TokenLanguageFilter.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/MultiArray.h"
#include "platform/ml/PredictionOptions.h"

namespace platform::audio {
class PcmBuffer;
}

namespace korvane {

class AudioSampleSource;

// The batch recognizer: holds one loaded model set and turns a recording into an ASRResult.
// Thread-safe: the loaded models are read under one mutex and every transcription then runs on
// its own snapshot of them, so clean-up or a new model set never pulls models from under a
// running transcription. Decoder states belong to callers, one per stream.
class AsrManager {
public:
    using Vocabulary = std::unordered_map<int, std::string>;
    using ModelPointer = std::shared_ptr<platform::ml::Model>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using ProgressHandler = std::function<void(double)>;

    struct InferenceResult {
        TdtHypothesis hypothesis;
        int encoderSequenceLength = 0;
    };
    // Everything of one window's inference beside the samples and the decoder state, with the
    // defaults of a window in the middle of a stream decoded without hints.
    struct InferenceParameters {
        // Becomes "audio_length" and, without actualAudioFrames, sets the frame count; absent:
        // every sample.
        std::optional<int> originalLength = std::nullopt;
        std::optional<int> actualAudioFrames = std::nullopt;
        int contextFrameAdjustment = 0;
        bool isLastChunk = false;
        int globalFrameOffset = 0;
        std::optional<Language> language = std::nullopt;
        // These two reach the v3 decoder only.
        std::optional<int> emitTokensAfterGlobalFrame = std::nullopt;
        std::optional<int> initialTimeIndexOverride = std::nullopt;
        std::stop_token stop = {};
    };
    struct FrameAlignedAudio {
        std::vector<float> samples;
        int frameAlignedLength = 0;
    };

    // Prewarms the shared array cache with the window, length and state shapes and opens a
    // progress session. `clock` (steady_clock by default) times the transcriptions.
    explicit AsrManager(ASRConfig config = ASRConfig::defaultConfig(), std::optional<AsrModels> models = std::nullopt, Clock clock = {});
    AsrManager(ASRConfig config, std::shared_ptr<const AsrModels> models, Clock clock = {});
    virtual ~AsrManager();
    AsrManager(const AsrManager&) = delete;
    AsrManager& operator=(const AsrManager&) = delete;

    const AppLogger& logger() const { return logger_; }
    const ASRConfig& config() const { return config_; }
    const AudioConverter& audioConverter() const { return audioConverter_; }
    ModelPointer preprocessorModel() const;
    ModelPointer encoderModel() const;
    ModelPointer decoderModel() const;
    ModelPointer jointModel() const;
    std::shared_ptr<const AsrModels> asrModels() const;
    std::shared_ptr<const Vocabulary> vocabulary() const;
    void setVocabulary(Vocabulary vocabulary);
    // Shared by every preprocessor and encoder prediction; its backings stay empty.
    const platform::ml::PredictionOptions& predictionOptions() const { return predictionOptions_; }

    // The held set's decoder layers; 2 without a set.
    int decoderLayerCount() const;
    std::optional<AsrModelVersion> modelVersion() const;
    int parallelChunkConcurrency() const { return config_.parallelChunkConcurrency; }
    bool melChunkContext() const { return config_.melChunkContext; }
    bool dualDecodeArbitration() const { return config_.dualDecodeArbitration; }
    TimePoint now() const { return clock_(); }

    // Decoder and joint, a preprocessor, and an encoder unless the set's preprocessor encodes.
    virtual bool isAvailable() const;
    // Replaces any earlier set.
    virtual void loadModels(const AsrModels& models);

    // A file: converted in memory, or through a temporary file when streaming is on and it is
    // estimated longer than the streaming threshold. Open, read and conversion errors pass through.
    virtual ASRResult transcribe(const std::filesystem::path& url, TdtDecoderState& decoderState, std::optional<Language> language = std::nullopt,
                                 std::stop_token stop = {});
    virtual ASRResult transcribe(const platform::audio::PcmBuffer& buffer, TdtDecoderState& decoderState,
                                 std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    // 16 kHz mono samples. Audio longer than one model window reports progress to the session.
    virtual ASRResult transcribe(std::vector<float> samples, TdtDecoderState& decoderState, std::optional<Language> language = std::nullopt,
                                 std::stop_token stop = {});
    // Converts the file into a temporary file (removed afterwards) and decodes it in chunks; the
    // decoder state is not used. A NaN, infinite or far too large sample is NonFiniteAudioError,
    // its index in the converted audio, found during the conversion.
    ASRResult transcribeDiskBacked(const std::filesystem::path& url, TdtDecoderState& decoderState,
                                   std::optional<Language> language = std::nullopt, std::stop_token stop = {});
    // The common core of the sample paths: up to one window decodes in place on the caller's
    // state; longer audio goes through the chunked path with a fresh state per chunk. Audio with
    // a NaN, an infinity or a far too large sample is NonFiniteAudioError.
    ASRResult transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState, std::optional<Language> language = std::nullopt,
                                  std::stop_token stop = {});

    // The stream of the open progress session, opening one when none is open.
    ProgressEmitter::Stream transcriptionProgressStream();
    // A manager with the same configuration sharing this one's models; nothing without a model set.
    virtual std::unique_ptr<AsrManager> makeWorkerClone() const;
    // Empties the shared array cache; decoder states belong to callers.
    virtual void reset();
    // Drops the models (not the vocabulary) and empties the shared array cache.
    virtual void cleanup();

    // Token post-processing with this manager's vocabulary, configuration and logger.
    virtual std::string convertTokensToText(std::span<const int> tokenIds) const;
    std::vector<TokenTiming> createTokenTimings(std::span<const int> tokenIds, std::span<const int> timestamps,
                                                std::span<const float> confidences, std::span<const int> tokenDurations) const;
    float calculateConfidence(int tokenCount, bool isEmpty, std::span<const float> tokenConfidences) const;
    TokenPostProcessing::Deduplication removeDuplicateTokenSequence(std::span<const int> previous, std::span<const int> current,
                                                                    int maxOverlap) const;

    // One window through preprocessor, encoder (when the set has one) and decoder. `samples` are
    // already padded. The decoder updates `decoderState` in place.
    InferenceResult executeMLInferenceWithTimings(std::span<const float> samples, TdtDecoderState& decoderState,
                                                  const InferenceParameters& parameters);
    // "audio_signal" [1, N] (from the shared array cache) and "audio_length" [1].
    virtual platform::ml::DictionaryFeatureProvider preparePreprocessorInput(std::span<const float> samples, std::optional<int> actualLength);
    // Pads to the next whole encoder frame when that stays within one window.
    static FrameAlignedAudio frameAlignedAudio(std::vector<float> samples, bool allowAlignment);

    // A new array of the shape with every element set to `value`.
    static platform::ml::MultiArray createScalarArray(double value, const platform::ml::MultiArray::Shape& shape,
                                                      platform::ml::MultiArrayDataType dataType);
    // The named multi-array; ASRError::processingFailed(errorMessage) when missing.
    static platform::ml::MultiArray extractFeatureValue(const platform::ml::FeatureProvider& provider, const std::string& key,
                                                        const std::string& errorMessage);

protected:
    // Audio longer than one window, decoded window by window with fresh decoder states.
    virtual ASRResult transcribeChunked(const AudioSampleSource& source, TimePoint startTime, const ProgressHandler& progressHandler,
                                        std::optional<Language> language, std::stop_token stop);

private:
    // What one transcription works with, taken under the mutex.
    struct Loaded {
        std::shared_ptr<const AsrModels> asrModels;
        ModelPointer preprocessor, encoder, decoder, joint;
        std::shared_ptr<const Vocabulary> vocabulary;
    };
    Loaded snapshot() const;
    static bool isAvailable(const Loaded& loaded);
    void store(std::shared_ptr<const AsrModels> models);
    // Reports to the progress session while this manager lives.
    ProgressHandler makeProgressHandler() const;
    static platform::ml::DictionaryFeatureProvider createFeatureProvider(
        const std::vector<std::pair<std::string, platform::ml::MultiArray>>& features);
    static platform::ml::DictionaryFeatureProvider prepareEncoderInput(const platform::ml::Model& encoder,
                                                                       const platform::ml::DictionaryFeatureProvider& preprocessorOutput,
                                                                       const platform::ml::FeatureProvider& originalInput);
    TdtHypothesis decode(const Loaded& loaded, const platform::ml::MultiArray& encoderOutput, TdtDecoderState& decoderState,
                         const TdtDecoderV3::DecodeParameters& parameters) const;
    ASRResult makeResult(const TdtHypothesis& hypothesis, double duration, TimePoint startTime) const;

    AppLogger logger_{"ASR"};
    const ASRConfig config_;
    const AudioConverter audioConverter_;
    const Clock clock_;
    const std::shared_ptr<ProgressEmitter> progressEmitter_;
    const platform::ml::PredictionOptions predictionOptions_;

    mutable std::mutex mutex_;
    std::shared_ptr<const AsrModels> asrModels_;
    ModelPointer preprocessorModel_, encoderModel_, decoderModel_, jointModel_;
    std::shared_ptr<const Vocabulary> vocabulary_;
};

}  // namespace korvane
