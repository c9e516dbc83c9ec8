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
#include <utility>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "korvane/asr/parakeet/streaming/eou/StreamingChunkSize.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class RnntDecoder;
class Tokenizer;

// The Parakeet end-of-utterance streaming recognizer: queued 16 kHz audio is cut into chunks of
// the chunk size's geometry (overlapping for 160 and 320 ms), each chunk becomes log-mel
// features, runs one cache-aware encoder step and is decoded by an RnntDecoder. An end of
// utterance is confirmed once the model has reported it, with no new token, for
// eouDebounceMs of shifted audio.
//
// One mutex is held for each whole operation. The partial and end-of-utterance callbacks of the
// chunks an operation decoded are called after the mutex is released, in order, before the
// operation returns, so they may call back in.
class StreamingEouAsrManager final : public StreamingAsrManager {
public:
    using EouCallback = std::function<void(const std::string& transcript)>;

    // Logs the chunk size and debounce; loads nothing.
    StreamingEouAsrManager(platform::ml::ModelConfiguration configuration, StreamingChunkSize chunkSize, int eouDebounceMs,
                           bool debugFeatures);
    ~StreamingEouAsrManager() override;

    // "Parakeet EOU 120M (<durationMs>ms)".
    std::string displayName() const override;
    StreamingChunkSize chunkSize() const { return chunkSize_; }
    bool debugFeatures() const { return debugFeatures_; }
    bool eouDetected() const;
    platform::ml::ModelConfiguration configuration() const;
    int eouDebounceMs() const;
    void setEouDebounceMs(int milliseconds);

    // Called once per confirmed end of utterance with the transcript so far.
    void setEouCallback(EouCallback callback);
    // Called after each chunk that produced tokens, with the whole transcript.
    void setPartialCallback(PartialTranscriptCallback callback);
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;

    // loadModels with the default folder, the current configuration and no progress.
    void loadModels(std::stop_token stop = {}) override;
    // Downloads the chunk size's repository into `directory` (default:
    // <data home>/Korvane/Models/parakeet-eou-streaming) unless its folder below it already
    // holds every required file, then loads it. A given configuration replaces the manager's.
    void loadModels(const std::optional<std::filesystem::path>& directory,
                    const std::optional<platform::ml::ModelConfiguration>& configuration,
                    const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop = {});
    // Loads the three models and the vocabulary from a model folder, then zeroes the encoder
    // caches and empties the queue. What loaded before a failure stays loaded.
    void loadModels(const std::filesystem::path& modelFolder);

    void appendAudio(const platform::audio::PcmBuffer& buffer) override;
    // Decodes every whole chunk queued. ASRError.notInitialized (only) when a chunk is due and
    // the models are missing; a chunk that fails stays queued.
    void processBufferedAudio() override;
    // appendAudio and processBufferedAudio in one call; always returns "".
    std::string process(const platform::audio::PcmBuffer& audioBuffer);
    // Queues `seconds` of silence; a negative or non-finite duration queues nothing.
    void injectSilence(double seconds);
    // Decodes what is queued, the last chunk padded with silence, and returns the transcript,
    // clearing it (without a vocabulary: "" and the token ids stay). Caches, decoder state,
    // counters and the end-of-utterance state carry on until reset().
    std::string finish() override;
    std::string getPartialTranscript() const override;
    // Never throws: a failure to make the zeroed caches is logged.
    void reset() override;
    void cleanup() override;

    // Writes {"mel_features": [...], "count": n} of the features collected with debugFeatures.
    void saveDebugFeatures(const std::filesystem::path& file) const;

private:
    enum class Event { partial, endOfUtterance };

    std::string reportingEvents(const std::function<std::string()>& operation);
    void loadModelsLocked(const std::filesystem::path& modelFolder);
    void resetStates();
    void resetLocked();
    void processChunkAndDecode(std::span<const float> chunk);
    void trackEndOfUtterance(bool eouDetected, std::size_t tokenCount);
    std::string transcriptLocked() const;

    const AppLogger logger_{"StreamingEOU"};
    mutable std::mutex mutex_;

    int processedChunks_ = 0;
    std::shared_ptr<platform::ml::Model> streamingEncoder_;
    std::shared_ptr<platform::ml::Model> decoder_;
    std::shared_ptr<platform::ml::Model> joint_;
    std::unique_ptr<RnntDecoder> rnntDecoder_;
    AudioConverter audioConverter_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    AudioMelSpectrogram melProcessor_;
    const StreamingChunkSize chunkSize_;
    std::vector<float> audioBuffer_;
    std::vector<int> accumulatedTokenIds_;
    bool eouDetected_ = false;
    EouCallback eouCallback_;
    PartialTranscriptCallback partialCallback_;
    int eouDebounceMs_;
    std::optional<std::int64_t> eouFirstDetectedAt_;
    std::int64_t totalSamplesProcessed_ = 0;
    platform::ml::ModelConfiguration configuration_;
    const bool debugFeatures_;
    std::vector<float> debugFeatureBuffer_;
    std::optional<platform::ml::MultiArray> preCache_;
    std::optional<platform::ml::MultiArray> cacheLastChannel_;
    std::optional<platform::ml::MultiArray> cacheLastTime_;
    std::optional<platform::ml::MultiArray> cacheLastChannelLen_;

    // Callback calls collected while the mutex is held.
    std::vector<std::pair<Event, std::string>> pendingEvents_;
};

}  // namespace korvane
