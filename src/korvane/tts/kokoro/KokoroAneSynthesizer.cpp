#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/KokoroAneVoicePack.h"
#include "platform/ml/Model.h"

namespace korvane::KokoroAneSynthesizer {

namespace {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using Inputs = std::map<std::string, FeatureValue>;

struct Stages {
    const ModelLookup& models;
    const Clock& clock;

    DictionaryFeatureProvider predict(KokoroAneStage stage, Inputs inputs, double& timing) const {
        const auto model = models(stage);
        if (!model) throw KokoroAneError::modelNotLoaded(std::string(bundleName(stage)));
        const DictionaryFeatureProvider provider(std::move(inputs));
        const auto start = clock();
        try {
            auto outputs = model->predict(provider);
            timing = std::chrono::duration<double, std::milli>(clock() - start).count();
            return outputs;
        } catch (...) {
            throw KokoroAneError::predictionFailed(std::string(rawValue(stage)), std::current_exception());
        }
    }
};

MultiArray outputArray(const DictionaryFeatureProvider& outputs, const std::string& key, KokoroAneStage stage) {
    if (auto value = outputs.featureValue(key)) {
        if (auto array = value->multiArrayValue()) return *array;
    }
    throw KokoroAneError::unexpectedOutputShape(std::string(rawValue(stage)), "MLMultiArray for '" + key + "'", "nil");
}

MultiArray rebuild16(const DictionaryFeatureProvider& outputs, const std::string& key, KokoroAneStage stage) {
    const MultiArray array = outputArray(outputs, key, stage);
    return float16Array(array.shape(), array);
}

struct Durations {
    std::vector<std::int32_t> frames;
    std::int64_t total = 0;
};

// Each predicted duration rounded half away from zero, at least one frame. Values beyond the
// 32-bit range are clamped to it first and the sum is kept in 64 bits, so no model output can
// overflow; a NaN has no frame count at all.
Durations integerDurations(const MultiArray& predicted) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    Durations durations;
    const auto values = readFloats(predicted);
    durations.frames.reserve(values.size());
    for (float value : values) {
        if (std::isnan(value)) {
            throw KokoroAneError::unexpectedOutputShape(std::string(rawValue(KokoroAneStage::postAlbert)), "finite durations", "nan");
        }
        const auto rounded = static_cast<std::int32_t>(std::round(std::clamp<double>(value, lowest, highest)));
        const std::int32_t frames = std::max<std::int32_t>(rounded, 1);
        durations.frames.push_back(frames);
        durations.total += frames;
    }
    return durations;
}

}  // namespace

KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed, const KokoroAneModelStore& store, const Clock& clock) {
    const ModelLookup models = [&store](KokoroAneStage stage) { return store.model(stage); };
    return synthesize(inputIds, styleS, styleTimbre, speed, models, clock);
}

KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed, const ModelLookup& models, const Clock& clock) {
    constexpr std::size_t styleLength = KokoroAneVoicePack::styleLength;
    if (styleS.size() != styleLength || styleTimbre.size() != styleLength) {
        throw std::invalid_argument("Kokoro styles must hold " + std::to_string(styleLength) + " values each, not " +
                                    std::to_string(styleS.size()) + " and " + std::to_string(styleTimbre.size()));
    }
    const Clock steady = [] { return std::chrono::steady_clock::now(); };
    const Stages stages{models, clock ? clock : steady};
    using S = KokoroAneStage;

    const std::size_t tokenCount = inputIds.size();
    const MultiArray ids = int32Array({1, tokenCount}, inputIds);
    const MultiArray mask = int32Array({1, tokenCount}, std::vector<std::int32_t>(tokenCount, 1));
    const MultiArray styleS16 = float16Array({1, styleLength}, styleS);
    const MultiArray styleTimbre32 = float32Array({1, styleLength}, styleTimbre);
    const MultiArray styleTimbre16 = float16Array({1, styleLength}, styleTimbre);
    const MultiArray speed16 = float16Array({1}, std::span<const float>(&speed, 1));

    KokoroAneSynthesisResult result;
    auto& timings = result.timings;

    const auto albert = stages.predict(S::albert, {{"input_ids", ids}, {"attention_mask", mask}}, timings.albert);
    const MultiArray bertDur = rebuild16(albert, "bert_dur", S::albert);

    const auto postAlbert = stages.predict(
        S::postAlbert, {{"bert_dur", bertDur}, {"input_ids", ids}, {"style_s", styleS16}, {"speed", speed16}, {"attention_mask", mask}},
        timings.postAlbert);
    const Durations durations = integerDurations(outputArray(postAlbert, "duration", S::postAlbert));
    if (durations.total > KokoroAneConstants::maxAcousticFrames) {
        throw KokoroAneError::acousticFramesExceedCap(durations.total, KokoroAneConstants::maxAcousticFrames);
    }
    const MultiArray d = rebuild16(postAlbert, "d", S::postAlbert);
    const MultiArray tEn = rebuild16(postAlbert, "t_en", S::postAlbert);

    const MultiArray predDur = int32Array({1, durations.frames.size()}, durations.frames);
    const auto alignment = stages.predict(S::alignment, {{"pred_dur", predDur}, {"d", d}, {"t_en", tEn}}, timings.alignment);
    const MultiArray en = rebuild16(alignment, "en", S::alignment);
    const MultiArray asr = rebuild16(alignment, "asr", S::alignment);

    const auto prosody = stages.predict(S::prosody, {{"en", en}, {"style_s", styleS16}}, timings.prosody);
    const MultiArray f0 = outputArray(prosody, "F0", S::prosody);
    const MultiArray n = outputArray(prosody, "N", S::prosody);

    const auto noise =
        stages.predict(S::noise, {{"F0_curve", float32Array(f0.shape(), f0)}, {"style_timbre", styleTimbre32}}, timings.noise);
    const MultiArray source0 = rebuild16(noise, "x_source_0", S::noise);
    const MultiArray source1 = rebuild16(noise, "x_source_1", S::noise);

    const auto vocoder = stages.predict(S::vocoder,
                                        {{"asr", asr},
                                         {"F0_curve", float16Array(f0.shape(), f0)},
                                         {"N_pred", float16Array(n.shape(), n)},
                                         {"x_source_0", source0},
                                         {"x_source_1", source1},
                                         {"style_timbre", styleTimbre16}},
                                        timings.vocoder);
    const MultiArray xPreOutput = outputArray(vocoder, "x_pre", S::vocoder);
    const MultiArray xPre = float32Array(xPreOutput.shape(), xPreOutput);

    const auto tail = stages.predict(S::tail, {{"x_pre", xPre}}, timings.tail);
    result.samples = readFloats(outputArray(tail, "audio", S::tail));
    result.encoderTokens = static_cast<std::int64_t>(tokenCount);
    result.acousticFrames = durations.total;
    return result;
}

}  // namespace korvane::KokoroAneSynthesizer
