#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Supertonic3Fixture.h"
#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3LatentSampler.h"
#include "korvane/tts/supertonic3/Supertonic3MultiArray.h"
#include "korvane/tts/supertonic3/Supertonic3Synthesizer.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

using korvane::Supertonic3Error;
using korvane::Supertonic3ModelStore;
using korvane::Supertonic3Synthesizer;
using korvane::Supertonic3UnicodeProcessor;
namespace sampler = korvane::Supertonic3LatentSampler;
namespace arrays = korvane::Supertonic3MultiArray;
namespace ml = platform::ml;
using supertonic3tests::cycling;

namespace {

TEST(Supertonic3LatentSamplerTest, DrawsBoxMullerNoiseOverTheLongestDuration) {
    // 1 s at speed 1.05: 42000 samples, ⌈42000 / 3072⌉ = 14 frames of 144 channels.
    const auto latent = sampler::sampleNoisyLatent({1.0f / 1.05f}, 44100, 512, 6, 24, cycling({0.25f, 0.125f}));
    EXPECT_EQ(latent.dims, (sampler::Dims{1, 144, 14}));
    EXPECT_EQ(latent.latentMask, std::vector<float>(14, 1.0f));
    ASSERT_EQ(latent.noisyLatent.size(), 144u * 14u);
    for (float value : latent.noisyLatent) EXPECT_NEAR(value, std::sqrt(-2 * std::log(0.25)) * std::cos(M_PI / 4), 1e-5);

    // u1 comes first and is kept at least 1e-4; u2 sets the angle.
    struct Case {
        std::vector<float> draws;
        double expected;
    };
    for (const auto& c : std::vector<Case>{{{0.25f, 0.0f}, std::sqrt(-2 * std::log(0.25))},
                                           {{0.0f, 0.0f}, std::sqrt(-2 * std::log(1e-4))},
                                           {{0.00005f, 0.5f}, -std::sqrt(-2 * std::log(1e-4))},
                                           {{0.0f, 0.25f}, 0.0}}) {
        const auto one = sampler::sampleNoisyLatent({0.001f}, 1000, 1, 1, 1, cycling(c.draws));
        ASSERT_EQ(one.noisyLatent.size(), 1u);
        EXPECT_NEAR(one.noisyLatent[0], c.expected, 1e-4) << c.draws[0] << " " << c.draws[1];
    }
}

TEST(Supertonic3LatentSamplerTest, MasksShorterItemsAndSilencesTheirTails) {
    // Frames of 20 samples at 1000 Hz, 2 channels: 0.2 s is 10 frames, 0.1 s is 5.
    const auto latent = sampler::sampleNoisyLatent({0.1f, 0.2f}, 1000, 10, 2, 1, cycling({0.5f, 0.0f}));
    EXPECT_EQ(latent.dims, (sampler::Dims{2, 2, 10}));
    std::vector<float> mask(20, 1.0f);
    std::fill(mask.begin() + 5, mask.begin() + 10, 0.0f);
    EXPECT_EQ(latent.latentMask, mask);
    for (std::size_t channel = 0; channel < 4; ++channel) {
        for (std::size_t t = 0; t < 10; ++t) {
            const bool silent = channel < 2 && t >= 5;
            EXPECT_EQ(latent.noisyLatent[channel * 10 + t] == 0.0f, silent) << channel << " " << t;
        }
    }
    const auto none = sampler::sampleNoisyLatent({}, 44100, 512, 6, 24, cycling({0.5f}));
    EXPECT_EQ(none.dims, (sampler::Dims{0, 144, 0}));
    EXPECT_TRUE(none.noisyLatent.empty());
    EXPECT_THROW(sampler::mask({-1}, 3), std::invalid_argument);
}

TEST(Supertonic3LatentSamplerTest, RefusesSizesThatCannotMakeFramesAndDurationsThatAreNoLength) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<float> durations;
        std::int64_t sampleRate, baseChunkSize, chunkCompress, latentDim;
    } cases[] = {
        {"no base chunk (once a division by zero)", {1}, 44100, 0, 6, 24},
        {"no compression (once a division by zero)", {1}, 44100, 512, 0, 24},
        {"negative latent size", {1}, 44100, 512, 6, -24},
        {"no sample rate", {1}, 0, 512, 6, 24},
        {"chunk size past 64 bits", {1}, 44100, std::int64_t{1} << 40, std::int64_t{1} << 40, 24},
        {"a NaN duration", {1, nan}, 44100, 512, 6, 24},
        {"an infinite duration", {infinity}, 44100, 512, 6, 24},
        {"a duration past 2^62 samples", {1e15f}, 44100, 512, 6, 24},
    };
    for (const auto& c : cases)
        EXPECT_THROW(sampler::sampleNoisyLatent(c.durations, c.sampleRate, c.baseChunkSize, c.chunkCompress, c.latentDim, cycling({0.5f})),
                     std::invalid_argument)
            << c.what;
}

TEST(Supertonic3MultiArrayTest, ConvertsBothWaysAndChecksCounts) {
    const auto ints = arrays::makeInt32({1, -2, 3, 4, 5, 6}, {2, 3});
    EXPECT_EQ(ints.dataType(), ml::MultiArrayDataType::int32);
    EXPECT_EQ(korvane::readFloats(ints), (std::vector<float>{1, -2, 3, 4, 5, 6}));
    EXPECT_EQ(korvane::readFloats(arrays::makeFloat32({2.5f}, {})), std::vector<float>{2.5f});
    EXPECT_EQ(korvane::readFloats(testsupport::makeArray({2}, {0.5, -1.25}, ml::MultiArrayDataType::float16)),
              (std::vector<float>{0.5f, -1.25f}));
    EXPECT_EQ(korvane::readFloats(testsupport::makeArray({2}, {0.5, 3}, ml::MultiArrayDataType::float64)), (std::vector<float>{0.5f, 3}));

    const auto error = testsupport::thrownError<Supertonic3Error>([] { arrays::makeFloat32({1, 2, 3}, {1, 2}); });
    EXPECT_EQ(error.description(), "Supertonic3 makeFloat32 tensor shape mismatch: expected 2 (shape [1, 2]), got 3");
    EXPECT_EQ(testsupport::thrownError<Supertonic3Error>([] { arrays::makeInt32({}, {4}); }).detail(), "makeInt32");
}

// A store over the scripted stages, loaded from a repository folder of the test's own.
class Supertonic3SynthesizerTest : public ::testing::Test {
protected:
    void SetUp() override { load(); }

    void load(const std::string* ttsJson = nullptr) {
        supertonic3tests::writeRepository(folder.path(), "[]", ttsJson);
        store = std::make_shared<Supertonic3ModelStore>(std::nullopt, ml::ComputeUnits::cpuOnly, stages.dependencies(folder.path()));
        store->loadIfNeeded();
    }

    Supertonic3Synthesizer synthesizer(std::vector<std::int64_t> indexer = supertonic3tests::identityIndexer()) const {
        return Supertonic3Synthesizer(store, Supertonic3UnicodeProcessor(std::move(indexer)), cycling({0.25f, 0.0f}));
    }

    korvane::Supertonic3SynthesisResult infer(std::int64_t steps = 2, float speed = 1.05f) const {
        return synthesizer().infer("Hi there", "en", supertonic3tests::realShapedStyle(), steps, speed);
    }

    Supertonic3Error failure(std::int64_t steps = 2, float speed = 1.0f) const {
        return testsupport::thrownError<Supertonic3Error>([&] { infer(steps, speed); });
    }

    testsupport::TemporaryDirectory folder;
    supertonic3tests::FakeStages stages;
    std::shared_ptr<Supertonic3ModelStore> store;
};

TEST_F(Supertonic3SynthesizerTest, SizesTheLatentFromTheSpeedAdjustedDurationAndTrims) {
    const auto result = infer();
    EXPECT_FLOAT_EQ(result.duration, 1.0f / 1.05f);
    const auto calls = stages.recorded();
    EXPECT_EQ(calls.latents.front(), (ml::MultiArray::Shape{1, 144, 14}));
    EXPECT_EQ(calls.latentMask, std::vector<double>(14, 1.0));
    EXPECT_EQ(calls.styleTtlShape, (std::vector<double>{1, 50, 256}));
    // The vocoder gives 14 × 3072 samples; 42000 are kept.
    ASSERT_EQ(result.samples.size(), 42000u);
    EXPECT_EQ(result.samples.back(), 42000.0f);

    const struct {
        float predicted, speed, expected;
    } speeds[] = {{1.0f, 0.0f, 20.0f},
                  {2.0f, 0.01f, 40.0f},
                  {1.0f, -3.0f, 20.0f},
                  {0.001f, 1.0f, 0.05f},
                  {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.05f}};
    for (const auto& c : speeds) {
        stages.durations = {c.predicted};
        EXPECT_FLOAT_EQ(infer(0, c.speed).duration, c.expected) << c.predicted << " at " << c.speed;
    }
}

TEST_F(Supertonic3SynthesizerTest, StepsTheVectorEstimatorWithItsIndex) {
    const auto eight = infer(8);
    auto calls = stages.recorded();
    ASSERT_EQ(calls.steps.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(calls.steps[i], std::make_pair(static_cast<double>(i), 8.0));
    // Each scripted step adds 1 to the latent.
    ASSERT_EQ(calls.vocoderLatent.size(), calls.firstNoisy.size());
    for (std::size_t i = 0; i < calls.firstNoisy.size(); ++i) EXPECT_NEAR(calls.vocoderLatent[i], calls.firstNoisy[i] + 8, 1e-5);

    stages.calls = {};
    infer(0);
    calls = stages.recorded();
    EXPECT_TRUE(calls.steps.empty());
    for (double value : calls.vocoderLatent) EXPECT_NEAR(value, std::sqrt(-2 * std::log(0.25)), 1e-5);
    EXPECT_THROW(infer(-1), std::invalid_argument);
}

TEST_F(Supertonic3SynthesizerTest, TrimsOnlyWhatTheDurationCovers) {
    stages.wavLength = [](std::size_t) { return 1000; };
    EXPECT_EQ(infer().samples.size(), 1000u);  // fewer than 42000: all of them

    // 0.05 s at 10 Hz is half a sample: the whole output is returned.
    const std::string slow = R"({"ae": {"sample_rate": 10, "base_chunk_size": 1}, "ttl": {"chunk_compress_factor": 1, "latent_dim": 2}})";
    load(&slow);
    stages.durations = {0.001f};
    stages.wavLength = [](std::size_t) { return 7; };
    const auto result = infer(1, 1.0f);
    EXPECT_EQ(result.samples.size(), 7u);
    EXPECT_FLOAT_EQ(result.duration, 0.05f);
}

TEST_F(Supertonic3SynthesizerTest, SeveralDurationsShareTheLongestLatent) {
    stages.durations = {0.5f, 1.0f};
    const auto result = infer(1);
    EXPECT_FLOAT_EQ(result.duration, 0.5f / 1.05f);
    const auto calls = stages.recorded();
    EXPECT_EQ(calls.latents.front(), (ml::MultiArray::Shape{2, 144, 14}));
    // 0.476 s is 21000 samples: 7 frames of the first item.
    EXPECT_EQ(std::count(calls.latentMask.begin(), calls.latentMask.begin() + 14, 1.0), 7);
    EXPECT_EQ(calls.firstNoisy[7], 0.0);
    EXPECT_NE(calls.firstNoisy[6], 0.0);
}

TEST_F(Supertonic3SynthesizerTest, HalfPrecisionOutputIsConvertedAndAWrongCountRefused) {
    stages.denoisedType = ml::MultiArrayDataType::float16;
    infer(1);
    auto calls = stages.recorded();
    for (std::size_t i = 0; i < calls.firstNoisy.size(); ++i) EXPECT_NEAR(calls.vocoderLatent[i], calls.firstNoisy[i] + 1, 2e-3);

    stages.denoisedType = ml::MultiArrayDataType::float32;
    stages.denoisedExtraFrames = 1;
    EXPECT_EQ(failure(2, 1.05f).description(),
              "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 144, 14], got count=" + std::to_string(144 * 15));
}

TEST_F(Supertonic3SynthesizerTest, MissingOutputsAndRunawayDurationsFailTheChunk) {
    for (const auto& [output, stage] : std::vector<std::pair<std::string, std::string>>{{"duration", "duration_predictor"},
                                                                                        {"text_emb", "text_encoder"},
                                                                                        {"denoised_latent", "vector_estimator"},
                                                                                        {"wav", "vocoder"}}) {
        stages.omitted = {output};
        EXPECT_EQ(failure().description(), "Supertonic3 " + stage + " inference failed: missing '" + output + "' output");
    }
    stages.omitted.clear();

    for (const auto& [predicted, text] :
         std::vector<std::pair<float, std::string>>{{601.0f, "601.0"}, {std::numeric_limits<float>::infinity(), "inf"}}) {
        stages.calls = {};
        stages.durations = {0.5f, predicted};
        EXPECT_EQ(failure().description(), "Supertonic3 duration_predictor inference failed: duration out of range: " + text);
        EXPECT_TRUE(stages.recorded().steps.empty());
    }
    stages.durations = {600.0f};
    stages.wavLength = [](std::size_t) { return 1; };
    EXPECT_EQ(infer(0, 1.0f).duration, 600.0f);
}

TEST_F(Supertonic3SynthesizerTest, RefusesBadInputsUnknownTagsAndUnloadedModels) {
    auto style = supertonic3tests::realShapedStyle();
    style.ttlValues.resize(10);
    const auto shape = testsupport::thrownError<Supertonic3Error>([&] { synthesizer().infer("a", "en", style, 1, 1); });
    EXPECT_EQ(shape.kind(), Supertonic3Error::Kind::invalidTensorShape);
    EXPECT_EQ(shape.detail(), "tensor");
    EXPECT_EQ(shape.underlying(), "[1, 50, 256]");
    EXPECT_TRUE(shape.got().starts_with("len=10 (Supertonic3 makeFloat32 tensor shape mismatch")) << shape.got();

    const auto language =
        testsupport::thrownError<Supertonic3Error>([&] { synthesizer().infer("a", "zh", supertonic3tests::realShapedStyle(), 1, 1); });
    EXPECT_EQ(language.kind(), Supertonic3Error::Kind::unsupportedLanguage);

    // Ids beyond 32 bits are clamped.
    std::vector<std::int64_t> wide(128, std::int64_t{1} << 40);
    wide['e'] = -(std::int64_t{1} << 40);
    synthesizer(wide).infer("", "en", supertonic3tests::realShapedStyle(), 0, 1);
    const auto ids = stages.recorded().textIds.back();
    EXPECT_EQ(ids[0], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ids[1], std::numeric_limits<std::int32_t>::min());

    store->unload();
    EXPECT_EQ(failure().kind(), Supertonic3Error::Kind::notInitialized);
    // No store at all once ran into a null pointer at the first stage.
    store = nullptr;
    EXPECT_EQ(testsupport::thrownError<Supertonic3Error>([&] { synthesizer(); }).kind(), Supertonic3Error::Kind::notInitialized);
}

}  // namespace
