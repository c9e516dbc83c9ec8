#include "korvane/tts/styletts2/pipeline/StyleTTS2Synthesizer.h"

#include <algorithm>
#include <map>
#include <string>

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2GlueOps.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2MultiArray.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2NoiseSource.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace {

using platform::ml::MultiArray;
using Inputs = std::map<std::string, platform::ml::FeatureValue>;
namespace Constants = StyleTTS2Constants;

constexpr std::int64_t melBands = Constants::melNMels;
constexpr std::int64_t decoderChannels = 512;
constexpr std::int64_t auxiliaryNoiseBlocks = 4;

std::string text(std::int64_t value) {
    return std::to_string(value);
}

std::string shapeText(const std::vector<std::int64_t>& shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) out += (i ? ", " : "") + text(shape[i]);
    return out + "]";
}

std::int64_t count(const std::vector<float>& values) {
    return static_cast<std::int64_t>(values.size());
}

// The channel count of a [C × n] output; a size that n does not divide breaks the models' contract.
std::int64_t channelsOf(const std::vector<float>& values, std::int64_t n, const char* stage) {
    if (values.empty() || count(values) % n != 0)
        throw StyleTTS2Error::invalidTensorShape(stage, "[C × " + text(n) + "] values", text(count(values)) + " values");
    return count(values) / n;
}

void requireCount(const std::vector<float>& values, std::int64_t expected, const char* stage) {
    if (count(values) != expected)
        throw StyleTTS2Error::invalidTensorShape(stage, text(expected) + " values", text(count(values)) + " values");
}

// The declared output names in ascending order; several outputs are taken by position in it.
std::vector<std::string> orderedOutputs(const platform::ml::Model& model) {
    std::vector<std::string> names;
    for (const auto& output : model.description().outputs) names.push_back(output.name);
    std::sort(names.begin(), names.end());
    return names;
}

platform::ml::DictionaryFeatureProvider predict(const platform::ml::Model& model, Inputs inputs, const char* stage) {
    const platform::ml::DictionaryFeatureProvider provider(std::move(inputs));
    try {
        return model.predict(provider);
    } catch (const std::exception& error) {
        throw StyleTTS2Error::inferenceFailed(stage, platform::describe(error));
    }
}

std::vector<float> singleOutput(const platform::ml::Model& model, Inputs inputs, const char* stage) {
    const auto result = predict(model, std::move(inputs), stage);
    const auto names = orderedOutputs(model);
    const auto value = names.empty() ? std::nullopt : result.featureValue(names.front());
    const auto array = value ? value->multiArrayValue() : std::nullopt;
    if (!array) throw StyleTTS2Error::inferenceFailed(stage, "no output value");
    return readFloats(*array);
}

std::vector<MultiArray> outputs(const platform::ml::Model& model, Inputs inputs, const char* stage, std::size_t expected) {
    const auto names = orderedOutputs(model);
    if (names.size() != expected)
        throw StyleTTS2Error::inferenceFailed(stage,
                                              "expected " + std::to_string(expected) + " outputs, got " + std::to_string(names.size()));
    const auto result = predict(model, std::move(inputs), stage);
    std::vector<MultiArray> arrays;
    for (const auto& name : names) {
        const auto value = result.featureValue(name);
        const auto array = value ? value->multiArrayValue() : std::nullopt;
        if (!array) throw StyleTTS2Error::inferenceFailed(stage, "missing output value(s)");
        arrays.push_back(*array);
    }
    return arrays;
}

std::vector<float> zeros(std::int64_t n) {
    return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
}

}  // namespace

StyleTTS2Synthesizer::StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store, Dependencies dependencies)
    : store_(std::move(store)), dependencies_(std::move(dependencies)) {
    // No store can ever give a model.
    if (!store_) throw StyleTTS2Error::notInitialized();
}

std::shared_ptr<platform::ml::Model> StyleTTS2Synthesizer::model(std::string_view stage, std::int64_t tokenCount,
                                                                 const std::stop_token& stop) const {
    const std::function<std::shared_ptr<platform::ml::Model>()> storeModel = [&] {
        if (stage == "text_encoder") return store_->textEncoder();
        if (stage == "bert") return store_->bertModel(tokenCount, stop);
        if (stage == "ref_encoder") return store_->refEncoder();
        if (stage == "fused_diffusion_sampler") return store_->samplerModel(tokenCount, stop);
        if (stage == "duration_predictor") return store_->durationPredictor();
        if (stage == "fused_f0n_har_source") return store_->fusedF0nHarSource();
        if (stage == "decoder_pre") return store_->decoderPre();
        return store_->decoderUpsample();
    };
    auto found = dependencies_.stageModel ? dependencies_.stageModel(stage, storeModel) : storeModel();
    if (!found) throw StyleTTS2Error::notInitialized();
    return found;
}

std::vector<float> StyleTTS2Synthesizer::synthesize(std::span<const std::int32_t> tokenIds, const StyleTTS2MelReference& reference,
                                                    float alpha, float beta, std::uint64_t noiseSeed, std::stop_token stop) const {
    const std::span<const float> referenceMel = reference.referenceMel;
    using StyleTTS2MultiArray::makeFloat32;
    using StyleTTS2MultiArray::makeInt32;
    const auto n = static_cast<std::int64_t>(tokenIds.size());
    const std::int64_t p = n <= Constants::defaultBertTokens ? Constants::defaultBertTokens : store_->resolveBucket(n);
    // Every channel count below is a size divided by N.
    if (n == 0) throw StyleTTS2Error::invalidTensorShape("tokens", "[1, N] with N >= 1", "[1, 0]");
    const std::int64_t frames = reference.referenceMelFrames;
    if (frames < 1 || static_cast<std::int64_t>(referenceMel.size()) / melBands != frames ||
        static_cast<std::int64_t>(referenceMel.size()) % melBands != 0) {
        throw StyleTTS2Error::invalidTensorShape("ref_encoder", "[1, 1, 80, F] with F >= 1 and 80 × F values",
                                                 "F = " + text(frames) + ", " + std::to_string(referenceMel.size()) + " values");
    }

    // 1. Text encoder, on the ids as they are.
    const auto textFeatures = singleOutput(*model("text_encoder", n, stop),
                                           {{"tokens", makeInt32(tokenIds, {1, n})},
                                            {"input_lengths", makeInt32(std::vector<std::int32_t>{static_cast<std::int32_t>(n)}, {1})},
                                            {"text_mask", makeFloat32(zeros(n), {1, n})}},
                                           "text_encoder");
    const std::int64_t textChannels = channelsOf(textFeatures, n, "text_encoder");

    // 2. BERT, on the ids padded to P.
    std::vector<std::int32_t> padded(tokenIds.begin(), tokenIds.end());
    padded.resize(static_cast<std::size_t>(p), 0);
    std::vector<std::int32_t> attention(static_cast<std::size_t>(p), 0);
    std::fill_n(attention.begin(), n, 1);
    const auto bert = outputs(*model("bert", n, stop),
                              {{"tokens", makeInt32(padded, {1, p})}, {"attention_mask", makeInt32(attention, {1, p})}}, "bert", 2);
    const auto rawShape = StyleTTS2MultiArray::shape(bert[1]);
    if (rawShape.size() != 3 || rawShape[2] != p)
        throw StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, " + text(p) + "]", shapeText(rawShape));
    const auto rawDEn = readFloats(bert[1]);
    const std::int64_t dEnChannels = count(rawDEn) / p;
    if (dEnChannels == 0) throw StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, " + text(p) + "]", shapeText(rawShape));
    std::vector<float> dEn(static_cast<std::size_t>(dEnChannels * n));
    for (std::int64_t c = 0; c < dEnChannels; ++c) {
        std::copy_n(rawDEn.begin() + c * p, n, dEn.begin() + c * n);
    }
    const auto bertDur = readFloats(bert[0]);
    const std::int64_t bertDurChannels = channelsOf(bertDur, p, "bert");

    // 3. Reference encoder.
    const auto refS =
        singleOutput(*model("ref_encoder", n, stop), {{"mel", makeFloat32(referenceMel, {1, 1, melBands, frames})}}, "ref_encoder");
    requireCount(refS, Constants::styleDim, "ref_encoder");

    // 4. Diffusion sampler, on seeded noise.
    StyleTTS2NoiseSource noise(noiseSeed);
    const auto noiseInit = noise.nextGaussianArray(Constants::styleDim);
    const auto noisesAux = noise.nextGaussianArray(auxiliaryNoiseBlocks * Constants::styleDim);
    const auto predicted = singleOutput(*model("fused_diffusion_sampler", n, stop),
                                        {{"noise_init", makeFloat32(noiseInit, {1, 1, Constants::styleDim})},
                                         {"noises_aux", makeFloat32(noisesAux, {auxiliaryNoiseBlocks, 1, 1, Constants::styleDim})},
                                         {"embedding", makeFloat32(bertDur, {1, p, bertDurChannels})},
                                         {"features", makeFloat32(refS, {1, count(refS)})}},
                                        "fused_diffusion_sampler");
    requireCount(predicted, Constants::styleDim, "fused_diffusion_sampler");
    const auto style = StyleTTS2GlueOps::blendStyle(predicted, refS, alpha, beta);

    // 5. Durations, and the alignment of tokens to frames.
    const auto duration = outputs(*model("duration_predictor", n, stop),
                                  {{"d_en", makeFloat32(dEn, {1, dEnChannels, n})},
                                   {"s", makeFloat32(style.s128, {1, Constants::refSplit})},
                                   {"text_mask", makeFloat32(zeros(n), {1, n})}},
                                  "duration_predictor", 2);
    const auto d = readFloats(duration[0]);
    const std::int64_t durationChannels = channelsOf(d, n, "duration_predictor");
    const auto durations = StyleTTS2GlueOps::roundDurations(duration[1]);
    if (static_cast<std::int64_t>(durations.size()) != n)
        throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, " + text(n) + ", C]",
                                                 shapeText(StyleTTS2MultiArray::shape(duration[1])));
    const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix(durations);
    const std::int64_t t = alignment.totalFrames;
    logger_.info("StyleTTS2 alignment: " + text(n) + " tokens \u2192 " + text(t) + " frames");

    auto en = StyleTTS2GlueOps::matmulAligned(StyleTTS2GlueOps::transposeLast2D(d, n, durationChannels), durationChannels, n,
                                              alignment.matrix, t);
    auto asr = StyleTTS2GlueOps::matmulAligned(textFeatures, textChannels, n, alignment.matrix, t);
    if (Constants::applyHifiganAsrShift) {
        en = StyleTTS2GlueOps::hifiganShift(en, durationChannels, t);
        asr = StyleTTS2GlueOps::hifiganShift(asr, textChannels, t);
    }

    // 6. F0, N and the harmonic source.
    const auto source =
        outputs(*model("fused_f0n_har_source", n, stop),
                {{"en", makeFloat32(en, {1, durationChannels, t})}, {"s", makeFloat32(style.s128, {1, Constants::refSplit})}},
                "fused_f0n_har_source", 3);
    const auto f0 = readFloats(source[0]);
    const auto nPred = readFloats(source[1]);
    const auto har = readFloats(source[2]);

    // 7 and 8. The decoder's two halves.
    const auto xPre = singleOutput(*model("decoder_pre", n, stop),
                                   {{"asr", makeFloat32(asr, {1, textChannels, t})},
                                    {"f0_pred", makeFloat32(f0, {1, count(f0)})},
                                    {"n_pred", makeFloat32(nPred, {1, count(nPred)})},
                                    {"ref", makeFloat32(style.ref128, {1, Constants::refSplit})}},
                                   "decoder_pre");
    requireCount(xPre, decoderChannels * 2 * t, "decoder_pre");
    auto audio = singleOutput(*model("decoder_upsample", n, stop),
                              {{"x_pre", makeFloat32(xPre, {1, decoderChannels, 2 * t})},
                               {"ref", makeFloat32(style.ref128, {1, Constants::refSplit})},
                               {"har_source", makeFloat32(har, {1, 1, count(har)})}},
                              "decoder_upsample");

    const auto kept = std::max<std::int64_t>(count(audio) - Constants::tailTrimSamples, 0);
    audio.resize(static_cast<std::size_t>(kept));
    return audio;
}

}  // namespace korvane
