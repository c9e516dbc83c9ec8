#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Flow.h"
#include "korvane/tts/pockettts/pipeline/SeededRNG.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"

namespace {

namespace ml = platform::ml;
namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::SeededRNG;
using Synth::Latent;
using testsupport::thrownError;
using namespace testsupport::pockettts;

// The published generators, written as their authors give them.
struct ReferenceSplitMix64 {
    std::uint64_t x;
    std::uint64_t next() {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
};

struct ReferenceXoshiro256StarStar {
    std::uint64_t s[4];
    static std::uint64_t rotl(const std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

// Hands out the given outputs in order; running out fails the test.
struct ScriptedGenerator {
    std::vector<std::uint64_t> outputs;
    std::size_t used = 0;
    std::uint64_t next() { return outputs.at(used++); }
};

struct CountingGenerator {
    SeededRNG inner;
    std::size_t draws = 0;
    std::uint64_t next() {
        ++draws;
        return inner.next();
    }
};

std::string failure(const std::function<void()>& call) {
    return thrownError<PocketTTSError>(call).detail();
}

// Transformer output [1, 1, 1024] with element k = (k mod 32) / 4 - 2 + k / 32 (exact in floats).
ml::MultiArray hiddenState() {
    std::vector<double> values(1024);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k % 32) / 4 - 2 + static_cast<double>(k / 32);
    return testsupport::makeArray({1, 1, 1024}, values);
}

StubModel velocityStub(std::function<ml::MultiArray(std::size_t call)> velocity) {
    return StubModel(flowDecoderDescription(), [velocity](const Arrays&, std::size_t call) {
        Arrays outputs;
        if (velocity) outputs.emplace(velocityOutputName, velocity(call));
        return outputs;
    });
}

TEST(PocketTtsSeededRNG, MatchesThePublishedGenerators) {
    // The first output of SplitMix64 from 0, as published.
    EXPECT_EQ(SeededRNG(0).state()[0], 0xE220A8397B1DCDAFull);
    for (const std::uint64_t seed : {0ull, 1ull, 42ull, 0x9E3779B97F4A7C15ull, 0xFFFFFFFFFFFFFFFFull}) {
        ReferenceSplitMix64 splitMix{seed};
        ReferenceXoshiro256StarStar reference{};
        for (auto& word : reference.s) word = splitMix.next();
        SeededRNG rng(seed);
        EXPECT_EQ(rng.state()[0], reference.s[0]) << seed;
        EXPECT_EQ(rng.state()[3], reference.s[3]) << seed;
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(rng.next(), reference.next()) << seed << " output " << i;
    }
}

TEST(PocketTtsSeededRNG, BoundedDrawsRejectOnlyBiasedProducts) {
    constexpr std::uint32_t range = (1u << 24) + 1;
    const struct {
        std::vector<std::uint64_t> script;
        std::uint32_t value;
    } cases[] = {
        {{1}, 0},
        {{0, 1}, 0},  // 0 lands in the biased band and is drawn again
        {{0xFFFFFFFF}, 16777216},
        {{0xABCDEF00FFFFFFFF}, 16777216},  // only the low 32 bits count
        {{256, 0xFFFFFFFF}, 16777216},     // low product 256 is below the threshold
        {{0x80000000}, 8388608},
    };
    for (const auto& c : cases) {
        ScriptedGenerator generator{c.script};
        EXPECT_EQ(korvane::boundedDraw(generator, range), c.value) << c.script[0];
        EXPECT_EQ(generator.used, c.script.size()) << c.script[0];
    }
}

TEST(PocketTtsSeededRNG, NoiseGuardsTheLogarithmAndReachesBothEndsOfTheUnitRange) {
    // Value 0: k1 = 0 (guarded logarithm); then k2 = 0, 2^23 or 2^24 (u2 = 0, 0.5, 1).
    // Values 1 to 31: k1 = 2^24, so u1 = 1 and z = 0.
    for (const auto& [k2Output, cosine] : {std::pair<std::uint64_t, float>{1, 1.0f}, {0x80000000, -1.0f}, {0xFFFFFFFF, 1.0f}}) {
        std::vector<std::uint64_t> script{1, k2Output};
        script.resize(64, 0xFFFFFFFF);
        ScriptedGenerator generator{script};
        const auto noise = korvane::flowNoise(generator, 4.0f);
        EXPECT_EQ(generator.used, 64u);
        EXPECT_TRUE(std::isfinite(noise[0]));
        EXPECT_NEAR(noise[0], 2 * cosine * 14.3721209f, 1e-4);
        for (std::size_t i = 1; i < 32; ++i) EXPECT_EQ(noise[i], 0.0f) << i;
    }
}

TEST(PocketTtsSeededRNG, TemperatureScalesButNeverSkipsDraws) {
    CountingGenerator cold{SeededRNG(7)}, warm{SeededRNG(7)};
    const auto silent = korvane::flowNoise(cold, 0.0f);
    const auto noise = korvane::flowNoise(warm, 0.7f);
    EXPECT_EQ(silent, Latent{});
    EXPECT_GE(cold.draws, 64u);
    EXPECT_EQ(cold.draws, warm.draws);
    EXPECT_EQ(cold.next(), warm.next());
    EXPECT_TRUE(std::any_of(noise.begin(), noise.end(), [](float v) { return v != 0; }));

    // The same seed gives the same noise; the scale is sqrt(temperature).
    SeededRNG a(7), b(7);
    const auto unit = korvane::flowNoise(a, 1.0f);
    const auto scaled = korvane::flowNoise(b, 0.7f);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(scaled[i], std::sqrt(0.7f) * unit[i]);
    EXPECT_EQ(scaled, noise);
}

TEST(PocketTtsFlowDecode, EulerStepsThroughTheTinyFlowDecoderOnDisk) {
    testsupport::TemporaryDirectory folder;
    const auto model = flowDecoderBundle().load(folder.path());
    const auto hidden = hiddenState();

    // Without noise the result is closed-form: velocity tf + 2t over 8 steps adds 1.125.
    SeededRNG silent(3);
    const auto latent = Synth::flowDecode(hidden, 8, 0.0f, *model, silent);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(latent[i], static_cast<float>(hidden.value(i)) + 1.125f) << i;

    // With noise: the same seed twice gives the same latent, that of single-precision Euler
    // steps with separate products and sums.
    SeededRNG first(42), second(42), reference(42);
    const auto decoded = Synth::flowDecode(hidden, 8, 0.7f, *model, first);
    EXPECT_EQ(Synth::flowDecode(hidden, 8, 0.7f, *model, second), decoded);
    Latent x = korvane::flowNoise(reference, 0.7f);
    const float dt = 1.0f / 8;
    for (int j = 0; j < 8; ++j) {
        const float t = dt * static_cast<float>(j + 1);
        for (std::size_t i = 0; i < 32; ++i) {
            const float v = static_cast<float>(hidden.value(i)) + t * 2;
            const float step = v * dt;
            x[i] = x[i] + step;
        }
    }
    EXPECT_EQ(decoded, x);
    EXPECT_EQ(first.next(), reference.next());
}

TEST(PocketTtsFlowDecode, FeedsStepTimesLatentsAndTheFlattenedStateToEachStep) {
    const auto stub = velocityStub([](std::size_t call) {
        return testsupport::makeArray({1, 32}, std::vector<double>(32, static_cast<double>(call + 1)));
    });
    SeededRNG rng(5), noiseSource(5);
    const auto noise = korvane::flowNoise(noiseSource, 0.5f);
    // A half-precision transformer output in padded storage is read by element.
    ml::MultiArray half({1, 2, 512}, ml::MultiArrayDataType::float16, {1200, 600, 1});
    for (std::size_t k = 0; k < 1024; ++k) half.setValue(k, static_cast<double>(k % 7) - 3.5);
    const auto latent = Synth::flowDecode(half, 8, 0.5f, stub.model(), rng);

    const auto calls = stub.calls();
    ASSERT_EQ(calls.size(), 8u);
    Latent x = noise;
    for (std::size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(calls[j].at("s").shape(), (ml::MultiArray::Shape{1, 1}));
        EXPECT_EQ(calls[j].at("s").value(0), 0.125 * static_cast<double>(j));
        EXPECT_EQ(calls[j].at("t").value(0), 0.125 * static_cast<double>(j + 1));
        EXPECT_EQ(testsupport::elements(calls[j].at("latent")), std::vector<double>(x.begin(), x.end())) << j;
        const auto& flat = calls[j].at("transformer_out");
        EXPECT_EQ(flat.shape(), (ml::MultiArray::Shape{1, 1024}));
        EXPECT_EQ(flat.dataType(), ml::MultiArrayDataType::float32);
        EXPECT_EQ(testsupport::elements(flat), testsupport::elements(half));
        EXPECT_TRUE(flat.isSameObject(calls[0].at("transformer_out")));  // flattened once
        for (float& value : x) value = value + static_cast<float>(j + 1) * 0.125f;
    }
    EXPECT_EQ(latent, x);
}

TEST(PocketTtsFlowDecode, NoStepsReturnsTheNoiseWithoutRunningTheModel) {
    const auto stub = velocityStub({});
    for (const std::int64_t steps : {0, -3}) {
        SeededRNG rng(9), reference(9);
        EXPECT_EQ(Synth::flowDecode(hiddenState(), steps, 0.7f, stub.model(), rng), korvane::flowNoise(reference, 0.7f));
    }
    EXPECT_EQ(stub.callCount(), 0u);
}

TEST(PocketTtsFlowDecode, RefusesMissingAndShortOutputs) {
    const auto velocity = [](ml::MultiArray array) { return velocityStub([array](std::size_t) { return array; }); };
    const struct {
        StubModel model;
        ml::MultiArray hidden;
        std::string message;
    } cases[] = {
        {velocityStub({}), hiddenState(), "Missing flow decoder velocity output"},
        {velocity(ml::MultiArray({1, 16}, ml::MultiArrayDataType::float32)), hiddenState(),
         "flow decoder output 'velocity' holds 16 float32 values, expected at least 32 floats"},
        {velocity(ml::MultiArray({1, 32}, ml::MultiArrayDataType::int32)), hiddenState(),
         "flow decoder output 'velocity' holds 32 int32 values, expected at least 32 floats"},
        {velocityStub({}), ml::MultiArray({1, 512}, ml::MultiArrayDataType::float32),
         "flowlm_step transformer output holds 512 float32 values, expected at least 1024 floats"},
    };
    for (const auto& c : cases) {
        SeededRNG rng(11), reference(11);
        EXPECT_EQ(failure([&] { Synth::flowDecode(c.hidden, 8, 0.7f, c.model.model(), rng); }), c.message);
        // The noise was drawn before the failure.
        korvane::flowNoise(reference, 0.7f);
        EXPECT_EQ(rng.next(), reference.next()) << c.message;
    }
}

TEST(PocketTtsFlowDecode, TakesTheFirstDeclaredOutput) {
    ml::ModelDescription description = flowDecoderDescription();
    description.outputs = {arrayFeature("z_velocity", {1, 32}), arrayFeature("a_other", {1, 32})};
    const StubModel stub(description, [](const Arrays&, std::size_t) {
        return Arrays{{"z_velocity", testsupport::makeArray({1, 32}, std::vector<double>(32, 8))},
                      {"a_other", testsupport::makeArray({1, 32}, std::vector<double>(32, 800))}};
    });
    SeededRNG rng(1);
    Latent eights;
    eights.fill(8);
    EXPECT_EQ(Synth::flowDecode(hiddenState(), 1, 0.0f, stub.model(), rng), eights);

    description.outputs.clear();
    const StubModel silent(description, [](const Arrays&, std::size_t) { return Arrays{}; });
    EXPECT_EQ(failure([&] { Synth::flowDecode(hiddenState(), 1, 0.0f, silent.model(), rng); }), "Missing flow decoder velocity output");
}

}  // namespace
