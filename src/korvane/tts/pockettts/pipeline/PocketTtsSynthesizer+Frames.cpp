#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Flow.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Frames.h"
#include "platform/ml/Model.h"

namespace korvane::PocketTtsSynthesizer {

namespace ml = platform::ml;

namespace {

constexpr auto width = PocketTtsConstants::transformerDim;
constexpr auto latentDim = static_cast<std::size_t>(PocketTtsConstants::latentDim);

std::string number(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::vector<std::vector<float>> embedTokens(std::span<const std::int64_t> ids, const PocketTtsConstantsBundle& constants) {
    std::vector<std::vector<float>> rows;
    if (ids.empty()) return rows;
    const auto vocabulary = static_cast<std::int64_t>(constants.textEmbedTable.size()) / width;
    // Without a row there is nothing to clamp to.
    if (vocabulary == 0) throw PocketTTSError::processingFailed("text embedding table holds no rows");
    rows.reserve(ids.size());
    for (std::int64_t id : ids) {
        if (id < 0 || id >= vocabulary) {
            logger().warning("Token ID " + number(id) + " out of range [0, " + number(vocabulary) + "), clamping");
            id = std::min(std::max<std::int64_t>(id, 0), vocabulary - 1);
        }
        const auto begin = constants.textEmbedTable.begin() + id * width;
        rows.emplace_back(begin, begin + width);
    }
    return rows;
}

std::int64_t estimateMaxFrames(std::string_view text) {
    std::int64_t words = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return static_cast<std::int64_t>((static_cast<double>(words) + 2.0) * 12.5);
}

ml::MultiArray createNaNSequence() {
    const std::vector<float> nan(latentDim, std::bit_cast<float>(0x7FC00000u));
    return float32Array({1, 1, latentDim}, nan);
}

ml::MultiArray createSequenceFromLatent(std::span<const float> latent) {
    return float32Array({1, 1, latentDim}, latent.first(std::min(latent.size(), latentDim)));
}

ml::MultiArray createBosEmbedding(std::span<const float> values) {
    return float32Array({latentDim}, values.first(std::min(values.size(), latentDim)));
}

std::uint64_t randomSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
}

FrameGenerator::FrameGenerator(SynthesisModels models, const std::function<Voice(const SynthesisModels&)>& makeVoice, float temperature,
                               std::optional<std::uint64_t> seed, PocketTtsLanguage language, const AppLogger& log)
    : models_((requireLoaded(models), std::move(models))),
      log_(&log),
      temperature_(temperature),
      language_(language),
      mimiState_(loadMimiInitialState(models_.repoDir, models_.mimiKeys)),
      bosEmb_(createBosEmbedding(models_.constants->bosEmbedding)),
      rng_(seed ? *seed : randomSeed()),
      voice_(makeVoice(models_)) {}

KVCacheState FrameGenerator::prepareCache(const std::vector<std::vector<float>>& textEmbeddings) const {
    if (const auto* voiceData = std::get_if<std::shared_ptr<const PocketTtsVoiceData>>(&voice_)) {
        return prefillKVCache(**voiceData, textEmbeddings, models_.constants->bosBeforeVoice, *models_.condStep, models_.condLayerKeys);
    }
    KVCacheState state = cloneKVCacheState(std::get<KVCacheState>(voice_));
    for (const auto& embedding : textEmbeddings)
        runCondStep(createConditioningToken(embedding, 0, width), state, *models_.condStep, models_.condLayerKeys, CacheWrites::inPlace);
    return state;
}

void FrameGenerator::generateChunk(const TextChunk& chunk, std::int64_t chunkIndex, std::int64_t chunkCount,
                                   std::optional<std::int64_t> utteranceIndex, const FrameSink& sink, std::stop_token stop) {
    const auto normalized = normalizeText(chunk.text, chunk.isMidSentence, language_);
    // Streams count chunks from 1 in their lines, sessions from 0.
    const std::string label = isSession() ? "Session chunk " + number(chunkIndex) : "Stream chunk " + number(chunkIndex + 1);
    log_->info(label + (isSession() ? "" : "/" + number(chunkCount)) + ": '" + normalized.text + "'");

    std::vector<std::int64_t> tokens;
    if (!normalized.text.empty()) {
        for (const auto id : models_.constants->tokenizer.encode(normalized.text)) tokens.push_back(id);
    }
    KVCacheState cache = prepareCache(embedTokens(tokens, *models_.constants));

    // The budget follows the normalised text, whose words are split at spaces only. Every step
    // takes one cache position, and a step at the capacity would fail.
    std::int64_t maxFrames = estimateMaxFrames(normalized.text);
    const std::int64_t position = kvCachePosition(cache);
    const std::int64_t room = std::max<std::int64_t>(PocketTtsConstants::kvCacheMaxLen - position, 0);
    if (maxFrames > room) {
        log_->warning(label + " frame budget " + number(maxFrames) + " capped at " + number(room) + " by the KV cache (position " +
                      number(position) + " of " + number(PocketTtsConstants::kvCacheMaxLen) + ")");
        maxFrames = room;
    }

    ml::MultiArray sequence = createNaNSequence();
    const std::int64_t stopDistance = normalized.framesAfterEos + PocketTtsConstants::extraFramesAfterDetection;
    std::optional<std::int64_t> eosStep;
    for (std::int64_t step = 0; step < maxFrames; ++step) {
        if (stop.stop_requested()) break;
        // The chunk's state is its own (prepareCache makes it fresh), so its caches are written in place.
        auto [transformerOut, eosLogit] =
            runFlowLMStep(sequence, bosEmb_, cache, *models_.flowlmStep, models_.flowlmLayerKeys, CacheWrites::inPlace);
        if (eosLogit > PocketTtsConstants::eosThreshold && !eosStep) {
            eosStep = step;
            log_->info(label + " EOS at step " + number(step));
        }
        if (eosStep && step >= *eosStep + stopDistance) break;
        const Latent latent = flowDecode(transformerOut, PocketTtsConstants::numLsdSteps, temperature_, *models_.flowDecoder, rng_);
        auto samples = runMimiDecoder(latent, mimiState_, *models_.mimiDecoder, models_.mimiKeys);
        sink(AudioFrame{std::move(samples), step, chunkIndex, chunkCount, utteranceIndex});
        sequence = createSequenceFromLatent(latent);
    }
}

}  // namespace korvane::PocketTtsSynthesizer
