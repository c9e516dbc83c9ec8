#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class Tokenizer;

// The Nemotron 0.6B cache-aware streaming transducer: preprocessor, encoder, prediction and
// joint networks. Queued 16 kHz audio is cut into non-overlapping chunks of
// chunkMelFrames × 160 samples; each chunk carries mel, encoder and decoder state to the next.
//
// One mutex is held for each whole operation, so no two decodes (or a decode and a reset)
// overlap. Partial transcripts of the chunks an operation decoded are handed to the callback
// after the mutex is released, in order, before the operation returns.
class StreamingNemotronAsrManager final : public StreamingAsrManager {
public:
    explicit StreamingNemotronAsrManager(platform::ml::ModelConfiguration configuration = {},
                                         std::optional<NemotronChunkSize> requestedChunkSize = std::nullopt);
    ~StreamingNemotronAsrManager() override;

    // "Nemotron 0.6B (<chunkMs>ms)" of the loaded configuration (the defaults before loading).
    std::string displayName() const override;

    // loadModels with the default models folder, the current configuration and no progress.
    void loadModels(std::stop_token stop = {}) override;
    // Downloads the requested size's repository (1120 ms without one) into `directory` (default:
    // <data home>/Korvane/Models) unless its folder already holds the encoder, then loads it.
    // A given configuration replaces the manager's for this and later loads.
    void loadModels(const std::optional<std::filesystem::path>& directory,
                    const std::optional<platform::ml::ModelConfiguration>& configuration,
                    const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop = {});
    // Loads a model set from a folder that holds it: its "metadata.json" when present, the four
    // models, "tokenizer.json"; then zeroes the streaming state. Models loaded before a failure
    // stay loaded.
    void loadModels(const std::filesystem::path& modelFolder);

    void appendAudio(const platform::audio::PcmBuffer& buffer) override;
    // ASRError.notInitialized without the four models. A chunk that fails stays queued.
    void processBufferedAudio() override;
    // appendAudio and processBufferedAudio in one call (nothing is queued without models);
    // always returns "": the text comes from getPartialTranscript and the callback.
    std::string process(const platform::audio::PcmBuffer& audioBuffer);
    // ASRError.notInitialized without the models and the tokenizer. On a decoding error the
    // failed chunk (padded when it was the last) and the transcript stay.
    std::string finish() override;
    // Never throws: a failure to make the zeroed state is logged.
    void reset() override;
    void cleanup() override;

    void setPartialCallback(PartialTranscriptCallback callback);
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
    std::string getPartialTranscript() const override;

    NemotronStreamingConfig config() const;
    std::optional<NemotronChunkSize> requestedChunkSize() const;
    platform::ml::ModelConfiguration mlConfiguration() const;
    void setMlConfiguration(const platform::ml::ModelConfiguration& configuration);

private:
    // Runs `operation` under the mutex, then delivers the partial transcripts it produced.
    std::string reportingPartials(const std::function<std::string()>& operation);
    void loadModelsLocked(const std::filesystem::path& modelFolder);
    void drainLocked();
    bool modelsLoaded() const;
    void resetStates();
    void resetLocked();
    // One chunk of exactly chunkSamples samples through the whole pipeline.
    void processChunk(std::span<const float> samples);

    AppLogger logger_{"NemotronStreaming"};
    mutable std::mutex mutex_;

    std::shared_ptr<platform::ml::Model> preprocessor_;
    std::shared_ptr<platform::ml::Model> encoder_;
    std::shared_ptr<platform::ml::Model> decoder_;
    std::shared_ptr<platform::ml::Model> joint_;
    AudioConverter audioConverter_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    NemotronStreamingConfig config_;

    std::vector<float> audioBuffer_;
    std::vector<int> accumulatedTokenIds_;
    std::optional<platform::ml::MultiArray> cacheChannel_;
    std::optional<platform::ml::MultiArray> cacheTime_;
    std::optional<platform::ml::MultiArray> cacheLen_;
    std::optional<platform::ml::MultiArray> melCache_;
    std::optional<platform::ml::MultiArray> hState_;
    std::optional<platform::ml::MultiArray> cState_;
    std::int32_t lastToken_ = 1024;
    PartialTranscriptCallback partialCallback_;
    std::optional<NemotronChunkSize> requestedChunkSize_;
    int processedChunks_ = 0;
    platform::ml::ModelConfiguration mlConfiguration_;

    // Texts for the callback, collected while the mutex is held.
    std::vector<std::string> pendingPartials_;
};

}  // namespace korvane
