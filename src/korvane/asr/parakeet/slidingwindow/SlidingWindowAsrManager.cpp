#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"

#include <chrono>
#include <thread>
#include <utility>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

namespace korvane {

using platform::text::shortestDescription;

// The recognizer thread with its own stop source; destroying it stops and joins the thread.
struct SlidingWindowAsrManager::RecognizerTask {
    std::stop_source stop;
    std::promise<void> completion;
    std::shared_future<void> done = completion.get_future().share();
    std::thread thread;

    ~RecognizerTask() {
        stop.request_stop();
        if (thread.joinable()) thread.join();
    }

    bool hasEnded() const { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config, std::shared_ptr<Clock> clock,
                                                 VocabularyTools vocabularyTools)
    : config_(std::move(config)), clock_(std::move(clock)), vocabularyTools_(std::move(vocabularyTools)) {
    logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" + shortestDescription(config_.chunkSeconds) + "s left=" +
                 shortestDescription(config_.leftContextSeconds) + "s right=" + shortestDescription(config_.rightContextSeconds) + "s");
}

SlidingWindowAsrManager::~SlidingWindowAsrManager() {
    input_.finish();
    std::shared_ptr<RecognizerTask> task;
    std::optional<UpdateStream> sink;
    {
        std::lock_guard lock(mutex_);
        task = std::move(recognizerTask_);
        sink = updateSink_;
    }
    task.reset();
    if (sink) sink->finish();
}

std::string SlidingWindowAsrManager::volatileTranscript() const {
    std::lock_guard lock(mutex_);
    return volatileTranscript_;
}

std::string SlidingWindowAsrManager::confirmedTranscript() const {
    std::lock_guard lock(mutex_);
    return confirmedTranscript_;
}

AudioSource SlidingWindowAsrManager::source() const {
    std::lock_guard lock(mutex_);
    return audioSource_;
}

void SlidingWindowAsrManager::loadModels(const std::optional<std::filesystem::path>& to, const AsrModels::ProgressHandler& progressHandler,
                                         std::stop_token stop) {
    logger_.info("Loading ASR models...");
    const auto folder = AsrModels::download(to, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, progressHandler, stop);
    const AsrModels models =
        AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, progressHandler, stop);
    loadModels(models);
}

void SlidingWindowAsrManager::loadModels(const AsrModels& models) {
    logger_.info("Loading SlidingWindowAsrManager with provided models");
    auto inner = std::make_shared<AsrManager>(config_.asrConfig());
    inner->loadModels(models);
    {
        std::lock_guard lock(mutex_);
        asrManager_ = std::move(inner);
    }
    logger_.info("SlidingWindowAsrManager loaded successfully");
}

void SlidingWindowAsrManager::startStreaming(AudioSource source) {
    std::unique_lock lock(mutex_);
    if (!asrManager_) throw ASRError::notInitialized();
    windowSizes();
    logger_.info("Starting sliding-window ASR engine for source: " + std::string(name(source)) + "...");
    // The input has one reader: a recognizer still running ends before the next one starts.
    while (recognizerTask_ && !recognizerTask_->hasEnded()) {
        const auto previous = recognizerTask_;
        lock.unlock();
        previous->stop.request_stop();
        previous->done.wait();
        lock.lock();
    }

    audioSource_ = source;
    renewDecoderStateLocked();
    segmentIndex_ = 0;
    lastProcessedFrame_ = 0;
    accumulatedTokens_.clear();
    startTime_ = clock_->now();

    auto task = std::make_shared<RecognizerTask>();
    task->thread = std::thread([this, task = task.get()] {
        try {
            runRecognizer(task->stop.get_token());
            task->completion.set_value();
        } catch (...) {
            task->completion.set_exception(std::current_exception());
        }
    });
    recognizerTask_ = std::move(task);
    lock.unlock();
    logger_.info("Sliding-window ASR engine started successfully");
}

std::string SlidingWindowAsrManager::joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + " " + second;
}

void SlidingWindowAsrManager::renewDecoderStateLocked() {
    decoderState_ = TdtDecoderState::make(asrManager_ ? asrManager_->decoderLayerCount() : 2);
}

void SlidingWindowAsrManager::streamAudio(platform::audio::PcmBuffer buffer) {
    input_.send(std::move(buffer));
}

SlidingWindowAsrManager::UpdateStream SlidingWindowAsrManager::transcriptionUpdates() {
    UpdateStream stream;
    std::optional<UpdateStream> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(updateSink_, stream);
    }
    // Nothing reaches a replaced stream any more; finishing it lets its reader stop waiting.
    if (previous) previous->finish();
    return stream;
}

void SlidingWindowAsrManager::runRecognizer(std::stop_token stop) {
    logger_.info("Recognition task started, waiting for audio...");
    while (!stop.stop_requested()) {
        std::optional<platform::audio::PcmBuffer> buffer = input_.next(stop);
        if (!buffer) break;
        std::vector<float> samples;
        try {
            samples = audioConverter_.resampleBuffer(*buffer);
            requireFiniteAudio(samples);  // such a buffer is refused like one that cannot be converted
        } catch (const platform::concurrency::CancellationError&) {
            return;
        } catch (...) {
            if (stop.stop_requested()) return;
            const auto error = SlidingWindowAsrError::audioBufferProcessingFailed(std::current_exception());
            logger_.error("Audio buffer processing error: " + error.description());
            attemptErrorRecovery(error);
            continue;
        }
        appendSamplesAndProcess(std::move(samples), stop);
    }
    flushRemaining(stop);
    logger_.info("Recognition task completed");
}

std::string SlidingWindowAsrManager::finish() {
    logger_.info("Finishing sliding-window ASR...");
    input_.finish();
    std::shared_ptr<RecognizerTask> task;
    {
        std::lock_guard lock(mutex_);
        task = recognizerTask_;
    }
    if (task) {
        try {
            task->done.get();
        } catch (...) {
            logger_.error("Recognition task failed: " + platform::describe(std::current_exception()));
            throw;
        }
    }

    std::string text;
    {
        std::lock_guard lock(mutex_);
        // Rescored windows exist only as text, so with boosting the transcripts are the result.
        const bool boosting = customVocabulary_ && vocabularyRescorer_;
        if (!boosting && !accumulatedTokens_.empty() && asrManager_) {
            text = asrManager_->convertTokensToText(accumulatedTokens_);
        } else {
            text = joined(confirmedTranscript_, volatileTranscript_);
        }
    }
    logger_.info("Final transcription: " + std::to_string(platform::text::graphemeClusters(text).size()) + " characters");
    return text;
}

void SlidingWindowAsrManager::reset() {
    AudioSource source;
    {
        std::lock_guard lock(mutex_);
        volatileTranscript_.clear();
        confirmedTranscript_.clear();
        processedChunks_ = 0;
        startTime_ = clock_->now();
        sampleBuffer_.clear();
        bufferStartIndex_ = 0;
        nextWindowCenterStart_ = 0;
        if (asrManager_) renewDecoderStateLocked();
        segmentIndex_ = 0;
        lastProcessedFrame_ = 0;
        accumulatedTokens_.clear();
        ++generation_;
        source = audioSource_;
    }
    logger_.info("SlidingWindowAsrManager reset for source: " + std::string(name(source)));
}

void SlidingWindowAsrManager::cancel() {
    input_.finish();
    std::shared_ptr<RecognizerTask> task;
    std::optional<UpdateStream> sink;
    {
        std::lock_guard lock(mutex_);
        task = recognizerTask_;
        sink = updateSink_;
    }
    if (task) task->stop.request_stop();
    if (sink) sink->finish();
    logger_.info("SlidingWindowAsrManager cancelled");
}

void SlidingWindowAsrManager::cleanup() {
    cancel();
    std::shared_ptr<AsrManager> inner;
    {
        std::lock_guard lock(mutex_);
        inner = std::move(asrManager_);
    }
    if (inner) inner->cleanup();
    logger_.info("SlidingWindowAsrManager resources cleaned up");
}

}  // namespace korvane
