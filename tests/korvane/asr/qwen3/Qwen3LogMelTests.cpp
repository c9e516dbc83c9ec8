#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "korvane/asr/qwen3/Qwen3LogMel.h"

namespace {

using korvane::Qwen3LogMel;

// The filterbank from its definition, in double.
std::vector<std::vector<double>> referenceFilterbank() {
    auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto hzOf = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edges(130);
    for (int i = 0; i < 130; ++i) edges[i] = hzOf(mel(8000.0) * i / 129.0);
    std::vector<std::vector<double>> bank(128, std::vector<double>(201));
    for (int m = 0; m < 128; ++m) {
        for (int k = 0; k < 201; ++k) {
            const double f = 40.0 * k;
            const double lower = (f - edges[m]) / (edges[m + 1] - edges[m]);
            const double upper = (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
            bank[m][k] = std::max(0.0, std::min(lower, upper)) * 2.0 / (edges[m + 2] - edges[m]);
        }
    }
    return bank;
}

// The spectrogram by the direct transform, frame by frame, in double.
std::vector<std::vector<double>> referenceSpectrogram(const std::vector<float>& audio) {
    const auto bank = referenceFilterbank();
    const std::size_t frames = audio.size() / 160;
    std::vector<std::vector<double>> out(128, std::vector<double>(frames));
    double loudest = -1e300;
    for (std::size_t t = 0; t < frames; ++t) {
        std::vector<double> x(400, 0.0);
        for (std::size_t j = 0; j < 400 && t * 160 + j < audio.size(); ++j) {
            const double w = 0.5 * (1.0 - std::cos(6.283185 * static_cast<double>(j) / 400.0));
            x[j] = audio[t * 160 + j] * w;
        }
        std::vector<double> power(201);
        for (int k = 0; k < 201; ++k) {
            double re = 0, im = 0;
            for (int n = 0; n < 400; ++n) {
                const double angle = -2.0 * M_PI * k * n / 400.0;
                re += x[n] * std::cos(angle);
                im += x[n] * std::sin(angle);
            }
            power[k] = re * re + im * im;
        }
        for (int m = 0; m < 128; ++m) {
            double sum = 0;
            for (int k = 0; k < 201; ++k) sum += bank[m][k] * power[k];
            out[m][t] = std::log10(std::max(sum, 1e-10));
            loudest = std::max(loudest, out[m][t]);
        }
    }
    for (auto& band : out) {
        for (double& v : band) v = (std::max(v, loudest - 8.0) + 4.0) / 4.0;
    }
    return out;
}

TEST(Qwen3LogMel, MakesOneFrameFor160SamplesAndNoPadding) {
    Qwen3LogMel mel;
    const struct {
        std::size_t samples;
        std::size_t frames;
    } cases[] = {{0, 0}, {159, 0}, {160, 1}, {399, 2}, {16000, 100}, {16159, 100}, {16160, 101}, {399, 2}, {0, 0}, {160, 1}};
    for (const auto& c : cases) {
        const auto result = mel.compute(std::vector<float>(c.samples, 0.25f));
        if (c.frames == 0) {
            EXPECT_TRUE(result.empty()) << c.samples;
            continue;
        }
        ASSERT_EQ(result.size(), 128u) << c.samples;
        for (const auto& band : result) EXPECT_EQ(band.size(), c.frames) << c.samples;
    }
}

TEST(Qwen3LogMel, AgreesWithTheDirectTransformOverTheFloor) {
    // Quiet noise, then a loud tone: the quiet frames sit on the floor 8 decades down. Weak bins
    // of a loud frame lose digits to cancellation in single precision, hence the tolerance.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 1e-6f);
    std::vector<float> audio(9120);  // 57 frames: a band's length is no multiple of a vector's
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = i < 4000 ? noise(random) : 0.8f * std::sin(2.0f * 3.1415927f * 440.0f * static_cast<float>(i) / 16000.0f);
    }
    Qwen3LogMel mel;
    // Short signals, where the frames wholly inside the audio are fewer than a stride's phases or
    // none at all, and the frames that run past the end.
    for (std::size_t samples : {160, 400, 561, 719}) {
        const std::vector<float> part(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(samples));
        const auto got = mel.compute(part);
        const auto want = referenceSpectrogram(part);
        for (std::size_t m = 0; m < 128; ++m) {
            ASSERT_EQ(got[m].size(), want[m].size());
            for (std::size_t t = 0; t < got[m].size(); ++t) EXPECT_NEAR(got[m][t], want[m][t], 1e-3) << samples << " " << m << " " << t;
        }
    }
    mel.compute(std::vector<float>(32000, 0.5f));  // a longer call first leaves nothing behind
    const auto result = mel.compute(audio);
    const auto expected = referenceSpectrogram(audio);
    ASSERT_EQ(result.size(), 128u);
    float highest = -1e30f, lowest = 1e30f;
    for (std::size_t m = 0; m < 128; ++m) {
        ASSERT_EQ(result[m].size(), expected[m].size());
        for (std::size_t t = 0; t < result[m].size(); ++t) {
            EXPECT_NEAR(result[m][t], expected[m][t], 1e-3) << "band " << m << " frame " << t;
            highest = std::max(highest, result[m][t]);
            lowest = std::min(lowest, result[m][t]);
        }
    }
    EXPECT_NEAR(highest - lowest, 2.0f, 1e-5f);
    // Running again gives the same values: nothing carries over between calls.
    EXPECT_EQ(mel.compute(audio), result);
}

TEST(Qwen3LogMel, SilenceGivesMinusOneAndAHalfEverywhere) {
    Qwen3LogMel mel;
    for (const auto& band : mel.compute(std::vector<float>(3200, 0.0f))) {
        for (float v : band) EXPECT_EQ(v, -1.5f);
    }
}

TEST(Qwen3LogMel, TablesFollowTheirDefinitions) {
    Qwen3LogMel mel;
    const auto& window = mel.hannWindow();
    ASSERT_EQ(window.size(), 400u);
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_NEAR(window[200], 1.0f, 1e-6f);  // periodic: the peak is at length / 2
    EXPECT_NEAR(window[100], 0.5f, 1e-6f);

    const auto bank = referenceFilterbank();
    const auto& flat = mel.melFilterbank();
    ASSERT_EQ(flat.size(), 128u * 201u);
    for (std::size_t m = 0; m < 128; ++m) {
        for (std::size_t k = 0; k < 201; ++k) EXPECT_NEAR(flat[m * 201 + k], bank[m][k], 1e-6 + 1e-4 * bank[m][k]) << m << "," << k;
    }
    // Band 0 starts at 0 Hz and band 127 ends at 8000 Hz, the last bin.
    EXPECT_EQ(flat[0], 0.0f);
    EXPECT_NEAR(flat[127 * 201 + 200], 0.0f, 1e-6f);
    EXPECT_GT(flat[127 * 201 + 199], 0.0f);
}

}  // namespace
