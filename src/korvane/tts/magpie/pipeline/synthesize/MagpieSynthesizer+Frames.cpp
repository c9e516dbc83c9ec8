#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerWeights.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/localtransformer/MagpieLocalSampler.h"
#include "korvane/tts/magpie/localtransformer/MagpieLocalTransformer.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpiePrefill.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Clock = std::chrono::steady_clock;
using Arrays = std::map<std::string, MultiArray>;

// Fixed length of the text encoder's input, whatever the loaded configuration says.
constexpr std::int64_t textLength = MagpieConstants::maxTextLength;

std::string fixed(double value, int decimals) {
    return platform::text::formatFixed(value, decimals);
}

platform::ml::DictionaryFeatureProvider provider(const Arrays& arrays) {
    std::map<std::string, platform::ml::FeatureValue> values;
    for (const auto& [name, array] : arrays) values.emplace(name, platform::ml::FeatureValue(array));
    return platform::ml::DictionaryFeatureProvider(std::move(values));
}

// The encoder output and the mask, which is the very "text_mask" the encoder was given.
std::pair<MultiArray, MultiArray> runTextEncoder(const MagpieTokenizedText& tokenized, std::int64_t maxTextLen,
                                                 const platform::ml::Model& model) {
    const auto n = static_cast<std::size_t>(maxTextLen);
    MultiArray tokens({1, n}, MultiArrayDataType::int32);
    MultiArray mask({1, n}, MultiArrayDataType::float32);
    std::copy_n(tokenized.paddedIds.begin(), std::min(n, tokenized.paddedIds.size()), tokens.data<std::int32_t>());
    std::copy_n(tokenized.mask.begin(), std::min(n, tokenized.mask.size()), mask.data<float>());
    const auto outputs = model.predict(provider({{"text_tokens", tokens}, {"text_mask", mask}}));
    const auto encoderOutput = outputs.featureValue("encoder_output");
    const auto array = encoderOutput ? encoderOutput->multiArrayValue() : std::nullopt;
    if (!array) throw MagpieError::inferenceFailed("text_encoder", "missing encoder_output key");
    return {*array, mask};
}

// The mean of the codes' embeddings, one table per codebook.
void fillAudioEmbed(const MultiArray& array, std::span<const std::int32_t> codes, const std::vector<std::vector<float>>& tables,
                    std::int64_t dModel) {
    const auto width = static_cast<std::size_t>(dModel);
    float* out = array.data<float>();
    std::fill_n(out, width, 0.0f);
    for (std::size_t c = 0; c < codes.size(); ++c) {
        const float* row = tables.at(c).data() + static_cast<std::size_t>(codes[c]) * width;
        for (std::size_t k = 0; k < width; ++k) out[k] += row[k];
    }
    const float scale = 1.0f / static_cast<float>(codes.size());
    for (std::size_t k = 0; k < width; ++k) out[k] *= scale;
}

}  // namespace

std::vector<float> MagpieSynthesizer::runDecoderStep(const MultiArray& audioEmbed, const DecoderBranch& branch, std::int64_t dModel,
                                                     const platform::ml::Model& model) const {
    MagpieKvCache& cache = branch.cache;
    const MultiArray& hiddenBacking = branch.hiddenBacking;
    Arrays inputs{{"audio_embed", audioEmbed}, {"encoder_output", branch.encoderOutput}, {"encoder_mask", branch.encoderMask}};
    cache.addInputs(inputs);
    const auto input = provider(inputs);
    bool done = false;
    if (cache.useOutputBackings()) {
        platform::ml::PredictionOptions options;
        cache.addOutputBackings(options.outputBackings);
        options.outputBackings.insert_or_assign(std::string(MagpieKvCache::decoderHiddenKey), hiddenBacking);
        try {
            model.predict(input, options);
            cache.swapBackings();
            done = true;
        } catch (const std::exception& error) {
            cache.setUseOutputBackings(false);
            logger_.debug("decoder_step outputBackings rejected (" + platform::describe(error) +
                          "); switching to fresh-alloc fallback for the rest of the run");
        }
    }
    if (!done) {
        const auto outputs = model.predict(input);
        cache.absorbOutputs(outputs);
        const std::string key(MagpieKvCache::decoderHiddenKey);
        const auto value = outputs.featureValue(key);
        const auto hidden = value ? value->multiArrayValue() : std::nullopt;
        if (!hidden) throw MagpieError::inferenceFailed("decoder_step", "missing hidden output key " + key);
        if (hidden->dataType() != MultiArrayDataType::float16 || hidden->count() != hiddenBacking.count()) {
            throw MagpieError::inferenceFailed(
                "decoder_step", "decoder hidden mismatch (dtype=" + std::to_string(static_cast<long>(hidden->dataType())) + " count=" +
                                    std::to_string(hidden->count()) + " expected=" + std::to_string(hiddenBacking.count()) + ")");
        }
        if (hidden->isContiguous()) {
            std::memcpy(hiddenBacking.dataPointer(), hidden->dataPointer(), hidden->count() * sizeof(platform::dsp::Half));
        } else {
            MultiArray backing = hiddenBacking;  // a handle to the same storage
            for (std::size_t i = 0; i < hidden->count(); ++i) backing.setValue(i, hidden->value(i));
        }
    }
    std::vector<float> result(static_cast<std::size_t>(dModel));
    platform::dsp::convertHalfToFloat(hiddenBacking.data<platform::dsp::Half>(), result.data(), result.size());
    return result;
}

MagpieSynthesizer::ChunkFrames MagpieSynthesizer::generateFrames(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker,
                                                                 const MagpieSynthesisOptions& options) {
    const auto constants = store_->constants();
    const auto weights = store_->localTransformer();
    const auto textEncoder = store_->textEncoder();
    const auto decoderStep = store_->decoderStep();
    const MagpieModelConfig& config = constants->config;
    const int speakerIndex = rawValue(speaker);
    if (speakerIndex < 0 || static_cast<std::size_t>(speakerIndex) >= constants->speakerEmbeddings.size()) {
        throw MagpieError::invalidSpeakerIndex(speakerIndex);
    }
    ChunkFrames frames;

    auto start = dependencies_.now();
    const auto [encoderOutput, encoderMask] = runTextEncoder(tokenized, textLength, *textEncoder);
    frames.textEncoderSeconds = secondsSince(start);
    logger_.info("text_encoder done in " + fixed(frames.textEncoderSeconds * 1000.0, 0) + "ms");

    const bool guided = options.cfgScale != 1.0f;
    std::optional<MagpiePrefill::Unconditional> unconditional;
    if (guided) unconditional = MagpiePrefill::makeUnconditional(encoderOutput.shape(), textLength);

    MagpieKvCache cache(config.numDecoderLayers, config.maxCacheLength, config.numHeads, config.headDim);
    std::optional<MagpieKvCache> uncondCache;
    if (guided) uncondCache.emplace(config.numDecoderLayers, config.maxCacheLength, config.numHeads, config.headDim);

    const MagpiePrefill prefill(decoderStep);
    const std::vector<float>& speakerEmbedding = constants->speakerEmbeddings[static_cast<std::size_t>(speakerIndex)];
    const std::vector<float> silentSpeaker(speakerEmbedding.size(), 0.0f);
    const bool fast = store_->hasDecoderPrefill();
    start = dependencies_.now();
    const auto prefillModel = fast ? store_->decoderPrefill() : nullptr;
    const auto prefillInto = [&](std::span<const float> speakerContext, const MultiArray& output, const MultiArray& mask,
                                 MagpieKvCache& into) {
        const MagpiePrefill::Inputs inputs{.speakerEmbedding = speakerContext,
                                           .speakerContextLength = config.speakerContextLength,
                                           .dModel = config.dModel,
                                           .encoderOutput = output,
                                           .encoderMask = mask};
        if (prefillModel) {
            prefill.prefillFast(*prefillModel, inputs, into);
        } else {
            prefill.prefill(inputs, into);
        }
    };
    prefillInto(speakerEmbedding, encoderOutput, encoderMask, cache);
    if (uncondCache) prefillInto(silentSpeaker, unconditional->encoderOutput, unconditional->encoderMask, *uncondCache);
    frames.prefillSeconds = secondsSince(start);
    logger_.info("Prefill done in " + fixed(frames.prefillSeconds, 2) + "s (" + (fast ? "fast batched" : "slow loop") + ")");

    const auto numCodebooks = static_cast<std::size_t>(config.numCodebooks);
    const auto width = static_cast<std::size_t>(config.dModel);
    std::vector<std::int32_t> codes(numCodebooks, config.audioBosId);
    MagpieSamplerRng rng(options.seed);
    const MagpieLocalSampler sampler(MagpieLocalTransformer(*weights), constants->audioEmbeddings);
    const MultiArray audioEmbed({1, 1, width}, MultiArrayDataType::float32);
    const MultiArray hiddenBacking({1, 1, width}, MultiArrayDataType::float16);
    std::optional<MultiArray> uncondBacking;
    if (guided) uncondBacking.emplace(MultiArray::Shape{1, 1, width}, MultiArrayDataType::float16);
    const bool uncondPass = guided && unconditional && uncondCache && uncondBacking;

    std::vector<std::vector<std::int32_t>> kept;
    const auto loopStart = dependencies_.now();
    std::chrono::nanoseconds decoderTotal{0};
    std::chrono::nanoseconds samplerTotal{0};
    const int maxSteps = std::max(options.maxSteps, 0);
    for (int step = 0; step < maxSteps; ++step) {
        // Each step writes one cache row after the speaker context; past the last row it would
        // write outside the cache.
        if (config.speakerContextLength + step >= config.maxCacheLength) {
            logger_.warning("Decoder cache full (" + std::to_string(config.maxCacheLength) + " rows) at step " + std::to_string(step) +
                            "; stopping");
            break;
        }
        fillAudioEmbed(audioEmbed, codes, constants->audioEmbeddings, config.dModel);

        auto t = dependencies_.now();
        const std::vector<float> hidden = runDecoderStep(
            audioEmbed, {.encoderOutput = encoderOutput, .encoderMask = encoderMask, .cache = cache, .hiddenBacking = hiddenBacking},
            config.dModel, *decoderStep);
        std::optional<std::vector<float>> uncondHidden;
        if (uncondPass) {
            uncondHidden = runDecoderStep(audioEmbed,
                                          {.encoderOutput = unconditional->encoderOutput,
                                           .encoderMask = unconditional->encoderMask,
                                           .cache = *uncondCache,
                                           .hiddenBacking = *uncondBacking},
                                          config.dModel, *decoderStep);
        }
        decoderTotal += dependencies_.now() - t;

        const bool forbidEos = step < options.minFrames;
        t = dependencies_.now();
        std::optional<std::span<const float>> uncond;
        if (uncondHidden) uncond = *uncondHidden;
        std::vector<std::int32_t> next = sampler.sample(hidden, uncond, forbidEos, options, rng);
        samplerTotal += dependencies_.now() - t;

        const bool eos = std::find(next.begin(), next.end(), config.audioEosId) != next.end();
        if (eos && step >= options.minFrames) {
            logger_.info("EOS at step " + std::to_string(step));
            frames.finishedOnEos = true;
            break;
        }
        codes = next;
        kept.push_back(std::move(next));
    }
    if (kept.empty()) throw MagpieError::inferenceFailed("synthesize", "no audio frames generated");

    frames.arLoopSeconds = secondsSince(loopStart);
    frames.numFrames = static_cast<int>(kept.size());
    const double decoderMs = static_cast<double>(decoderTotal.count()) / 1e6;
    const double samplerMs = static_cast<double>(samplerTotal.count()) / 1e6;
    if (frames.arLoopSeconds > 0) {
        const double n = frames.numFrames;
        logger_.info("AR loop: " + std::to_string(frames.numFrames) + " frames in " + fixed(frames.arLoopSeconds, 2) + "s (" +
                     fixed(n / frames.arLoopSeconds, 1) + " fps) decoder=" + fixed(decoderMs, 0) + "ms (" + fixed(decoderMs / n, 1) +
                     "ms/step) sampler=" + fixed(samplerMs, 0) + "ms (" + fixed(samplerMs / n, 1) + "ms/step)");
    }
    frames.codebookRows.assign(numCodebooks, std::vector<std::int32_t>(kept.size()));
    for (std::size_t t = 0; t < kept.size(); ++t) {
        for (std::size_t c = 0; c < numCodebooks; ++c) frames.codebookRows[c][t] = kept[t][c];
    }
    frames.decoderStepSeconds = static_cast<double>(decoderTotal.count()) / 1e9;
    frames.samplerSeconds = static_cast<double>(samplerTotal.count()) / 1e9;
    return frames;
}

}  // namespace korvane
