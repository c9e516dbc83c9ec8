#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2NoiseSource.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Synthesizer.h"
#include "platform/ml/FunctionModel.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/styletts2/StyleTTS2StagePrograms.h"

namespace {

using korvane::StyleTTS2Error;
using korvane::StyleTTS2Synthesizer;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using ModelPointer = std::shared_ptr<platform::ml::Model>;
using Floats = std::vector<float>;
using Ids = std::vector<std::int32_t>;
using Outputs = std::map<std::string, FeatureValue>;

struct Recorded {
    MultiArray::Shape shape;
    std::vector<double> values;
};
using Call = std::map<std::string, Recorded>;

Call record(const platform::ml::FeatureProvider& input) {
    Call call;
    for (const auto& name : input.featureNames()) {
        const auto array = input.multiArray(name);
        call[name] = {array.shape(), testsupport::elements(array)};
    }
    return call;
}

MultiArray array(const MultiArray::Shape& shape, const std::vector<double>& values) {
    return testsupport::makeArray(shape, values);
}

MultiArray filled(const MultiArray::Shape& shape, double value) {
    return array(shape, std::vector<double>(MultiArray::elementCount(shape), value));
}

// A model of these (optional) outputs that answers with `answer` and takes any input.
ModelPointer stub(const std::vector<std::string>& outputs, std::function<Outputs(const Call&)> answer,
                  platform::ml::FeatureType type = platform::ml::FeatureType::multiArray) {
    platform::ml::ModelDescription description;
    for (const auto& name : outputs) description.outputs.push_back({name, type, true, std::nullopt});
    return std::make_shared<platform::ml::FunctionModel>(
        std::move(description), [answer = std::move(answer)](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            return platform::ml::DictionaryFeatureProvider(answer(record(input)));
        });
}

std::vector<double> slice(const std::vector<double>& values, std::size_t from, std::size_t count) {
    return {values.begin() + static_cast<std::ptrdiff_t>(from), values.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

std::vector<double> widened(const Floats& values) {
    return {values.begin(), values.end()};
}

// The tiny stage programs (defaults and every bucket) in a folder shared by the whole program.
const testsupport::TemporaryDirectory& modelRoot() {
    static const auto root = [] {
        auto folder = std::make_unique<testsupport::TemporaryDirectory>();
        testsupport::styletts2::writeDefaultBundles(*folder / "styletts2");
        for (std::int64_t t : {64, 128, 256}) testsupport::styletts2::writeBucketBundles(*folder / "styletts2", t);
        return folder;
    }();
    return *root;
}

// A store over the tiny stage programs; every stage's model wrapped so its inputs are recorded,
// unless a stub replaces it. The tiny duration predictor gives token id i min(max(i, 1), 8) frames.
class StyleTTS2SynthesizerTest : public ::testing::Test {
protected:
    StyleTTS2SynthesizerTest()
        : store(std::make_shared<korvane::StyleTTS2ModelStore>(modelRoot().path(), platform::ml::ComputeUnits::cpuOnly)) {
        store->loadIfNeeded();
        StyleTTS2Synthesizer::Dependencies dependencies;
        dependencies.stageModel = [this](std::string_view stage, const std::function<ModelPointer()>& storeModel) -> ModelPointer {
            const std::string name(stage);
            if (stubs.count(name)) return stubs.at(name);
            const ModelPointer inner = storeModel();
            auto& log = calls[name];
            return std::make_shared<platform::ml::FunctionModel>(
                inner->description(), [inner, &log](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
                    log.push_back(record(input));
                    return inner->predict(input);
                });
        };
        synthesizer = std::make_unique<StyleTTS2Synthesizer>(store, dependencies);
    }

    Floats run(const Ids& ids, float alpha = 0.3f, float beta = 0.7f, std::uint64_t seed = 1, const Floats& mel = Floats(160, 0.5f)) {
        return synthesizer->synthesize(ids, {.referenceMel = mel, .referenceMelFrames = static_cast<std::int64_t>(mel.size() / 80)}, alpha,
                                       beta, seed);
    }
    StyleTTS2Error failure(const Ids& ids, const Floats& mel = Floats(160, 0.5f), std::int64_t frames = 2) {
        return testsupport::thrownError<StyleTTS2Error>(
            [&] { synthesizer->synthesize(ids, {.referenceMel = mel, .referenceMelFrames = frames}, 0.3f, 0.7f, 1); });
    }
    const Recorded& input(const std::string& stage, const std::string& name) const { return calls.at(stage).back().at(name); }

    testsupport::CapturingLog log;
    std::shared_ptr<korvane::StyleTTS2ModelStore> store;
    std::map<std::string, ModelPointer> stubs;
    std::map<std::string, std::vector<Call>> calls;
    std::unique_ptr<StyleTTS2Synthesizer> synthesizer;
};

TEST_F(StyleTTS2SynthesizerTest, WholeChainOnTheTinyStages) {
    // Durations 5, 3 and 4: 12 frames; the upsampling decoder gives 4 samples for each of 24.
    const Ids ids{5, 3, 4};
    const float alpha = 0.25f, beta = 0.5f;
    const auto audio = run(ids, alpha, beta, 9);
    EXPECT_TRUE(log.hasMessage("StyleTTS2 alignment: 3 tokens \u2192 12 frames"));

    korvane::StyleTTS2NoiseSource noise(9);
    const auto init = noise.nextGaussianArray(256), aux = noise.nextGaussianArray(1024);
    const float level = (12.0f + 3.0f) / (2.0f * 57.0f);  // mean of BERT's (id, mask) rows over 57
    const auto refS = [](int i) { return 0.5f + static_cast<float>(i) / 256.0f; };
    const auto predicted = [&](int i) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += aux[static_cast<std::size_t>(k * 256 + i)];
        return refS(i) + init[static_cast<std::size_t>(i)] + sum + level;
    };
    const float r0 = alpha * predicted(0) + (1 - alpha) * refS(0);
    const float s0 = beta * predicted(128) + (1 - beta) * refS(128);

    // Per frame, delayed by one: the token's id (asr channel 0) and F0 + N = id + s0 + 1 + s0 +
    // s0 (the duration predictor adds s0 to both channels, the F0 stage once more).
    const std::vector<float> frameIds{5, 5, 5, 5, 5, 3, 3, 3, 4, 4, 4, 4};
    std::vector<float> row;
    for (std::size_t t = 0; t < 12; ++t) row.push_back(frameIds[t == 0 ? 0 : t - 1]);
    float harSum = 0;
    for (std::size_t t = 0; t < 12; ++t) {
        const float curve = frameIds[t == 0 ? 0 : t - 1] + 3 * s0 + 1;
        row.push_back(curve);
        harSum += curve;
    }
    std::vector<float> expected;
    for (float value : row) expected.insert(expected.end(), 4, value + r0 + r0 + harSum / 12);
    expected.resize(expected.size() - 50);
    ASSERT_EQ(audio.size(), expected.size());
    for (std::size_t i = 0; i < audio.size(); ++i) EXPECT_NEAR(audio[i], expected[i], 1e-3) << i;
}

TEST_F(StyleTTS2SynthesizerTest, PaddingAndBuckets) {
    const struct {
        std::size_t tokens;
        std::size_t padded;
    } cases[] = {{1, 57}, {57, 57}, {58, 64}, {64, 64}, {65, 128}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        calls.clear();
        Ids ids(c.tokens);
        std::iota(ids.begin(), ids.end(), 1);
        run(ids);
        const auto& tokens = input("bert", "tokens");
        EXPECT_EQ(tokens.shape, (MultiArray::Shape{1, c.padded}));
        std::vector<double> expectedTokens(ids.begin(), ids.end()), mask(c.tokens, 1.0);
        expectedTokens.resize(c.padded, 0.0);
        mask.resize(c.padded, 0.0);
        EXPECT_EQ(tokens.values, expectedTokens);
        EXPECT_EQ(input("bert", "attention_mask").values, mask);
        EXPECT_EQ(input("fused_diffusion_sampler", "embedding").shape, (MultiArray::Shape{1, c.padded, 2}));
        // The other stages see the real tokens only.
        EXPECT_EQ(input("text_encoder", "tokens").shape, (MultiArray::Shape{1, c.tokens}));
        EXPECT_EQ(input("text_encoder", "input_lengths").values, std::vector<double>{static_cast<double>(c.tokens)});
        EXPECT_EQ(input("duration_predictor", "d_en").shape, (MultiArray::Shape{1, 2, c.tokens}));
        EXPECT_EQ(input("duration_predictor", "d_en").values[c.tokens - 1], static_cast<double>(c.tokens));
    }
    EXPECT_TRUE(log.hasMessage("Loaded bert_fp16_t64.mlmodelc"));
    EXPECT_TRUE(log.hasMessage("Loaded fused_diffusion_sampler_fp16_t256.mlmodelc"));

    calls.clear();
    const auto error = failure(Ids(257, 1));
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::noBucketAvailable);
    EXPECT_EQ(error.tokenCount(), 257);
    EXPECT_TRUE(calls.empty());
}

TEST_F(StyleTTS2SynthesizerTest, AlignmentReachesTheDecoders) {
    // Twelve tokens of 80 frames in all.
    run({8, 8, 8, 8, 8, 8, 8, 8, 8, 5, 1, 2});
    EXPECT_TRUE(log.hasMessage("StyleTTS2 alignment: 12 tokens \u2192 80 frames"));
    EXPECT_EQ(input("fused_f0n_har_source", "en").shape, (MultiArray::Shape{1, 2, 80}));
    EXPECT_EQ(input("decoder_pre", "asr").shape, (MultiArray::Shape{1, 2, 80}));
    EXPECT_EQ(input("decoder_upsample", "x_pre").shape, (MultiArray::Shape{1, 512, 160}));
    EXPECT_EQ(input("decoder_upsample", "har_source").shape, (MultiArray::Shape{1, 1, 80}));
    // The one-frame delay: the first frame twice, then the tokens' ids frame by frame.
    const auto asr = slice(input("decoder_pre", "asr").values, 0, 11);
    EXPECT_EQ(asr, (std::vector<double>{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}));
    EXPECT_EQ(slice(input("decoder_pre", "asr").values, 72, 8), (std::vector<double>{8, 5, 5, 5, 5, 5, 1, 2}));
}

TEST_F(StyleTTS2SynthesizerTest, AlphaAndBetaChooseWhereEachHalfComesFrom) {
    const Ids ids{3, 4};
    const auto halves = [&](float alpha, float beta) {
        calls.clear();
        run(ids, alpha, beta);
        return std::pair{input("decoder_pre", "ref").values, input("duration_predictor", "s").values};
    };
    run(ids);
    const auto refS = input("fused_diffusion_sampler", "features").values;
    // The tiny sampler's answer, worked out from its inputs.
    std::vector<double> predicted(256);
    {
        const auto& noiseInit = input("fused_diffusion_sampler", "noise_init").values;
        const auto& aux = input("fused_diffusion_sampler", "noises_aux").values;
        const auto& embedding = input("fused_diffusion_sampler", "embedding").values;
        const double level = std::accumulate(embedding.begin(), embedding.end(), 0.0) / static_cast<double>(embedding.size());
        for (std::size_t i = 0; i < 256; ++i)
            predicted[i] = static_cast<float>(refS[i] + noiseInit[i] + aux[i] + aux[256 + i] + aux[512 + i] + aux[768 + i] + level);
    }
    const auto expectNear = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    };
    const auto [refAll, sAll] = halves(1, 1);
    expectNear(refAll, slice(predicted, 0, 128));
    expectNear(sAll, slice(predicted, 128, 128));
    const auto [refNone, sNone] = halves(0, 0);
    EXPECT_EQ(refNone, slice(refS, 0, 128));
    EXPECT_EQ(sNone, slice(refS, 128, 128));
    // Alpha alone moves the decoders' style, beta alone the duration and F0 stages'.
    const auto [refAlpha, sAlpha] = halves(1, 0);
    expectNear(refAlpha, slice(predicted, 0, 128));
    EXPECT_EQ(sAlpha, slice(refS, 128, 128));
    EXPECT_EQ(input("fused_f0n_har_source", "s").values, sAlpha);
    const auto [refBeta, sBeta] = halves(0, 1);
    EXPECT_EQ(refBeta, slice(refS, 0, 128));
    EXPECT_EQ(input("decoder_upsample", "ref").values, refBeta);
    expectNear(sBeta, slice(predicted, 128, 128));
}

TEST_F(StyleTTS2SynthesizerTest, NoiseFollowsTheSeed) {
    const auto noise = [&](std::uint64_t seed) {
        calls.clear();
        run({2, 3}, 0.3f, 0.7f, seed);
        return std::pair{input("fused_diffusion_sampler", "noise_init"), input("fused_diffusion_sampler", "noises_aux")};
    };
    const auto [init, aux] = noise(42);
    EXPECT_EQ(init.shape, (MultiArray::Shape{1, 1, 256}));
    EXPECT_EQ(aux.shape, (MultiArray::Shape{4, 1, 1, 256}));
    korvane::StyleTTS2NoiseSource source(42);
    EXPECT_EQ(init.values, widened(source.nextGaussianArray(256)));
    EXPECT_EQ(aux.values, widened(source.nextGaussianArray(1024)));
    EXPECT_EQ(noise(42).first.values, init.values);
    EXPECT_NE(noise(43).first.values, init.values);
    EXPECT_EQ(noise(0).second.values, noise(0xDEADBEEFCAFEBABEull).second.values);
}

TEST_F(StyleTTS2SynthesizerTest, TailTrim) {
    const struct {
        std::size_t decoderSamples;
        std::size_t kept;
    } cases[] = {{0, 0}, {50, 0}, {51, 1}, {120, 70}};
    for (const auto& c : cases) {
        std::vector<double> samples(c.decoderSamples);
        std::iota(samples.begin(), samples.end(), 0.0);
        stubs["decoder_upsample"] = stub({"audio"}, [&](const Call&) { return Outputs{{"audio", array({1, samples.size()}, samples)}}; });
        const auto audio = run({1, 2});
        EXPECT_EQ(widened(audio), slice(samples, 0, c.kept));
    }
}

TEST_F(StyleTTS2SynthesizerTest, BertDurationEncoderShape) {
    stubs["bert"] = stub({"bert_dur", "d_en"}, [](const Call&) {
        return Outputs{{"bert_dur", filled({1, 64, 2}, 0)}, {"d_en", filled({1, 512, 57}, 0)}};
    });
    const auto error = failure(Ids(58, 1));
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::invalidTensorShape);
    EXPECT_EQ(error.description(), "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 64], got [1, 512, 57]");

    stubs["bert"] = stub({"bert_dur", "d_en"}, [](const Call&) {
        return Outputs{{"bert_dur", filled({1, 57, 2}, 0)}, {"d_en", filled({2, 57}, 0)}};
    });
    EXPECT_EQ(failure({1, 2}).got(), "[2, 57]");
}

TEST_F(StyleTTS2SynthesizerTest, OutputCountsAndMissingValues) {
    const auto oneOutput = [](const std::string& name, const MultiArray::Shape& shape) {
        return stub({name}, [=](const Call&) { return Outputs{{name, filled(shape, 0)}}; });
    };
    const auto nothing = [](const std::vector<std::string>& names) { return stub(names, [](const Call&) { return Outputs{}; }); };
    const auto throwing = stub({"x"}, [](const Call&) -> Outputs { throw std::runtime_error("kernel exploded"); });
    const auto notArray = stub(
        {"x"},
        [](const Call&) {
            return Outputs{{"x", FeatureValue::fromDouble(1)}};
        },
        platform::ml::FeatureType::double_);
    const struct {
        std::string stage;
        ModelPointer model;
        std::string description;
    } cases[] = {
        {"bert", oneOutput("bert_dur", {1, 57, 2}), "StyleTTS2 bert inference failed: expected 2 outputs, got 1"},
        {"duration_predictor", nothing({"a", "b", "c"}), "StyleTTS2 duration_predictor inference failed: expected 2 outputs, got 3"},
        {"fused_f0n_har_source", nothing({"a", "b"}), "StyleTTS2 fused_f0n_har_source inference failed: expected 3 outputs, got 2"},
        {"fused_f0n_har_source", nothing({"a", "b", "c"}), "StyleTTS2 fused_f0n_har_source inference failed: missing output value(s)"},
        {"bert", nothing({"a", "b"}), "StyleTTS2 bert inference failed: missing output value(s)"},
        {"text_encoder", nothing({}), "StyleTTS2 text_encoder inference failed: no output value"},
        {"ref_encoder", nothing({"ref_s"}), "StyleTTS2 ref_encoder inference failed: no output value"},
        {"decoder_upsample", notArray, "StyleTTS2 decoder_upsample inference failed: no output value"},
        {"decoder_pre", throwing, "StyleTTS2 decoder_pre inference failed: kernel exploded"},
    };
    for (const auto& c : cases) {
        stubs = {{c.stage, c.model}};
        EXPECT_EQ(failure({1, 2}).description(), c.description);
    }
}

TEST_F(StyleTTS2SynthesizerTest, SizesOutsideTheContract) {
    EXPECT_EQ(failure({}).description(), "StyleTTS2 tokens tensor shape mismatch: expected [1, N] with N >= 1, got [1, 0]");
    for (const auto& [values, frames] : std::vector<std::pair<std::size_t, std::int64_t>>{{159, 2}, {160, 3}, {0, 0}, {80, -1}}) {
        const auto error = failure({1}, Floats(values, 0.0f), frames);
        EXPECT_EQ(error.detail(), "ref_encoder");
        EXPECT_EQ(error.got(), "F = " + std::to_string(frames) + ", " + std::to_string(values) + " values");
    }
    EXPECT_TRUE(calls.empty());

    const auto sized = [](const std::string& name, const MultiArray::Shape& shape) {
        return stub({name}, [=](const Call&) { return Outputs{{name, filled(shape, 0)}}; });
    };
    const struct {
        std::string stage;
        ModelPointer model;
        std::string description;
    } cases[] = {
        {"text_encoder", sized("t", {1, 5}), "StyleTTS2 text_encoder tensor shape mismatch: expected [C × 2] values, got 5 values"},
        {"ref_encoder", sized("r", {1, 255}), "StyleTTS2 ref_encoder tensor shape mismatch: expected 256 values, got 255 values"},
        {"fused_diffusion_sampler", sized("p", {1, 512}),
         "StyleTTS2 fused_diffusion_sampler tensor shape mismatch: expected 256 values, got 512 values"},
        // Durations 1 and 2: 3 frames, so 512 × 6 values.
        {"decoder_pre", sized("x", {1, 512, 5}), "StyleTTS2 decoder_pre tensor shape mismatch: expected 3072 values, got 2560 values"},
    };
    for (const auto& c : cases) {
        stubs = {{c.stage, c.model}};
        EXPECT_EQ(failure({1, 2}).description(), c.description);
    }
    stubs = {{"duration_predictor", stub({"d", "logits"}, [](const Call&) {
                  return Outputs{{"d", filled({1, 2, 2}, 0)}, {"logits", filled({1, 3, 8}, 0)}};
              })}};
    EXPECT_EQ(failure({1, 2}).description(), "StyleTTS2 duration_logits tensor shape mismatch: expected [1, 2, C], got [1, 3, 8]");
    stubs = {{"duration_predictor", stub({"d", "logits"}, [](const Call&) {
                  return Outputs{{"d", filled({1, 2, 2}, 0)}, {"logits", filled({2, 8}, 0)}};
              })}};
    EXPECT_EQ(failure({1, 2}).description(), "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [2, 8]");
}

TEST_F(StyleTTS2SynthesizerTest, UnloadedStoreIsNotInitialized) {
    // A stage given no model and a synthesizer given no store once ran into a null pointer.
    stubs["decoder_pre"] = nullptr;
    EXPECT_EQ(failure({1, 2}).kind(), StyleTTS2Error::Kind::notInitialized);
    EXPECT_EQ(testsupport::thrownError<StyleTTS2Error>([] { StyleTTS2Synthesizer(nullptr); }).kind(), StyleTTS2Error::Kind::notInitialized);
    store->unload();
    EXPECT_EQ(failure({1, 2}).kind(), StyleTTS2Error::Kind::notInitialized);
}

}  // namespace
