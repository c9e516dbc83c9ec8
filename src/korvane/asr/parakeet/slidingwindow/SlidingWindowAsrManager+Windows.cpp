// The window engine: received samples become overlapping windows, each decoded through the
// inner recognizer with the carried decoder state, de-duplicated at the join and turned into a
// confirmed or volatile update.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::text::formatFixed;
using platform::text::shortestDescription;

namespace {

constexpr int sampleRate = 16000;
constexpr int maxOverlapTokens = 12;
// Keeps every sample count within 31 bits, so sums of a few of them cannot overflow.
constexpr double maxDurationSeconds = 134217.0;

// seconds × 16000 truncated; nothing when the duration is not finite, negative or too long.
std::optional<std::int64_t> sampleCount(double seconds) {
    if (!(seconds >= 0 && seconds <= maxDurationSeconds)) return std::nullopt;
    return static_cast<std::int64_t>(seconds * sampleRate);
}

std::int64_t validSampleCount(const char* field, double seconds) {
    const auto count = sampleCount(seconds);
    if (!count) {
        throw SlidingWindowAsrError::invalidConfiguration(std::string(field) + " must be between 0 and 134217 seconds, got " +
                                                          shortestDescription(seconds));
    }
    return *count;
}

platform::ml::MultiArray copiedArray(const platform::ml::MultiArray& array) {
    auto copy = ANEMemoryUtils::createAlignedArray(array.shape(), array.dataType(), false);
    for (std::size_t i = 0; i < array.count(); ++i) copy.setValue(i, array.value(i));
    return copy;
}

// The decoder writes its recurrent state in place, so a window works on a copy of the arrays:
// a failed window leaves the carried state as it was.
TdtDecoderState workingCopy(const TdtDecoderState& state) {
    TdtDecoderState copy = state;
    copy.hiddenState = copiedArray(state.hiddenState);
    copy.cellState = copiedArray(state.cellState);
    return copy;
}

template <typename T>
void dropFront(std::vector<T>& values, int count) {
    values.erase(values.begin(), values.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(values.size())));
}

std::optional<std::vector<std::string>> nonEmpty(std::vector<std::string> terms) {
    if (terms.empty()) return std::nullopt;
    return terms;
}

// The window's result with the rescorer's text and the terms it found and wrote.
ASRResult rescored(const ASRResult& result, const VocabularyRescorer::RescoreOutput& output) {
    std::vector<std::string> detected, applied;
    for (const auto& replacement : output.replacements) {
        if (!replacement.replacementWord) continue;
        detected.push_back(*replacement.replacementWord);
        if (replacement.shouldReplace) applied.push_back(*replacement.replacementWord);
    }
    return result.withRescoring(output.text, nonEmpty(std::move(detected)), nonEmpty(std::move(applied)));
}

}  // namespace

SlidingWindowAsrManager::WindowSizes SlidingWindowAsrManager::windowSizes() const {
    WindowSizes sizes{validSampleCount("chunkSeconds", config_.chunkSeconds),
                      validSampleCount("leftContextSeconds", config_.leftContextSeconds),
                      validSampleCount("rightContextSeconds", config_.rightContextSeconds)};
    // A chunk of no samples would never move the windows on.
    if (sizes.chunk < 1) {
        throw SlidingWindowAsrError::invalidConfiguration("chunkSeconds must cover at least one sample, got " +
                                                          shortestDescription(config_.chunkSeconds));
    }
    return sizes;
}

std::vector<int> SlidingWindowAsrManager::applyGlobalFrameOffset(std::vector<int> frames, std::int64_t windowStartSample) {
    if (frames.empty() || windowStartSample < ASRConstants::samplesPerEncoderFrame) return frames;
    const auto offset = static_cast<int>(windowStartSample / ASRConstants::samplesPerEncoderFrame);
    for (int& frame : frames) frame += offset;
    return frames;
}

std::vector<float> SlidingWindowAsrManager::windowSamplesLocked(std::int64_t windowStart, std::int64_t windowEnd) const {
    const auto first = sampleBuffer_.begin() + std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
    return std::vector<float>(first, sampleBuffer_.begin() + (windowEnd - bufferStartIndex_));
}

void SlidingWindowAsrManager::trimLocked(const WindowSizes& sizes) {
    const std::int64_t keepFrom = std::max<std::int64_t>(0, nextWindowCenterStart_ - sizes.left);
    const std::int64_t drop = keepFrom - bufferStartIndex_;
    if (drop <= 0 || static_cast<std::int64_t>(sampleBuffer_.size()) < drop) return;
    sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + drop);
    bufferStartIndex_ += drop;
}

void SlidingWindowAsrManager::appendSamplesAndProcess(std::vector<float> samples, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    sampleBuffer_.insert(sampleBuffer_.end(), samples.begin(), samples.end());
    const WindowSizes sizes = windowSizes();
    for (;;) {
        const std::int64_t windowEnd = nextWindowCenterStart_ + sizes.chunk + sizes.right;
        if (bufferEndLocked() < windowEnd) return;
        const std::int64_t windowStart = std::max<std::int64_t>(0, nextWindowCenterStart_ - sizes.left);
        const std::int64_t relativeStart = windowStart - bufferStartIndex_;
        const std::int64_t relativeEnd = windowEnd - bufferStartIndex_;
        if (static_cast<std::int64_t>(sampleBuffer_.size()) < relativeEnd || std::max<std::int64_t>(0, relativeStart) >= relativeEnd)
            return;

        std::vector<float> window = windowSamplesLocked(windowStart, windowEnd);
        const std::uint64_t generation = generation_;
        lock.unlock();
        processWindow(std::move(window), windowStart, false, generation, stop);
        lock.lock();
        if (generation_ != generation) return;  // reset meanwhile: the stream starts over
        nextWindowCenterStart_ += sizes.chunk;
        trimLocked(sizes);
    }
}

void SlidingWindowAsrManager::flushRemaining(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const WindowSizes sizes = windowSizes();
    for (;;) {
        const std::int64_t bufferEnd = bufferEndLocked();
        if (nextWindowCenterStart_ >= bufferEnd) return;
        const std::int64_t length = std::min(bufferEnd - nextWindowCenterStart_, sizes.chunk);
        if (length < 1) return;
        const std::int64_t windowStart = std::max<std::int64_t>(0, nextWindowCenterStart_ - sizes.left);
        const std::int64_t windowEnd = nextWindowCenterStart_ + length;
        const std::int64_t relativeStart = windowStart - bufferStartIndex_;
        const std::int64_t relativeEnd = windowEnd - bufferStartIndex_;
        if (std::max<std::int64_t>(0, relativeStart) >= relativeEnd || static_cast<std::int64_t>(sampleBuffer_.size()) < relativeEnd)
            return;

        std::vector<float> window = windowSamplesLocked(windowStart, windowEnd);
        const std::uint64_t generation = generation_;
        lock.unlock();
        processWindow(std::move(window), windowStart, windowEnd >= bufferEnd, generation, stop);
        lock.lock();
        if (generation_ != generation) return;
        nextWindowCenterStart_ += length;
        trimLocked(sizes);
    }
}

void SlidingWindowAsrManager::processWindow(std::vector<float> samples, std::int64_t windowStartSample, bool isLastChunk,
                                            std::uint64_t generation, std::stop_token stop) {
    const Clock::TimePoint started = clock_->now();
    std::shared_ptr<AsrManager> inner;
    std::optional<TdtDecoderState> working;
    bool allowAlignment = false;
    {
        std::lock_guard lock(mutex_);
        if (generation_ != generation) return;
        if (!decoderState_) {
            logger_.error("Decoder state not initialized");
            return;
        }
        if (!asrManager_) return;
        inner = asrManager_;
        working = workingCopy(*decoderState_);
        allowAlignment = accumulatedTokens_.empty();
    }

    const std::size_t received = samples.size();
    AsrManager::FrameAlignedAudio aligned = AsrManager::frameAlignedAudio(std::move(samples), allowAlignment);
    if (aligned.samples.size() < static_cast<std::size_t>(ASRConstants::maxModelSamples)) {
        aligned.samples.resize(ASRConstants::maxModelSamples, 0.0f);
    }
    TdtHypothesis hypothesis;
    try {
        hypothesis =
            inner
                ->executeMLInferenceWithTimings(aligned.samples, *working,
                                                {.originalLength = aligned.frameAlignedLength, .isLastChunk = isLastChunk, .stop = stop})
                .hypothesis;
    } catch (const platform::concurrency::CancellationError&) {
        return;
    } catch (...) {
        if (stop.stop_requested()) return;
        const auto error = SlidingWindowAsrError::modelProcessingFailed(std::current_exception());
        logger_.error("Model processing error: " + error.description());
        attemptErrorRecovery(error);
        return;
    }

    std::unique_lock lock(mutex_);
    if (generation_ != generation) return;
    std::vector<int> tokens = std::move(hypothesis.ySequence);
    std::vector<int> frames = std::move(hypothesis.timestamps);
    std::vector<float> confidences = std::move(hypothesis.tokenConfidences);
    if (!accumulatedTokens_.empty() && !tokens.empty()) {
        auto deduplication = inner->removeDuplicateTokenSequence(accumulatedTokens_, tokens, maxOverlapTokens);
        tokens = std::move(deduplication.deduped);
        if (deduplication.removedCount >= 1) {
            dropFront(frames, deduplication.removedCount);
            dropFront(confidences, deduplication.removedCount);
        }
    }
    decoderState_ = std::move(working);

    const std::vector<int> streamFrames = applyGlobalFrameOffset(frames, windowStartSample);
    const double processingTime = std::chrono::duration<double>(clock_->now() - started).count();
    ASRResult result;
    result.text = inner->convertTokensToText(tokens);
    result.tokenTimings = inner->createTokenTimings(tokens, streamFrames, confidences, {});
    const bool isEmpty = TextTrimming::trimmingWhitespaceAndNewlines(result.text).empty();
    result.confidence = inner->calculateConfidence(static_cast<int>(tokens.size()), isEmpty, confidences);
    result.duration = static_cast<double>(received) / inner->config().sampleRate;
    result.processingTime = processingTime;

    accumulatedTokens_.insert(accumulatedTokens_.end(), tokens.begin(), tokens.end());
    const int lastFrame = streamFrames.empty() ? 0 : *std::max_element(streamFrames.begin(), streamFrames.end());
    lastProcessedFrame_ = std::max(lastProcessedFrame_, lastFrame);
    ++segmentIndex_;
    ++processedChunks_;
    logger_.debug("Chunk " + std::to_string(processedChunks_) + ": '" + result.text + "', time: " + formatFixed(processingTime, 3) + "s)");

    const double receivedSeconds = static_cast<double>(bufferEndLocked()) / sampleRate;
    const bool confirmed =
        static_cast<double>(result.confidence) >= config_.confirmationThreshold && receivedSeconds >= config_.minContextForConfirmation;
    if (confirmed && customVocabulary_ && vocabularyRescorer_ && asrManager_) {
        // The spotter hears the window alone, so the rescorer gets times from the window's start.
        const auto windowTimings = inner->createTokenTimings(tokens, frames, confidences, {});
        lock.unlock();
        const auto output =
            applyVocabularyRescoring(result.text, windowTimings, std::span<const float>(aligned.samples.data(), received), stop);
        lock.lock();
        if (generation_ != generation) return;
        if (output) result = rescored(result, *output);
    }
    updateTranscriptionStateLocked(result, confirmed);

    if (updateSink_) {
        updateSink_->send(SlidingWindowTranscriptionUpdate{result.text, confirmed, result.confidence, clock_->now(), std::move(tokens),
                                                           result.tokenTimings.value_or(std::vector<TokenTiming>{})});
    }
}

void SlidingWindowAsrManager::updateTranscriptionStateLocked(const ASRResult& result, bool shouldConfirm) {
    const double seconds = static_cast<double>(bufferEndLocked()) / sampleRate;
    const std::string confidence = shortestDescription(result.confidence);
    if (shouldConfirm) {
        if (!volatileTranscript_.empty()) confirmedTranscript_ = joined(confirmedTranscript_, volatileTranscript_);
        volatileTranscript_ = result.text;
        logger_.debug("CONFIRMED (" + confidence + ", " + formatFixed(seconds, 1) + "s context): promoted to confirmed; new volatile '" +
                      result.text + "'");
    } else {
        volatileTranscript_ = result.text;
        const std::string reason =
            seconds >= config_.minContextForConfirmation ? "low confidence" : "insufficient context (" + formatFixed(seconds, 1) + "s)";
        logger_.debug("VOLATILE (" + confidence + "): " + reason + " - updated volatile '" + result.text + "'");
    }
}

void SlidingWindowAsrManager::attemptErrorRecovery(const std::exception& error) {
    logger_.warning("Attempting error recovery for: " + platform::describe(error));
    const auto* windowError = dynamic_cast<const SlidingWindowAsrError*>(&error);
    if (!windowError) {
        resetDecoderForRecovery();
        return;
    }
    using Kind = SlidingWindowAsrError::Kind;
    switch (windowError->kind()) {
        case Kind::streamAlreadyExists:
            logger_.error("Stream already exists - cannot recover automatically");
            break;
        case Kind::audioBufferProcessingFailed:
            logger_.info("Recovering from audio buffer error");
            break;
        case Kind::audioConversionFailed:
            logger_.info("Recovering from audio conversion error");
            break;
        case Kind::modelProcessingFailed:
            logger_.info("Recovering from model processing error - resetting decoder state");
            resetDecoderForRecovery();
            break;
        case Kind::invalidConfiguration:
            logger_.error("Configuration error cannot be recovered automatically");
            break;
        case Kind::modelsNotLoaded:
            logger_.error("Models not loaded - cannot recover automatically");
            break;
        case Kind::bufferOverflow:
            logger_.info("Buffer overflow handled automatically");
            break;
    }
}

void SlidingWindowAsrManager::resetDecoderForRecovery() {
    {
        std::lock_guard lock(mutex_);
        if (!asrManager_) return;
        renewDecoderStateLocked();
    }
    logger_.info("Successfully reset decoder state during error recovery");
}

}  // namespace korvane
