#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

#include "korvane/asr/cohere/CohereMelSpectrogram.h"

using korvane::CohereMelSpectrogram;
using Config = CohereMelSpectrogram::Config;

namespace {

Config cohereConfig() {
    return {16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 0x1p-24f, 1e-5f};
}

std::vector<float> noise(std::size_t n, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = d(random);
    return v;
}

// The front end written out plainly: a direct DFT in double precision per frame, then the
// filter bank, the log, the normalisation over the valid frames and the zeroed tail.
std::vector<std::vector<double>> reference(const CohereMelSpectrogram& mel, const std::vector<float>& audio) {
    const Config& c = mel.config();
    const std::size_t nFFT = static_cast<std::size_t>(mel.nFFT()), hop = static_cast<std::size_t>(c.hopLength);
    std::vector<double> padded(audio.size() + nFFT, 0.0);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        padded[nFFT / 2 + i] =
            c.preemph != 0 && audio.size() >= 2 && i > 0 ? audio[i] - static_cast<double>(c.preemph) * audio[i - 1] : audio[i];
    }
    const std::size_t frames = audio.size() / hop + 1, valid = audio.size() / hop;
    const auto& bank = mel.filterBank();
    std::vector<std::vector<double>> out(bank.size(), std::vector<double>(frames, 0.0));
    for (std::size_t t = 0; t < frames; ++t) {
        std::vector<double> power(nFFT / 2 + 1);
        for (std::size_t k = 0; k < power.size(); ++k) {
            std::complex<double> sum = 0;
            for (std::size_t n = 0; n < nFFT; ++n) {
                sum += padded[t * hop + n] * static_cast<double>(mel.window()[n]) *
                       std::polar(1.0, -2 * std::numbers::pi * double(k * n) / double(nFFT));
            }
            power[k] = std::pow(std::abs(sum), c.magPower);
        }
        for (std::size_t m = 0; m < bank.size(); ++m) {
            double energy = 0;
            for (std::size_t k = 0; k < power.size(); ++k) energy += bank[m][k] * power[k];
            out[m][t] = std::log(c.logZeroGuard + energy);
        }
    }
    for (auto& row : out) {
        if (valid > 1) {
            double mean = 0, squares = 0;
            for (std::size_t t = 0; t < valid; ++t) mean += row[t] / double(valid);
            for (std::size_t t = 0; t < valid; ++t) squares += (row[t] - mean) * (row[t] - mean);
            const double deviation = std::sqrt(squares / double(valid - 1));
            for (std::size_t t = 0; t < valid; ++t) row[t] = (row[t] - mean) / (c.cmvnEpsilon + deviation);
        }
        for (std::size_t t = valid; t < frames; ++t) row[t] = 0;
    }
    return out;
}

void expectNear(const CohereMelSpectrogram::Output& actual, const std::vector<std::vector<double>>& expected, double tolerance) {
    ASSERT_EQ(actual.mel.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        ASSERT_EQ(actual.mel[m].size(), expected[m].size());
        for (std::size_t t = 0; t < expected[m].size(); ++t) {
            ASSERT_NEAR(actual.mel[m][t], expected[m][t], tolerance * std::max(1.0, std::fabs(expected[m][t])))
                << "band " << m << ", frame " << t;
        }
    }
}

}  // namespace

TEST(CohereMelSpectrogram, FftSizeWindowAndRefusedConfigurations) {
    for (const auto& [winLength, nFFT] : std::vector<std::pair<int, int>>{{400, 512}, {257, 512}, {512, 512}, {2, 2}, {3, 4}}) {
        Config c = cohereConfig();
        c.winLength = winLength;
        EXPECT_EQ(CohereMelSpectrogram(c).nFFT(), nFFT) << winLength;
    }
    // 400 samples between 56 zeros on each side; symmetric, 0 at both ends of the Hann.
    CohereMelSpectrogram mel(cohereConfig());
    const auto& w = mel.window();
    ASSERT_EQ(w.size(), 512u);
    for (std::size_t n : {0u, 55u, 56u, 455u, 456u, 511u}) EXPECT_EQ(w[n], 0.0f) << n;
    for (std::size_t n : {57u, 150u, 255u}) {
        EXPECT_FLOAT_EQ(w[n], static_cast<float>(0.5 * (1 - std::cos(2 * std::numbers::pi * double(n - 56) / 399)))) << n;
        EXPECT_EQ(w[n], w[511 - n]) << n;
    }

    for (const auto& [winLength, hop] :
         std::vector<std::pair<int, int>>{{1, 160}, {0, 160}, {-4, 160}, {(1 << 16) + 1, 160}, {(1 << 30) + 1, 160}, {400, 0}, {400, -1}}) {
        Config c = cohereConfig();
        c.winLength = winLength;
        c.hopLength = hop;
        EXPECT_THROW(CohereMelSpectrogram{c}, std::invalid_argument) << winLength << ", " << hop;
    }
    // Bands times bins past the limit: 2^15 bands of 257 bins would be 33 MB of weights.
    Config wide = cohereConfig();
    wide.nMels = 1 << 15;
    try {
        CohereMelSpectrogram{wide};
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "CohereMelSpectrogram: 32768 bands make a filter bank of 8421376 weights, above the limit of 4194304");
    }
    // Settings that once built and gave an empty or all-NaN spectrogram.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const std::pair<void (*)(Config&, float), const char*> refused[] = {
        {[](Config& c, float) { c.nMels = 0; }, "nMels must be at least 1, not 0"},
        {[](Config& c, float) { c.nMels = -3; }, "nMels must be at least 1, not -3"},
        {[](Config& c, float) { c.sampleRate = 0; }, "sampleRate must be at least 1, not 0"},
        {[](Config& c, float) { c.hopLength = 0; }, "hopLength must be at least 1, not 0"},
        {[](Config& c, float nan) { c.fMax = nan; }, "fMax must be a finite number, not nan"},
        {[](Config& c, float) { c.fMin = -std::numeric_limits<float>::infinity(); }, "fMin must be a finite number, not -inf"},
        {[](Config& c, float nan) { c.preemph = nan; }, "preemph must be a finite number, not nan"},
        {[](Config& c, float nan) { c.logZeroGuard = nan; }, "logZeroGuard must be a finite number, not nan"},
        {[](Config& c, float) { c.fMin = 8000; },
         "the frequency range 8000.0 to 8000.0 Hz must start at 0 or above and end above its start"},
        {[](Config& c, float) { c.fMin = -1; }, "the frequency range -1.0 to 8000.0 Hz must start at 0 or above and end above its start"},
    };
    for (const auto& [change, message] : refused) {
        Config c = cohereConfig();
        change(c, notANumber);
        try {
            CohereMelSpectrogram{c};
            ADD_FAILURE() << "accepted: " << message;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), std::string("CohereMelSpectrogram: ") + message);
        }
    }
}

TEST(CohereMelSpectrogram, FrameCountsValidFramesAndTheZeroedTail) {
    CohereMelSpectrogram mel(cohereConfig());
    const struct {
        std::size_t samples;
        std::size_t frames;
        int valid;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {159, 1, 0}, {160, 2, 1}, {319, 2, 1}, {320, 3, 2}, {16000, 101, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples");
        const auto out = mel.compute(noise(c.samples));
        EXPECT_EQ(out.validFrames, c.valid);
        EXPECT_EQ(mel.validFrameCount(static_cast<std::int64_t>(c.samples)), c.valid);
        ASSERT_EQ(out.mel.size(), 128u);
        for (const auto& row : out.mel) {
            ASSERT_EQ(row.size(), c.frames);
            for (std::size_t t = static_cast<std::size_t>(c.valid); t < c.frames; ++t) ASSERT_EQ(row[t], 0.0f) << "frame " << t;
        }
    }
    EXPECT_EQ(mel.validFrameCount(-5), 0);
    // One valid frame keeps its raw log-mel value.
    const auto one = mel.compute(noise(200));
    EXPECT_LT(one.mel[60][0], -1.0f);
    EXPECT_NE(one.mel[60][0], 0.0f);
}

TEST(CohereMelSpectrogram, MatchesADirectComputation) {
    const struct {
        std::string name;
        Config config;
        std::size_t samples;
    } cases[] = {
        {"the models' settings, normalised over five frames", cohereConfig(), 800},
        {"one valid frame is not normalised", cohereConfig(), 250},
        {"magnitude, no pre-emphasis, another window", {16000, 256, 100, 40, 50.0f, 7000.0f, 0.0f, 1.0f, 1e-3f, 0.0f}, 730},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CohereMelSpectrogram mel(c.config);
        const auto audio = noise(c.samples, 7);
        expectNear(mel.compute(audio), reference(mel, audio), 2e-4);
    }
}

TEST(CohereMelSpectrogram, FilterBankAreasAndConstantBands) {
    // Wide filters: each row's weights times the bin spacing add up to about 1.
    Config c = cohereConfig();
    c.nMels = 6;
    CohereMelSpectrogram mel(c);
    ASSERT_EQ(mel.filterBank().size(), 6u);
    for (const auto& row : mel.filterBank()) {
        ASSERT_EQ(row.size(), 257u);
        double area = 0;
        for (float w : row) area += w * (16000.0 / 512);
        EXPECT_NEAR(area, 1.0, 0.03);
    }
    // Silence: every band is constant over the valid frames and normalises to 0.
    CohereMelSpectrogram models(cohereConfig());
    for (const auto& row : models.compute(std::vector<float>(1600, 0.0f)).mel) {
        for (float v : row) ASSERT_EQ(v, 0.0f);
    }
}

TEST(CohereMelSpectrogram, PadOrTruncate) {
    auto matrix = [](std::size_t rows, std::size_t frames) {
        std::vector<std::vector<float>> m(rows, std::vector<float>(frames));
        for (auto& row : m) {
            for (std::size_t t = 0; t < frames; ++t) row[t] = static_cast<float>(t + 1);
        }
        return m;
    };
    auto cut = CohereMelSpectrogram::padOrTruncate(matrix(128, 5000), 4999, 3500);
    EXPECT_EQ(cut.featureLength, 3500);
    ASSERT_EQ(cut.mel.size(), 128u);
    EXPECT_EQ(cut.mel[127].size(), 3500u);
    EXPECT_EQ(cut.mel[127][3499], 3500.0f);

    auto padded = CohereMelSpectrogram::padOrTruncate(matrix(128, 101), 100, 3500);
    EXPECT_EQ(padded.featureLength, 100);
    ASSERT_EQ(padded.mel[5].size(), 3500u);
    EXPECT_EQ(padded.mel[5][100], 101.0f);
    EXPECT_EQ(padded.mel[5][101], 0.0f);
    EXPECT_EQ(padded.mel[5][3499], 0.0f);

    EXPECT_EQ(CohereMelSpectrogram::padOrTruncate(matrix(2, 3500), 3500, 3500).mel, matrix(2, 3500));
    const auto empty = CohereMelSpectrogram::padOrTruncate({}, 40, 3500);
    EXPECT_TRUE(empty.mel.empty());
    EXPECT_EQ(empty.featureLength, 0);
    // Empty audio: one frame of zeros, nothing valid.
    CohereMelSpectrogram mel(cohereConfig());
    auto none = mel.compute({});
    const auto fitted = CohereMelSpectrogram::padOrTruncate(std::move(none.mel), none.validFrames, 3500);
    EXPECT_EQ(fitted.featureLength, 0);
    EXPECT_EQ(fitted.mel[0], std::vector<float>(3500, 0.0f));
}
