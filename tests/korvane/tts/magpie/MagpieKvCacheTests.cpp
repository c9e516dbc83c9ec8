#include <gtest/gtest.h>

#include <map>

#include "MagpieTinyModels.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpiePrefill.h"
#include "platform/ml/FunctionModel.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieKvCache;
using korvane::MagpiePrefill;
using testsupport::elements;
using testsupport::thrownError;
namespace ml = platform::ml;
using Arrays = std::map<std::string, ml::MultiArray>;

ml::MultiArray floats(const ml::MultiArray::Shape& shape, const std::vector<double>& values) {
    return testsupport::makeArray(shape, values);
}

std::vector<double> embeddingRow(int t) {
    std::vector<double> row(8);
    for (int i = 0; i < 8; ++i) row[i] = 10 * t + i + 1;
    return row;
}

// Key row `t` of `layer` as the tiny decoder writes it, laid into a whole cache's values.
std::vector<double> expectedCache(int rows, int layer, double sign) {
    std::vector<double> values(16 * 8, 0.0);
    for (int t = 0; t < rows; ++t) {
        const auto row = embeddingRow(t);
        for (int i = 0; i < 8; ++i) values[t * 8 + i] = sign * (row[i] + layer);
    }
    return values;
}

MagpieKvCache tinyCache() {
    return MagpieKvCache(2, 16, 2, 4);
}

class TinyDecoder : public ::testing::Test {
protected:
    // One decoder step of row t in the caller's order: inputs, then backed or plain prediction.
    void step(MagpieKvCache& cache, int t) {
        Arrays inputs = {{"audio_embed", floats({1, 1, 8}, embeddingRow(t))}, {"encoder_output", encoderOutput}, {"encoder_mask", mask}};
        cache.addInputs(inputs);
        const ml::DictionaryFeatureProvider provider(std::map<std::string, ml::FeatureValue>(inputs.begin(), inputs.end()));
        if (cache.useOutputBackings()) {
            ml::PredictionOptions options;
            cache.addOutputBackings(options.outputBackings);
            options.outputBackings.emplace("input", hidden);
            stepModel->predict(provider, options);
            cache.swapBackings();
        } else {
            cache.absorbOutputs(stepModel->predict(provider));
        }
    }

    void expectRows(const MagpieKvCache& cache, int rows) {
        EXPECT_EQ(cache.position(), rows);
        for (int layer = 0; layer < 2; ++layer) {
            EXPECT_EQ(elements(cache.cachesK()[layer]), expectedCache(rows, layer, 1)) << layer;
            EXPECT_EQ(elements(cache.cachesV()[layer]), expectedCache(rows, layer, -1)) << layer;
            EXPECT_EQ(elements(cache.positions()[layer]), std::vector<double>{double(rows)}) << layer;
        }
    }

    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory folder{"magpie-kv"};
    std::shared_ptr<ml::Model> stepModel = magpietests::decoderStep(folder.path());
    ml::MultiArray encoderOutput = ml::MultiArray({1, 4, 8}, ml::MultiArrayDataType::float32);
    ml::MultiArray mask = floats({1, 4}, {1, 1, 0, 0});
    ml::MultiArray hidden = ml::MultiArray({1, 1, 8}, ml::MultiArrayDataType::float32);
};

TEST(MagpieKvCache, StartsEmptyAndRefusesSizesWithoutNames) {
    const MagpieKvCache cache = tinyCache();
    EXPECT_EQ(cache.position(), 0);
    EXPECT_TRUE(cache.useOutputBackings());
    ASSERT_EQ(cache.cachesK().size(), 2u);
    EXPECT_EQ(cache.cachesK()[1].shape(), (ml::MultiArray::Shape{1, 16, 2, 4}));
    EXPECT_EQ(cache.cachesV()[0].dataType(), ml::MultiArrayDataType::float16);
    EXPECT_EQ(elements(cache.cachesV()[1]), std::vector<double>(128, 0.0));
    EXPECT_EQ(MagpieKvCache(0, 16, 2, 4).position(), 0);

    EXPECT_EQ(thrownError<MagpieError>([] { MagpieKvCache(13, 16, 2, 4); }).detail(), "num_decoder_layers is 13, above the limit 12");
    EXPECT_EQ(thrownError<MagpieError>([] { MagpieKvCache(2, 16, -2, 4); }).detail(), "num_heads is -2, below the limit 0");
    EXPECT_EQ(MagpieKvCache(12, 1, 1, 1).cachesK().size(), 12u);
}

TEST_F(TinyDecoder, BackedStepsSwapAndPlainStepsAdoptTheOutputs) {
    MagpieKvCache backed = tinyCache();
    const ml::MultiArray firstK = backed.cachesK()[0];
    step(backed, 0);
    EXPECT_FALSE(backed.cachesK()[0].isSameObject(firstK));
    step(backed, 1);
    // Two swaps bring the first arrays back, now holding the second step's output.
    EXPECT_TRUE(backed.cachesK()[0].isSameObject(firstK));
    step(backed, 2);
    expectRows(backed, 3);
    EXPECT_EQ(elements(hidden), std::vector<double>({42, 44, 46, 48, 50, 52, 54, 56}));

    MagpieKvCache plain = tinyCache();
    plain.setUseOutputBackings(false);
    for (int t = 0; t < 3; ++t) step(plain, t);
    expectRows(plain, 3);
}

TEST(MagpieKvCache, AbsorbFailsAtTheFirstMissingOutputAfterEarlierLayers) {
    MagpieKvCache cache(12, 1, 1, 1);
    std::map<std::string, ml::FeatureValue> outputs;
    for (std::size_t i = 0; i < 12; ++i) {
        outputs.emplace(std::string(MagpieKvCache::cacheKOutputKeys[i]), floats({1, 1, 1, 1}, {double(i)}));
        outputs.emplace(std::string(MagpieKvCache::cacheVOutputKeys[i]), floats({1, 1, 1, 1}, {-double(i)}));
        outputs.emplace(std::string(MagpieKvCache::positionOutputKeys[i]), floats({1}, {7}));
    }
    const auto failure = [&](const std::string& drop, const ml::FeatureValue* replacement = nullptr) {
        auto copy = outputs;
        copy.erase(drop);
        if (replacement) copy.emplace(drop, *replacement);
        return thrownError<MagpieError>([&] { cache.absorbOutputs(ml::DictionaryFeatureProvider(copy)); });
    };
    const auto error = failure("new_v_21");
    EXPECT_EQ(error, MagpieError::inferenceFailed("decoder_step", "missing V cache output key new_v_21"));
    for (int layer = 0; layer < 10; ++layer) EXPECT_EQ(cache.cachesV()[layer][0], -layer) << layer;
    EXPECT_EQ(cache.cachesK()[10][0], 0.0);
    EXPECT_EQ(cache.position(), 7);

    EXPECT_EQ(failure("new_k").description(), "Magpie decoder_step inference failed: missing K cache output key new_k");
    const auto notAnArray = ml::FeatureValue::fromInt64(3);
    EXPECT_EQ(failure("var_2039", &notAnArray).underlying(), "missing position output key var_2039");
    cache.absorbOutputs(ml::DictionaryFeatureProvider(outputs));
    EXPECT_EQ(cache.cachesK()[11][0], 11.0);
}

TEST(MagpieKvCache, SeedingChecksTypeThenShapeAndCopiesThroughStrides) {
    MagpieKvCache cache(2, 3, 1, 2);
    const auto seed = [&](std::map<std::string, ml::FeatureValue> outputs) {
        return thrownError<MagpieError>([&] { cache.seedFromPrefillOutputs(ml::DictionaryFeatureProvider(std::move(outputs)), 110); });
    };
    const ml::MultiArray wrongTypeAndShape({2, 1, 3, 1, 3}, ml::MultiArrayDataType::float32);
    EXPECT_EQ(seed({{"var_208", wrongTypeAndShape}}),
              MagpieError::inferenceFailed("decoder_prefill", "prefill output var_208 dtype is 65568, expected fp16"));
    const ml::MultiArray wrongShape({2, 3, 1, 2}, ml::MultiArrayDataType::float16);
    EXPECT_EQ(seed({{"var_208", wrongShape}}).underlying(), "prefill output var_208 has unexpected shape [2, 3, 1, 2]");

    // Layer 0's output is padded: each of its 6 rows of 2 halves sits in a row of 3.
    std::vector<double> values(12);
    for (int i = 0; i < 12; ++i) values[i] = i + 1;
    ml::MultiArray padded({2, 1, 3, 1, 2}, ml::MultiArrayDataType::float16, {9, 9, 3, 3, 1});
    for (std::size_t i = 0; i < 12; ++i) padded.setValue(i, values[i]);
    const auto dense = testsupport::makeArray({2, 1, 3, 1, 2}, values, ml::MultiArrayDataType::float16);
    EXPECT_EQ(seed({{"var_208", padded}}).underlying(), "missing prefill output key var_374");
    EXPECT_EQ(cache.positions()[0][0], 110.0);
    EXPECT_EQ(cache.positions()[1][0], 0.0);

    cache.seedFromPrefillOutputs(ml::DictionaryFeatureProvider({{"var_208", padded}, {"var_374", dense}}), 110);
    for (int layer = 0; layer < 2; ++layer) {
        EXPECT_EQ(elements(cache.cachesK()[layer]), std::vector<double>(values.begin(), values.begin() + 6)) << layer;
        EXPECT_EQ(elements(cache.cachesV()[layer]), std::vector<double>(values.begin() + 6, values.end())) << layer;
        EXPECT_EQ(elements(cache.positions()[layer]), std::vector<double>{110});
    }
    EXPECT_EQ(cache.position(), 110);
}

TEST_F(TinyDecoder, BothPrefillsGiveTheSameCache) {
    std::vector<float> speaker;
    for (int t = 0; t < 3; ++t) {
        for (double v : embeddingRow(t)) speaker.push_back(static_cast<float>(v));
    }
    const MagpiePrefill prefill(stepModel);
    MagpieKvCache stepped = tinyCache();
    const MagpiePrefill::Inputs inputs{
        .speakerEmbedding = speaker, .speakerContextLength = 3, .dModel = 8, .encoderOutput = encoderOutput, .encoderMask = mask};
    prefill.prefill(inputs, stepped);
    expectRows(stepped, 3);
    EXPECT_TRUE(log.hasMessage("Prefill complete: position = 3"));

    MagpieKvCache batched = tinyCache();
    prefill.prefillFast(*magpietests::decoderPrefill(folder.path(), 3), inputs, batched);
    expectRows(batched, 3);
}

TEST(MagpiePrefill, NoRowsMakeNoPrediction) {
    testsupport::CapturingLog log;
    auto refusing = std::make_shared<ml::FunctionModel>(ml::ModelDescription{},
                                                        [](const ml::FeatureProvider&, ml::ModelState*) -> ml::DictionaryFeatureProvider {
                                                            throw std::logic_error("no prediction expected");
                                                        });
    MagpieKvCache cache = tinyCache();
    const ml::MultiArray none({1, 4, 8}, ml::MultiArrayDataType::float32);
    MagpiePrefill(refusing).prefill({.speakerContextLength = 0, .dModel = 8, .encoderOutput = none, .encoderMask = none}, cache);
    EXPECT_TRUE(log.hasMessage("Prefill complete: position = 0"));
}

TEST(MagpiePrefill, UnconditionalInputsAreZeroButTheFirstMaskElement) {
    const auto unconditional = MagpiePrefill::makeUnconditional({1, 5, 3}, 256);
    EXPECT_EQ(unconditional.encoderOutput.shape(), (ml::MultiArray::Shape{1, 5, 3}));
    EXPECT_EQ(elements(unconditional.encoderOutput), std::vector<double>(15, 0.0));
    EXPECT_EQ(unconditional.encoderMask.shape(), (ml::MultiArray::Shape{1, 256}));
    std::vector<double> mask(256, 0.0);
    mask[0] = 1.0;
    EXPECT_EQ(elements(unconditional.encoderMask), mask);
}

}  // namespace
