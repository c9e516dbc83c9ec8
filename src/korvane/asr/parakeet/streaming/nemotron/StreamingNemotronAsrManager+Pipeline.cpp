#include <algorithm>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronChunkPipeline.h"
#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

MultiArray lengthArray(std::size_t value) {
    MultiArray array({1}, MultiArrayDataType::int32);
    array.data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
    return array;
}

}  // namespace

void StreamingNemotronAsrManager::processChunk(std::span<const float> samples) {
    if (!modelsLoaded() || !cacheChannel_ || !cacheTime_ || !cacheLen_ || !hState_ || !cState_) throw ASRError::notInitialized();
    const std::int32_t token = lastToken_;

    MultiArray audio({1, samples.size()}, MultiArrayDataType::float32);
    std::copy(samples.begin(), samples.end(), audio.data<float>());
    auto preprocessed =
        preprocessor_->predict(DictionaryFeatureProvider({{"audio", audio}, {"audio_length", lengthArray(samples.size())}}));
    auto mel = EncoderCacheManager::arrayOutput(preprocessed, "mel");
    if (!mel) throw ASRError::processingFailed("Preprocessor failed to produce mel output");
    NemotronChunkPipeline::requireFrames(*mel, static_cast<std::size_t>(config_.melFeatures), "Preprocessor output \"mel\"");

    const MultiArray melInput = NemotronChunkPipeline::prependMelCache(*mel, melCache_, config_);
    auto encoderOutput =
        encoder_->predict(DictionaryFeatureProvider({{"mel", melInput},
                                                     {"mel_length", lengthArray(static_cast<std::size_t>(config_.totalMelFrames))},
                                                     {"cache_channel", *cacheChannel_},
                                                     {"cache_time", *cacheTime_},
                                                     {"cache_len", *cacheLen_}}));
    auto caches = EncoderCacheManager::extractCachesFromOutput(encoderOutput, "cache_channel_out", "cache_time_out", "cache_len_out");
    if (caches.channel) cacheChannel_ = std::move(caches.channel);
    if (caches.time) cacheTime_ = std::move(caches.time);
    if (caches.len) cacheLen_ = std::move(caches.len);
    auto encoded = EncoderCacheManager::arrayOutput(encoderOutput, "encoded");
    if (!encoded) throw ASRError::processingFailed("Encoder failed to produce output");
    NemotronChunkPipeline::requireFrames(*encoded, 1, "Encoder output \"encoded\"");

    melCache_ = NemotronChunkPipeline::extractMelCache(*mel, config_);

    const std::size_t before = accumulatedTokenIds_.size();
    auto state = NemotronChunkPipeline::decodeFrames(*decoder_, *joint_, *encoded, config_.blankIdx, {token, *hState_, *cState_},
                                                     accumulatedTokenIds_);
    lastToken_ = state.token;
    hState_ = std::move(state.h);
    cState_ = std::move(state.c);

    if (accumulatedTokenIds_.size() > before && partialCallback_ && tokenizer_) {
        pendingPartials_.push_back(StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_));
    }
    ++processedChunks_;
}

}  // namespace korvane
