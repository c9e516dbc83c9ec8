#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowTranscriptionUpdate.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioStream.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/concurrency/Channel.h"
#include "platform/concurrency/Clock.h"

namespace korvane {

class AsrManager;

// Where the sliding-window recognizer's vocabulary boosting gets its spotter and rescorer.
struct VocabularyBoostingTools {
    using SpotterFactory = std::function<std::shared_ptr<CtcKeywordSpotter>(const CtcModels& models, int blankId)>;
    using RescorerFactory = std::function<std::shared_ptr<VocabularyRescorer>(
        std::shared_ptr<CtcKeywordSpotter> spotter, const CustomVocabularyContext& vocabulary, const VocabularyRescorer::Config& config,
        const std::optional<std::filesystem::path>& ctcModelDirectory)>;

    SpotterFactory makeSpotter = &CtcKeywordSpotter::make;
    RescorerFactory createRescorer = &VocabularyRescorer::create;
};

// Live recognition with the batch recognizer: pushed audio is converted to 16 kHz mono and
// decoded window by window (a centre chunk with context on both sides) on a recognizer thread,
// carrying one decoder state from window to window. Each decoded window becomes a confirmed or
// volatile update; confirmed windows may be rescored toward a custom vocabulary.
//
//     manager.loadModels(models);
//     auto updates = manager.transcriptionUpdates();
//     manager.startStreaming(AudioSource::microphone);
//     manager.streamAudio(buffer);  // any number of times, from any thread
//     std::string text = manager.finish();
//
// Thread-safe; calls wait for the state lock only, never for a window being decoded, except
// finish (which drains the recognizer) and startStreaming (which ends a recognizer still running).
class SlidingWindowAsrManager {
public:
    using Clock = platform::concurrency::Clock;
    using UpdateStream = platform::concurrency::Channel<SlidingWindowTranscriptionUpdate>;
    using VocabularyTools = VocabularyBoostingTools;

    // The clock stamps updates and times windows.
    explicit SlidingWindowAsrManager(SlidingWindowAsrConfig config = {},
                                     std::shared_ptr<Clock> clock = platform::concurrency::systemClock(),
                                     VocabularyTools vocabularyTools = {});
    // Ends input, stops the recognizer thread and waits for it, and finishes the update stream.
    ~SlidingWindowAsrManager();
    SlidingWindowAsrManager(const SlidingWindowAsrManager&) = delete;
    SlidingWindowAsrManager& operator=(const SlidingWindowAsrManager&) = delete;

    const SlidingWindowAsrConfig& config() const { return config_; }
    // The text of the latest window.
    std::string volatileTranscript() const;
    // Window texts promoted by later confirmed windows, joined with spaces.
    std::string confirmedTranscript() const;
    // The source of the last startStreaming; microphone before.
    AudioSource source() const;

    // Rescores confirmed windows toward the vocabulary from now on. Throws when the rescorer
    // cannot be made (its CTC tokenizer fails to load); the vocabulary is kept all the same.
    void configureVocabularyBoosting(CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
                                     std::optional<VocabularyRescorer::Config> config = std::nullopt);
    // Fetches the version 3 model set (int8 encoder) into the folder, or the model cache when
    // none is given, loads it and continues as below. Failures pass through.
    void loadModels(const std::optional<std::filesystem::path>& to, const AsrModels::ProgressHandler& progressHandler = {},
                    std::stop_token stop = {});
    // A new inner recognizer on these models replaces the previous one; after a failure the
    // previous one stays.
    void loadModels(const AsrModels& models);
    // Starts the recognizer thread with a fresh decoder state; a recognizer still running is
    // stopped first. ASRError::notInitialized without models; invalidConfiguration when the
    // window durations are unusable (a chunk under one sample, a duration not finite, negative
    // or over 134217 s).
    void startStreaming(AudioSource source);
    // Queues a buffer in any format the converter accepts; dropped once input has ended.
    void streamAudio(platform::audio::PcmBuffer buffer);
    // A new update stream, made the current one; the previous stream is finished.
    UpdateStream transcriptionUpdates();
    // Ends input, waits until every window is decoded and returns the final text. A failure of
    // the recognizer thread is logged and thrown. Clears nothing.
    std::string finish();
    // Clears text, samples and tokens and renews the decoder state for the next utterance; input
    // and the recognizer stay. A window being decoded meanwhile is discarded.
    void reset();
    // Cancels, then releases the inner recognizer's models.
    void cleanup();
    // Ends input, stops the recognizer (without waiting) and finishes the update stream.
    void cancel();

    // Window frames to stream frames: + windowStartSample / 1280 (truncated) from one frame on.
    static std::vector<int> applyGlobalFrameOffset(std::vector<int> frames, std::int64_t windowStartSample);

private:
    struct RecognizerTask;
    struct WindowSizes {
        std::int64_t chunk = 0, left = 0, right = 0;
    };

    // The window sample counts; invalidConfiguration when a duration is unusable.
    WindowSizes windowSizes() const;
    std::int64_t bufferEndLocked() const { return bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size()); }
    void trimLocked(const WindowSizes& sizes);
    std::vector<float> windowSamplesLocked(std::int64_t windowStart, std::int64_t windowEnd) const;

    void runRecognizer(std::stop_token stop);
    void appendSamplesAndProcess(std::vector<float> samples, std::stop_token stop);
    void flushRemaining(std::stop_token stop);
    // `generation` is the reset count the window was cut under: after a reset it is dropped.
    void processWindow(std::vector<float> samples, std::int64_t windowStartSample, bool isLastChunk, std::uint64_t generation,
                       std::stop_token stop);
    void updateTranscriptionStateLocked(const ASRResult& result, bool shouldConfirm);
    std::optional<VocabularyRescorer::RescoreOutput> applyVocabularyRescoring(const std::string& text,
                                                                              const std::vector<TokenTiming>& tokenTimings,
                                                                              std::span<const float> windowSamples, std::stop_token stop);
    void attemptErrorRecovery(const std::exception& error);
    void resetDecoderForRecovery();
    void renewDecoderStateLocked();
    // The non-empty texts joined with one space.
    static std::string joined(const std::string& first, const std::string& second);

    const AppLogger logger_{"SlidingWindowASR"};
    const AudioConverter audioConverter_;
    const SlidingWindowAsrConfig config_;
    const std::shared_ptr<Clock> clock_;
    const VocabularyTools vocabularyTools_;
    const platform::concurrency::Channel<platform::audio::PcmBuffer> input_;

    mutable std::mutex mutex_;
    std::optional<UpdateStream> updateSink_;
    std::shared_ptr<AsrManager> asrManager_;
    std::shared_ptr<RecognizerTask> recognizerTask_;
    AudioSource audioSource_ = AudioSource::microphone;
    std::optional<TdtDecoderState> decoderState_;
    int segmentIndex_ = 0;
    int lastProcessedFrame_ = 0;
    std::vector<int> accumulatedTokens_;
    std::vector<float> sampleBuffer_;
    std::int64_t bufferStartIndex_ = 0;
    std::int64_t nextWindowCenterStart_ = 0;
    std::string volatileTranscript_;
    std::string confirmedTranscript_;
    std::optional<Clock::TimePoint> startTime_;
    int processedChunks_ = 0;
    std::optional<CustomVocabularyContext> customVocabulary_;
    std::shared_ptr<CtcKeywordSpotter> ctcSpotter_;
    std::shared_ptr<VocabularyRescorer> vocabularyRescorer_;
    std::optional<ContextBiasingConstants::VocabSizeConfig> vocabSizeConfig_;
    std::uint64_t generation_ = 0;  // resets so far
};

}  // namespace korvane
