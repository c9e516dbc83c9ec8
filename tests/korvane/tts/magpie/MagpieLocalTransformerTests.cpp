#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerLoader.h"
#include "korvane/tts/magpie/localtransformer/MagpieLocalTransformer.h"
#include "support/CapturingLog.h"
#include "support/NpyWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieLocalTransformer;
using korvane::MagpieLocalTransformerWeights;
using testsupport::thrownError;
namespace fs = std::filesystem;
namespace npy = testsupport::npy;

std::vector<float> randomValues(std::size_t count, std::mt19937& generator, float scale = 1.0f) {
    std::uniform_real_distribution<float> distribution(-scale, scale);
    std::vector<float> values(count);
    for (float& v : values) v = distribution(generator);
    return values;
}

// localDim 4, dModel 3, ffnDim 6, 3 positions, 2 codebooks of 5 codes.
MagpieLocalTransformerWeights tinyWeights(unsigned seed = 7) {
    std::mt19937 g(seed);
    MagpieLocalTransformerWeights w;
    w.localDim = 4, w.dModel = 3, w.ffnDim = 6, w.maxPositions = 3, w.numCodebooks = 2, w.numCodesPerCodebook = 5;
    w.inProjWeight = randomValues(12, g);
    w.inProjBias = randomValues(4, g);
    w.posEmbedding = randomValues(12, g);
    w.norm1Weight = randomValues(4, g, 2.0f);
    w.norm2Weight = randomValues(4, g, 2.0f);
    w.saQkvWeight = randomValues(48, g, 2.0f);
    w.saOWeight = randomValues(16, g);
    w.ffnConv1Weight = randomValues(24, g, 2.0f);
    w.ffnConv2Weight = randomValues(24, g);
    for (int c = 0; c < 2; ++c) {
        w.outProjWeights.push_back(randomValues(20, g));
        w.outProjBiases.push_back(randomValues(5, g));
    }
    return w;
}

// The forward pass in double precision, written out from its definition.
std::vector<double> referenceForward(const MagpieLocalTransformerWeights& w, const std::vector<float>& sequence, std::size_t length) {
    const std::size_t d = w.localDim, f = w.ffnDim;
    using Rows = std::vector<std::vector<double>>;
    const auto product = [](const Rows& x, const std::vector<float>& m, std::size_t out) {  // x · mᵀ
        Rows y(x.size(), std::vector<double>(out, 0.0));
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t o = 0; o < out; ++o)
                for (std::size_t i = 0; i < x[r].size(); ++i) y[r][o] += x[r][i] * m[o * x[r].size() + i];
        return y;
    };
    const auto norm = [&](const Rows& x, const std::vector<float>& weight) {
        Rows y = x;
        for (auto& row : y) {
            double mean = 0, variance = 0;
            for (double v : row) mean += v / d;
            for (double v : row) variance += (v - mean) * (v - mean) / d;
            for (std::size_t i = 0; i < d; ++i) row[i] = (row[i] - mean) / std::sqrt(variance + 1e-5) * weight[i];
        }
        return y;
    };
    Rows x(length, std::vector<double>(d));
    for (std::size_t r = 0; r < length; ++r)
        for (std::size_t i = 0; i < d; ++i) x[r][i] = double(sequence[r * d + i]) + w.posEmbedding[r * d + i];
    const Rows qkv = product(norm(x, w.norm1Weight), w.saQkvWeight, 3 * d);
    Rows attended(length, std::vector<double>(d, 0.0));
    for (std::size_t i = 0; i < length; ++i) {
        std::vector<double> s(i + 1);
        double m = -INFINITY, sum = 0;
        for (std::size_t j = 0; j <= i; ++j) {
            for (std::size_t k = 0; k < d; ++k) s[j] += qkv[i][k] * qkv[j][d + k] / std::sqrt(double(d));
            m = std::max(m, s[j]);
        }
        for (double& v : s) sum += (v = std::exp(v - m));
        for (std::size_t j = 0; j <= i; ++j)
            for (std::size_t k = 0; k < d; ++k) attended[i][k] += s[j] / sum * qkv[j][2 * d + k];
    }
    const Rows o = product(attended, w.saOWeight, d);
    for (std::size_t r = 0; r < length; ++r)
        for (std::size_t i = 0; i < d; ++i) x[r][i] += o[r][i];
    Rows inner = product(norm(x, w.norm2Weight), w.ffnConv1Weight, f);
    for (auto& row : inner)
        for (double& v : row) v = 0.5 * v * (1 + std::tanh(std::sqrt(2 / M_PI) * (v + 0.044715 * v * v * v)));
    const Rows out = product(inner, w.ffnConv2Weight, d);
    std::vector<double> result;
    for (std::size_t r = 0; r < length; ++r)
        for (std::size_t i = 0; i < d; ++i) result.push_back(x[r][i] + out[r][i]);
    return result;
}

TEST(MagpieLocalTransformer, ForwardMatchesADoublePrecisionReference) {
    const auto weights = tinyWeights();
    const MagpieLocalTransformer lt(weights);
    std::mt19937 g(3);
    const auto sequence = randomValues(12, g, 3.0f);
    for (std::size_t length = 1; length <= 3; ++length) {
        const auto actual = lt.forward(sequence, length);
        const auto expected = referenceForward(weights, sequence, length);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-4 * (1 + std::abs(expected[i]))) << length << " " << i;
    }
    // Causal: the first rows do not change when later rows are added.
    const auto one = lt.forward(sequence, 1);
    const auto three = lt.forward(sequence, 3);
    EXPECT_EQ(std::vector<float>(three.begin(), three.begin() + 4), one);
    EXPECT_THROW(lt.forward(sequence, 4), std::invalid_argument);
}

TEST(MagpieLocalTransformer, ProjectionsAreAffine) {
    const auto w = tinyWeights();
    const MagpieLocalTransformer lt(w);
    const std::vector<float> hidden = {1.0f, -2.0f, 0.5f};
    const auto projected = lt.projectInput(hidden);
    ASSERT_EQ(projected.size(), 4u);
    for (int o = 0; o < 4; ++o) {
        const double expected =
            double(w.inProjBias[o]) + w.inProjWeight[o * 3] - 2.0 * w.inProjWeight[o * 3 + 1] + 0.5 * w.inProjWeight[o * 3 + 2];
        EXPECT_NEAR(projected[o], expected, 1e-5);
    }
    const std::vector<float> last = {0.0f, 1.0f, 0.0f, 0.0f};
    const auto logits = lt.codebookLogits(last, 1);
    ASSERT_EQ(logits.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(logits[k], w.outProjWeights[1][k * 4 + 1] + w.outProjBiases[1][k]);
}

// The real layer sizes (256 wide, feed-forward 1024, 10 positions) with dModel 3 and 2 codebooks
// of 5 codes, written in load order.
struct WeightFile {
    std::string name;
    std::vector<std::int64_t> shape;
};
std::vector<WeightFile> loadOrder() {
    std::vector<WeightFile> files = {{"in_proj_weight.npy", {256, 3}},     {"in_proj_bias.npy", {256}},
                                     {"pos_emb.npy", {10, 256}},           {"norm1_weight.npy", {256}},
                                     {"norm2_weight.npy", {256}},          {"sa_qkv_weight.npy", {768, 256}},
                                     {"sa_o_weight.npy", {256, 256}},      {"ffn_conv1_weight.npy", {1024, 256, 1}},
                                     {"ffn_conv2_weight.npy", {256, 1024}}};
    for (int c = 0; c < 2; ++c) {
        files.push_back({"out_proj_" + std::to_string(c) + "_weight.npy", {5, 256}});
        files.push_back({"out_proj_" + std::to_string(c) + "_bias.npy", {5}});
    }
    return files;
}

std::string weightFile(const WeightFile& file) {
    std::int64_t count = 1;
    for (auto d : file.shape) count *= d;
    std::vector<float> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 97) / 97.0f;
    return npy::float32(file.shape, values);
}

class LocalTransformerFolder : public ::testing::Test {
protected:
    korvane::MagpieModelConfig config() const {
        korvane::MagpieModelConfig c;
        c.dModel = 3, c.numCodebooks = 2, c.numCodesPerCodebook = 5;
        return c;
    }
    std::string failure() {
        return thrownError<MagpieError>([&] { korvane::MagpieLocalTransformerLoader::load(folder.path(), config()); }).description();
    }

    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory folder{"magpie-lt"};
};

TEST_F(LocalTransformerFolder, ReadsEveryFileInOrderAndStopsAtTheFirstMissing) {
    EXPECT_EQ(failure(), "Magpie model file not found: local_transformer");
    fs::create_directories(folder / "local_transformer");
    for (const auto& file : loadOrder()) {
        EXPECT_EQ(failure(), "Magpie model file not found: local_transformer/" + file.name);
        folder.write("local_transformer/" + file.name, weightFile(file));
    }
    const auto w = korvane::MagpieLocalTransformerLoader::load(folder.path(), config());
    EXPECT_EQ(w.localDim, 256);
    EXPECT_EQ(w.ffnDim, 1024);
    EXPECT_EQ(w.maxPositions, 10);
    EXPECT_EQ(w.dModel, 3);
    EXPECT_EQ(w.ffnConv1Weight.size(), 1024u * 256);
    EXPECT_EQ(w.ffnConv1Weight[98], 1.0f / 97.0f);
    ASSERT_EQ(w.outProjBiases.size(), 2u);
    EXPECT_EQ(w.outProjBiases[1], (std::vector<float>{0, 1 / 97.0f, 2 / 97.0f, 3 / 97.0f, 4 / 97.0f}));
    EXPECT_TRUE(log.hasMessage("Loaded local transformer weights: localDim=256, ffnDim=1024, maxPositions=10, codebooks=2"));
    MagpieLocalTransformer lt(w);
    EXPECT_EQ(lt.forward(std::vector<float>(2560, 0.5f), 10).size(), 2560u);

    folder.write("local_transformer/pos_emb.npy", weightFile({"", {12, 256}}));
    EXPECT_EQ(failure(), "Invalid .npy file at pos_emb.npy: expected shape [10, 256], got [12, 256]");
    folder.write("local_transformer/pos_emb.npy", weightFile({"", {10, 256}}));
    folder.write("local_transformer/ffn_conv2_weight.npy", weightFile({"", {256, 1024, 2}}));
    EXPECT_EQ(failure(), "Invalid .npy file at ffn_conv2_weight.npy: expected shape [256, 1024] or [256, 1024, 1], got [256, 1024, 2]");
    folder.write("local_transformer/ffn_conv2_weight.npy", "\x93NUMPY");
    EXPECT_EQ(failure(), "Invalid .npy file at ffn_conv2_weight.npy: file too small");
}

}  // namespace
