#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "StyleTTS2HubFixture.h"
#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2GlueOps.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2MultiArray.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2NoiseSource.h"
#include "platform/ml/Model.h"

namespace styletts2tests {

namespace {

namespace Arrays = korvane::StyleTTS2MultiArray;
namespace Glue = korvane::StyleTTS2GlueOps;
using platform::ml::MultiArray;

// Every output of one prediction, by name, as floats.
std::map<std::string, std::vector<float>> run(const platform::ml::Model& model, const std::map<std::string, MultiArray>& inputs) {
    std::map<std::string, std::vector<float>> outputs;
    const auto prediction = model.predict(testsupport::features(inputs));
    for (const auto& [name, value] : prediction.dictionary()) outputs[name] = korvane::readFloats(*value.multiArrayValue());
    return outputs;
}

}  // namespace

// The tiny stages, loaded by the store from the hub and chained with the glue, give the outputs
// their programs document.
class StyleTTS2StageProgramsTest : public StyleTTS2HubTest {};

TEST_F(StyleTTS2StageProgramsTest, ChainIntoTheDocumentedAudio) {
    korvane::StyleTTS2ModelStore store(cache.path(), platform::ml::ComputeUnits::all);
    store.loadIfNeeded();
    const std::vector<std::int32_t> ids = {3, 1, 2};
    const std::int64_t n = 3, p = 57;

    auto text = run(*store.textEncoder(), {{"tokens", Arrays::makeInt32(ids, {1, n})},
                                           {"input_lengths", Arrays::makeInt32(std::vector<std::int32_t>{3}, {1})},
                                           {"text_mask", Arrays::makeFloat32(std::vector<float>(3, 0.0f), {1, n})}})["text_features"];
    EXPECT_EQ(text, (std::vector<float>{3, 1, 2, 3.5f, 1.5f, 2.5f}));

    std::vector<std::int32_t> padded(57, 0), mask(57, 0);
    std::copy(ids.begin(), ids.end(), padded.begin());
    std::fill_n(mask.begin(), 3, 1);
    auto bert =
        run(*store.bertModel(n), {{"tokens", Arrays::makeInt32(padded, {1, p})}, {"attention_mask", Arrays::makeInt32(mask, {1, p})}});
    ASSERT_EQ(bert["d_en"].size(), 2u * 57);
    std::vector<float> dEn;
    for (std::size_t c = 0; c < 2; ++c) dEn.insert(dEn.end(), bert["d_en"].begin() + c * 57, bert["d_en"].begin() + c * 57 + 3);
    EXPECT_EQ(dEn, (std::vector<float>{3, 1, 2, 1, 1, 1}));

    auto refS = run(*store.refEncoder(), {{"mel", Arrays::makeFloat32(std::vector<float>(160, 0.25f), {1, 1, 80, 2})}})["ref_s"];
    EXPECT_EQ(refS[0], 0.25f);
    EXPECT_EQ(refS[128], 0.75f);

    korvane::StyleTTS2NoiseSource noise(9);
    const auto noiseInit = noise.nextGaussianArray(256);
    const auto noisesAux = noise.nextGaussianArray(1024);
    auto predicted = run(*store.samplerModel(n), {{"noise_init", Arrays::makeFloat32(noiseInit, {1, 1, 256})},
                                                  {"noises_aux", Arrays::makeFloat32(noisesAux, {4, 1, 1, 256})},
                                                  {"embedding", Arrays::makeFloat32(bert["bert_dur"], {1, p, 2})},
                                                  {"features", Arrays::makeFloat32(refS, {1, 256})}})["style_pred"];
    const float auxSum = ((noisesAux[7] + noisesAux[263]) + noisesAux[519]) + noisesAux[775];
    EXPECT_NEAR(predicted[7], refS[7] + noiseInit[7] + auxSum + 9.0f / 114, 1e-5f);

    const auto style = Glue::blendStyle(predicted, refS, 0.3f, 0.7f);
    auto duration = run(*store.durationPredictor(), {{"d_en", Arrays::makeFloat32(dEn, {1, 2, n})},
                                                     {"s", Arrays::makeFloat32(style.s128, {1, 128})},
                                                     {"text_mask", Arrays::makeFloat32(std::vector<float>(3, 0.0f), {1, n})}});
    const float s0 = style.s128[0];
    EXPECT_EQ(duration["d"], (std::vector<float>{3 + s0, 1 + s0, 1 + s0, 1 + s0, 2 + s0, 1 + s0}));
    const auto durations = Glue::roundDurations(Arrays::makeFloat32(duration["logits"], {1, n, 8}));
    EXPECT_EQ(durations, (std::vector<std::int64_t>{3, 1, 2}));

    const auto alignment = Glue::buildAlignmentMatrix(durations);
    const auto en = Glue::hifiganShift(
        Glue::matmulAligned(Glue::transposeLast2D(duration["d"], n, 2), 2, n, alignment.matrix, alignment.totalFrames), 2, 6);
    const auto asr = Glue::hifiganShift(Glue::matmulAligned(text, 2, n, alignment.matrix, 6), 2, 6);
    auto f0n =
        run(*store.fusedF0nHarSource(), {{"en", Arrays::makeFloat32(en, {1, 2, 6})}, {"s", Arrays::makeFloat32(style.s128, {1, 128})}});
    EXPECT_EQ(f0n["f0_curve"], (std::vector<float>{3 + s0 + s0, 3 + s0 + s0, 3 + s0 + s0, 3 + s0 + s0, 1 + s0 + s0, 2 + s0 + s0}));

    auto xPre = run(*store.decoderPre(), {{"asr", Arrays::makeFloat32(asr, {1, 2, 6})},
                                          {"f0_pred", Arrays::makeFloat32(f0n["f0_curve"], {1, 6})},
                                          {"n_pred", Arrays::makeFloat32(f0n["n_curve"], {1, 6})},
                                          {"ref", Arrays::makeFloat32(style.ref128, {1, 128})}})["x_pre"];
    ASSERT_EQ(xPre.size(), 512u * 12);
    const float r0 = style.ref128[0];
    EXPECT_EQ(std::vector<float>(xPre.begin(), xPre.begin() + 6), (std::vector<float>{3 + r0, 3 + r0, 3 + r0, 3 + r0, 1 + r0, 2 + r0}));
    EXPECT_EQ(std::vector<float>(xPre.end() - 12, xPre.end()), std::vector<float>(xPre.begin(), xPre.begin() + 12));

    auto audio = run(*store.decoderUpsample(), {{"x_pre", Arrays::makeFloat32(xPre, {1, 512, 12})},
                                                {"ref", Arrays::makeFloat32(style.ref128, {1, 128})},
                                                {"har_source", Arrays::makeFloat32(f0n["source_har"], {1, 1, 6})}})["audio"];
    ASSERT_EQ(audio.size(), 48u);
    const float harMean = std::accumulate(f0n["source_har"].begin(), f0n["source_har"].end(), 0.0f) / 6;
    for (std::size_t i = 0; i < 48; ++i) EXPECT_NEAR(audio[i], xPre[i / 4] + r0 + harMean, 1e-5f) << i;
}

}  // namespace styletts2tests
