#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/RnntDecoder.h"
#include "korvane/asr/parakeet/streaming/eou/StreamingEouAsrManager.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"

namespace korvane {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr std::int64_t samplesPerSecond = 16000;

void replaceWhenPresent(std::optional<MultiArray>& cache, std::optional<MultiArray> output) {
    if (output) cache = std::move(output);
}

}  // namespace

void StreamingEouAsrManager::processChunkAndDecode(std::span<const float> chunk) {
    if (!streamingEncoder_ || !preCache_ || !cacheLastChannel_ || !cacheLastTime_ || !cacheLastChannelLen_ || !rnntDecoder_)
        throw ASRError::notInitialized();

    // Each chunk is pre-emphasised as if it followed silence.
    const auto features = melProcessor_.computeFlat(chunk, 0.0f);
    const auto frames = static_cast<std::size_t>(features.numFrames);
    MultiArray audioSignal({1, features.mel.size() / frames, frames}, MultiArrayDataType::float32);
    std::copy(features.mel.begin(), features.mel.end(), audioSignal.data<float>());
    MultiArray audioLength({1}, MultiArrayDataType::int32);
    audioLength.data<std::int32_t>()[0] = features.melLength;
    if (debugFeatures_) debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), features.mel.begin(), features.mel.end());

    const auto output = streamingEncoder_->predict(DictionaryFeatureProvider({{"audio_signal", audioSignal},
                                                                              {"audio_length", audioLength},
                                                                              {"pre_cache", *preCache_},
                                                                              {"cache_last_channel", *cacheLastChannel_},
                                                                              {"cache_last_time", *cacheLastTime_},
                                                                              {"cache_last_channel_len", *cacheLastChannelLen_}}));
    replaceWhenPresent(preCache_, EncoderCacheManager::arrayOutput(output, "new_pre_cache"));
    auto caches =
        EncoderCacheManager::extractCachesFromOutput(output, "new_cache_last_channel", "new_cache_last_time", "new_cache_last_channel_len");
    replaceWhenPresent(cacheLastChannel_, std::move(caches.channel));
    replaceWhenPresent(cacheLastTime_, std::move(caches.time));
    replaceWhenPresent(cacheLastChannelLen_, std::move(caches.len));
    const auto encoded = EncoderCacheManager::arrayOutput(output, "encoded_output");
    if (!encoded) throw ASRError::processingFailed("Missing encoder output");

    const auto result = rnntDecoder_->decodeWithEOU(*encoded, 0, 0, validOutputLen(chunkSize_));
    accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), result.tokenIds.begin(), result.tokenIds.end());
    if (partialCallback_ && tokenizer_ && !result.tokenIds.empty()) pendingEvents_.emplace_back(Event::partial, transcriptLocked());
    totalSamplesProcessed_ += shiftSamples(chunkSize_);
    trackEndOfUtterance(result.eouDetected, result.tokenIds.size());
    ++processedChunks_;
}

void StreamingEouAsrManager::trackEndOfUtterance(bool eouDetected, std::size_t tokenCount) {
    // A candidate lives only while every chunk reaches the end-of-utterance token before any word.
    if (!eouDetected || tokenCount > 0) {
        eouFirstDetectedAt_.reset();
        return;
    }
    if (!eouFirstDetectedAt_) {
        eouFirstDetectedAt_ = totalSamplesProcessed_;
        logger_.debug("EOU candidate at chunk " + std::to_string(processedChunks_) + ", starting debounce timer");
    }
    const std::int64_t elapsedMs = (totalSamplesProcessed_ - *eouFirstDetectedAt_) * 1000 / samplesPerSecond;
    if (elapsedMs >= eouDebounceMs_ && !eouDetected_) {
        eouDetected_ = true;
        logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " after " + std::to_string(elapsedMs) + "ms silence");
        if (eouCallback_ && tokenizer_) pendingEvents_.emplace_back(Event::endOfUtterance, transcriptLocked());
    }
}

void StreamingEouAsrManager::saveDebugFeatures(const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json document;
    document["mel_features"] = debugFeatureBuffer_;
    document["count"] = debugFeatureBuffer_.size();
    platform::sys::writeFileAtomically(file, document.dump(2));
    logger_.info("Dumped " + std::to_string(debugFeatureBuffer_.size()) + " features to " + file.string());
}

}  // namespace korvane
