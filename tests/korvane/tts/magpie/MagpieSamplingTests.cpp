#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "korvane/tts/magpie/localtransformer/MagpieLocalSampler.h"
#include "korvane/tts/magpie/shared/MagpieMT19937.h"

namespace {

using korvane::MagpieLocalSampler;
using korvane::MagpieLocalTransformer;
using korvane::MagpieMT19937;
using korvane::MagpieSamplerRng;
using korvane::MagpieSynthesisOptions;

static_assert(std::uniform_random_bit_generator<MagpieMT19937>);

constexpr float inf = std::numeric_limits<float>::infinity();

// Whether two generators are at the same point of their sequence.
bool sameState(const MagpieMT19937& a, const MagpieMT19937& b) {
    return a.mt() == b.mt() && a.mti() == b.mti();
}

MagpieMT19937 advanced(std::uint32_t seed, int outputs) {
    MagpieMT19937 g(seed);
    for (int i = 0; i < outputs; ++i) g.genrandInt32();
    return g;
}

TEST(MagpieMT19937, FollowsTheStandardGeneratorBitForBit) {
    EXPECT_EQ(MagpieMT19937(5489).genrandInt32(), 3499211612u);
    for (std::uint32_t seed : {0u, 1u, 5489u, 123456789u, 0xFFFFFFFFu}) {
        MagpieMT19937 ours(seed);
        std::mt19937 standard(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.genrandInt32(), standard()) << seed << " " << i;

        MagpieMT19937 pairs(seed);
        MagpieMT19937 doubles(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 700; ++i) {
            const std::uint64_t low = reference(), high = reference();
            ASSERT_EQ(pairs.next(), low | high << 32);
            ASSERT_EQ(doubles.uniformDouble(), ((low >> 5) * 67108864.0 + (high >> 6)) / 9007199254740992.0);
        }
    }
}

// u of a fresh copy of the generator, and the index the choice must give for these sums.
std::int64_t expectedChoice(const std::vector<double>& running, MagpieMT19937 copy) {
    const double u = copy.uniformDouble() * running.back();
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (running[i] > u) return static_cast<std::int64_t>(i);
    }
    return static_cast<std::int64_t>(running.size()) - 1;
}

TEST(MagpieMT19937, ChoiceDrawsFromRunningSumsOfThePositiveWeights) {
    MagpieMT19937 g(42);
    for (int draw = 0; draw < 200; ++draw) {
        const std::vector<double> probs = {0.1, -3.0, NAN, 0.0, 0.6, 0.3};
        ASSERT_EQ(g.numpyChoice(probs), expectedChoice({0.1, 0.1, 0.1, 0.1, 0.7, 1.0}, g)) << draw;
    }
    // Nothing positive: the last index, without a draw; an empty list gives −1.
    MagpieMT19937 idle(42);
    EXPECT_EQ(idle.numpyChoice(std::vector<double>{0, 0, 0}), 2);
    EXPECT_EQ(idle.numpyChoice(std::vector<double>{}), -1);
    EXPECT_TRUE(sameState(idle, MagpieMT19937(42)));

    MagpieSamplerRng rng(42);
    EXPECT_EQ(rng.numpyChoice(std::vector<float>{0, -1, NAN}), 2);
    EXPECT_EQ(rng.numpyChoice(std::vector<float>{}), -1);
    EXPECT_TRUE(sameState(rng.mt, MagpieMT19937(42)));
    // The float class keeps float running sums: 1 + 2^-30 is 1 in float.
    const std::vector<float> tiny = {1.0f, std::ldexp(1.0f, -30), 1.0f};
    for (int draw = 0; draw < 200; ++draw) ASSERT_EQ(rng.numpyChoice(tiny), expectedChoice({1.0, 1.0, 2.0}, rng.mt)) << draw;
}

TEST(MagpieSamplerRng, SeedsWithTheLowBitsOrTheSystemsRandomness) {
    MagpieSamplerRng seeded(0x1234567800000007ull);
    EXPECT_TRUE(sameState(seeded.mt, MagpieMT19937(7)));
    MagpieSamplerRng a(std::nullopt), b(std::nullopt);
    EXPECT_EQ(a.mt.mti(), 624u);
    // The first word is the seed: two unseeded generators share it once in 2^32 runs.
    EXPECT_NE(a.mt.mt()[0], b.mt.mt()[0]);
}

// The filter written as a sort: the k largest survive, ties at the threshold by lower index.
std::vector<float> referenceTopK(std::vector<float> logits, int k) {
    if (k < 1 || static_cast<std::size_t>(k) >= logits.size()) return logits;
    std::vector<std::size_t> order(logits.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return logits[a] > logits[b]; });
    std::vector<float> kept(logits.size(), -inf);
    for (int i = 0; i < k; ++i) kept[order[i]] = logits[order[i]];
    return kept;
}

std::int32_t referenceSample(const std::vector<float>& logits, int k, float temperature, MagpieMT19937 copy) {
    auto kept = referenceTopK(logits, k);
    const double t = std::max(temperature, 1e-8f);
    double m = -INFINITY, s = 0;
    for (float v : kept) m = std::max(m, double(v / float(t)));
    std::vector<double> running;
    for (float v : kept) running.push_back(s += std::exp(double(v / float(t)) - m));
    return static_cast<std::int32_t>(expectedChoice(running, copy));
}

TEST(MagpieLocalSampler, TopKKeepsTheLargestAndTiesByIndex) {
    std::mt19937 g(11);
    std::uniform_int_distribution<int> small(-3, 3);
    MagpieSamplerRng rng(9);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<float> logits(12);
        for (float& v : logits) v = static_cast<float>(small(g));  // many ties
        const int k = trial % 14;
        const float temperature = 0.5f + static_cast<float>(trial % 3);
        const MagpieMT19937 before = rng.mt;
        const auto token = MagpieLocalSampler::sampleTopK(logits, k, temperature, rng);
        // Only where the two sums differ by rounding could the draws differ; these logits are
        // small integers, so they agree.
        ASSERT_EQ(token, referenceSample(logits, k, temperature, before)) << trial;
        ASSERT_TRUE(sameState(rng.mt, [&] {
            MagpieMT19937 two = before;
            two.genrandInt32(), two.genrandInt32();
            return two;
        }()));
    }
    EXPECT_EQ(referenceTopK({1, 3, 3, 2}, 2), (std::vector<float>{-inf, 3, 3, -inf}));
    for (int draw = 0; draw < 50; ++draw) EXPECT_EQ(MagpieLocalSampler::sampleTopK({1, 3, 3, 2}, 1, 1.0f, rng), 1);
}

TEST(MagpieLocalSampler, TemperatureFloorAndTheFallbackWithoutADraw) {
    MagpieSamplerRng rng(5);
    for (float temperature : {0.0f, -1.0f, 1e-9f}) {
        const MagpieMT19937 before = rng.mt;
        EXPECT_EQ(MagpieLocalSampler::sampleTopK({0.5f, 2.0f, 1.9999f, -1.0f}, 0, temperature, rng), 1);
        MagpieMT19937 two = before;
        two.genrandInt32(), two.genrandInt32();
        EXPECT_TRUE(sameState(rng.mt, two)) << temperature;
    }
    const MagpieMT19937 before = rng.mt;
    struct Case {
        std::vector<float> logits;
        std::int32_t token;
    };
    const std::vector<Case> fallbacks = {
        {{-inf, -inf, -inf}, 0},
        {{}, 0},
        {{1.0f, NAN, 3.0f, 3.0f}, 2},
        {{1.0f, inf, 2.0f, inf}, 1},
    };
    for (const auto& c : fallbacks) EXPECT_EQ(MagpieLocalSampler::sampleTopK(c.logits, 0, 1.0f, rng), c.token);
    EXPECT_TRUE(sameState(rng.mt, before));
}

// dModel 2, localDim 2, ffnDim 2, 2 codebooks of 2024 codes: a transformer that ignores its input
// (all matrices zero) so each codebook's logits are its output head's biases.
korvane::MagpieLocalTransformerWeights biasOnlyWeights(const std::vector<std::vector<float>>& biases) {
    korvane::MagpieLocalTransformerWeights w;
    w.localDim = 2, w.dModel = 2, w.ffnDim = 2, w.maxPositions = 10, w.numCodebooks = 2, w.numCodesPerCodebook = 2024;
    w.inProjWeight = {1, 0, 0, 1};
    w.inProjBias = {0, 0};
    w.posEmbedding.assign(20, 0.0f);
    w.norm1Weight = w.norm2Weight = {1, 1};
    w.saQkvWeight.assign(12, 0.0f);
    w.saOWeight.assign(4, 0.0f);
    w.ffnConv1Weight.assign(4, 0.0f);
    w.ffnConv2Weight.assign(4, 0.0f);
    w.outProjWeights.assign(2, std::vector<float>(4048, 0.0f));
    w.outProjBiases = biases;
    return w;
}

TEST(MagpieLocalSampler, ForbiddenIdsNeverComeOut) {
    std::vector<float> bias(2024, 0.0f);
    for (int id : {2016, 2018, 2019, 2020, 2021, 2022, 2023}) bias[id] = 100.0f;
    bias[2017] = 50.0f;
    bias[5] = 10.0f;
    const MagpieLocalSampler sampler(MagpieLocalTransformer(biasOnlyWeights({bias, bias})),
                                     std::vector<std::vector<float>>(2, std::vector<float>(4048)));
    MagpieSynthesisOptions options;
    options.topK = 1;
    MagpieSamplerRng rng(1);
    const std::vector<float> hidden = {0.3f, -0.2f};
    EXPECT_EQ(sampler.sample(hidden, std::nullopt, false, options, rng), (std::vector<std::int32_t>{2017, 2017}));
    EXPECT_EQ(sampler.sample(hidden, std::nullopt, true, options, rng), (std::vector<std::int32_t>{5, 5}));
}

TEST(MagpieLocalSampler, GuidanceMixesTheBranchesAndDrawsTwicePerCodebook) {
    // Conditional and unconditional hidden vectors select different rows through the input
    // projection: a real (random) transformer, so the branches differ.
    std::mt19937 g(21);
    std::normal_distribution<float> normal;
    korvane::MagpieLocalTransformerWeights w = biasOnlyWeights({std::vector<float>(2024), std::vector<float>(2024)});
    w.inProjWeight = {1, 0, 0, 1};
    for (float* v : {&w.saQkvWeight[0], &w.saOWeight[0], &w.ffnConv1Weight[0], &w.ffnConv2Weight[0]}) *v = 0.5f;
    for (auto& head : w.outProjWeights)
        for (float& v : head) v = 3 * normal(g);
    std::vector<std::vector<float>> embeddings(2, std::vector<float>(4048));
    for (auto& table : embeddings)
        for (float& v : table) v = normal(g);
    const MagpieLocalTransformer lt(w);
    const MagpieLocalSampler sampler(lt, embeddings);
    const std::vector<float> cond = {1.0f, -0.5f}, uncond = {-2.0f, 0.7f};

    MagpieSynthesisOptions options;
    options.cfgScale = 2.5f;
    MagpieSamplerRng rng(77);
    MagpieSamplerRng replay(77);
    const auto tokens = sampler.sample(cond, uncond, false, options, rng);
    ASSERT_EQ(tokens.size(), 2u);

    // The same steps by hand: both branches share the chosen tokens' embeddings.
    std::vector<float> seq = lt.projectInput(cond), useq = lt.projectInput(uncond);
    for (std::size_t c = 0; c < 2; ++c) {
        const auto h = lt.forward(seq, c + 1), uh = lt.forward(useq, c + 1);
        auto logits = lt.codebookLogits(std::span(h).subspan(2 * c, 2), c);
        const auto ulogits = lt.codebookLogits(std::span(uh).subspan(2 * c, 2), c);
        for (std::size_t k = 0; k < logits.size(); ++k) logits[k] = 2.5f * logits[k] + (1 - 2.5f) * ulogits[k];
        for (int id : {2016, 2018, 2019, 2020, 2021, 2022, 2023}) logits[id] = -inf;
        EXPECT_EQ(MagpieLocalSampler::sampleTopK(logits, options.topK, options.temperature, replay), tokens[c]) << c;
        const auto e = lt.projectInput(std::span(embeddings[c]).subspan(2 * tokens[c], 2));
        seq.insert(seq.end(), e.begin(), e.end());
        useq.insert(useq.end(), e.begin(), e.end());
    }
    EXPECT_TRUE(sameState(rng.mt, advanced(77, 4)));

    // A scale of exactly 1 never runs the unconditional branch: a NaN vector changes nothing.
    options.cfgScale = 1.0f;
    MagpieSamplerRng plain(3), withNaN(3);
    const std::vector<float> nanHidden = {NAN, NAN};
    EXPECT_EQ(sampler.sample(cond, nanHidden, false, options, withNaN), sampler.sample(cond, std::nullopt, false, options, plain));
}

}  // namespace
