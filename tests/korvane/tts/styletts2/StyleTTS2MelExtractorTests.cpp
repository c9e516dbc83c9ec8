#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "korvane/tts/styletts2/pipeline/StyleTTS2MelExtractor.h"

namespace {

using korvane::StyleTTS2MelExtractor;

constexpr int fftLength = 2048, bins = 1025, bands = 80, hop = 300, windowLength = 1200;

// The same spectrogram in double precision with a plain DFT, written from the definitions.
struct Reference {
    static std::vector<double> edges() {
        auto toMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
        const double top = toMel(8000.0);
        std::vector<double> hz(bands + 2);
        for (int i = 0; i < bands + 2; ++i) hz[i] = (std::pow(10.0, top * i / (bands + 1) / 2595.0) - 1.0) * 700.0;
        return hz;
    }

    static std::vector<double> filterbank() {
        const auto hz = edges();
        std::vector<double> weights(bands * bins, 0.0);
        for (int b = 0; b < bands; ++b) {
            for (int j = 0; j < bins; ++j) {
                const double u = j * 8000.0 / 1024;
                if (u < hz[b] || u > hz[b + 2]) continue;
                weights[b * bins + j] = u <= hz[b + 1] ? (u - hz[b]) / (hz[b + 1] - hz[b]) : (hz[b + 2] - u) / (hz[b + 2] - hz[b + 1]);
            }
        }
        return weights;
    }

    static std::vector<double> spectrogram(const std::vector<float>& audio) {
        const int pad = fftLength / 2, n = static_cast<int>(audio.size());
        std::vector<double> padded;
        for (int k = pad; k >= 1; --k) padded.push_back(audio[k]);
        padded.insert(padded.end(), audio.begin(), audio.end());
        for (int m = 0; m < pad; ++m) padded.push_back(audio[n - 2 - m]);
        const int frames = n / hop + 1;

        std::vector<double> cosines(fftLength), sines(fftLength), window(fftLength, 0.0);
        for (int k = 0; k < fftLength; ++k) {
            cosines[k] = std::cos(2 * std::numbers::pi * k / fftLength);
            sines[k] = std::sin(2 * std::numbers::pi * k / fftLength);
        }
        for (int i = 0; i < windowLength; ++i) window[424 + i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / windowLength);
        const auto weights = filterbank();

        std::vector<double> mel(bands * frames);
        std::vector<double> frame(fftLength), power(bins);
        for (int t = 0; t < frames; ++t) {
            for (int i = 0; i < fftLength; ++i) frame[i] = padded[t * hop + i] * window[i];
            for (int k = 0; k < bins; ++k) {
                double re = 0, im = 0;
                for (int i = 0; i < fftLength; ++i) {
                    const int phase = (k * i) % fftLength;
                    re += frame[i] * cosines[phase];
                    im -= frame[i] * sines[phase];
                }
                power[k] = re * re + im * im;
            }
            for (int b = 0; b < bands; ++b) {
                double energy = 0;
                for (int k = 0; k < bins; ++k) energy += weights[b * bins + k] * power[k];
                mel[b * frames + t] = (std::log(1e-5 + energy) + 4.0) / 4.0;
            }
        }
        return mel;
    }
};

// A 3000 Hz tone in a little noise.
std::vector<float> toneInNoise(std::size_t samples) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> audio(samples);
    for (std::size_t i = 0; i < samples; ++i)
        audio[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 3000.0 * static_cast<double>(i) / 24000.0)) + noise(rng);
    return audio;
}

TEST(StyleTTS2MelExtractorTest, MatchesADoublePrecisionDft) {
    const auto audio = toneInNoise(2400);
    const auto result = StyleTTS2MelExtractor::standard().compute(audio);
    ASSERT_EQ(result.frames, 9);
    const auto expected = Reference::spectrogram(audio);
    ASSERT_EQ(result.mel.size(), expected.size());
    // Normalised log values; 2e-4 is an energy error of 0.08 %.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(result.mel[i], expected[i], 2e-4) << "band " << i / 9 << " frame " << i % 9;

    // The tone sits in the bin the 16 kHz filterbank calls 2000 Hz.
    const auto edges = Reference::edges();
    std::size_t loudest = 0;
    for (std::size_t b = 0; b < bands; ++b)
        if (result.mel[b * 9 + 4] > result.mel[loudest * 9 + 4]) loudest = b;
    EXPECT_NEAR(edges[loudest + 1], 2000.0, 90.0);
}

TEST(StyleTTS2MelExtractorTest, BuildsTheWindowAndTheFilterbankFor16kHz) {
    const auto extractor = StyleTTS2MelExtractor::standard();
    EXPECT_EQ(extractor.nFreqBins(), bins);
    const auto& window = extractor.window();
    ASSERT_EQ(window.size(), 2048u);
    EXPECT_EQ(window[423], 0.0f);
    EXPECT_EQ(window[424], 0.0f);
    EXPECT_NEAR(window[424 + 600], 1.0f, 1e-7f);
    EXPECT_GT(window[1623], 0.0f);
    EXPECT_EQ(window[1624], 0.0f);
    EXPECT_TRUE(std::all_of(window.begin(), window.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }));

    const auto edges = Reference::edges();
    EXPECT_EQ(edges.front(), 0.0);
    EXPECT_NEAR(edges.back(), 8000.0, 1e-9);
    EXPECT_NEAR(edges[1], 22.12, 0.005);
    EXPECT_NEAR(edges[2], 44.94, 0.005);
    EXPECT_NEAR(edges[3], 68.48, 0.005);

    const auto& filterbank = extractor.melFilterbankFlat();
    const auto expected = Reference::filterbank();
    ASSERT_EQ(filterbank.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(filterbank[i], expected[i], 1e-4) << "band " << i / bins << " bin " << i % bins;
    // Band 0 covers bins 1 to 5 (7.8125 to 39.0625 Hz); bin 1024 is 8000 Hz, at the top band's
    // upper edge (which single precision puts a hair above it).
    for (int j = 0; j < 8; ++j) EXPECT_EQ(filterbank[j] > 0.0f, j >= 1 && j <= 5) << j;
    EXPECT_NEAR(filterbank[79 * bins + 1024], 0.0f, 1e-5f);
    EXPECT_GT(filterbank[79 * bins + 1023], 0.01f);
}

TEST(StyleTTS2MelExtractorTest, CountsOneFramePerHopPlusOne) {
    const auto extractor = StyleTTS2MelExtractor::standard();
    const struct {
        std::size_t samples;
        std::int64_t frames;
    } cases[] = {{0, 1}, {1, 1}, {299, 1}, {300, 2}, {1000, 4}, {24000, 81}};
    for (const auto& c : cases) {
        const auto result = extractor.compute(toneInNoise(c.samples));
        EXPECT_EQ(result.frames, c.frames) << c.samples;
        EXPECT_EQ(result.mel.size(), static_cast<std::size_t>(c.frames * bands)) << c.samples;
        EXPECT_TRUE(std::all_of(result.mel.begin(), result.mel.end(), [](float v) { return std::isfinite(v); })) << c.samples;
    }
}

TEST(StyleTTS2MelExtractorTest, SilenceGivesTheFloorInEveryBand) {
    const float floor = (std::log(1e-5f) + 4.0f) / 4.0f;
    EXPECT_NEAR(floor, -1.878231f, 1e-6f);
    for (const auto& audio : {std::vector<float>{}, std::vector<float>(600, 0.0f)}) {
        const auto result = StyleTTS2MelExtractor::standard().compute(audio);
        EXPECT_EQ(result.mel, std::vector<float>(result.frames * bands, floor));
    }
}

TEST(StyleTTS2MelExtractorTest, PadsByMirroring) {
    const struct {
        std::vector<float> x;
        std::int64_t pad;
        std::vector<float> expected;
    } cases[] = {
        {{1, 2, 3, 4}, 2, {3, 2, 1, 2, 3, 4, 3, 2}},
        {{1, 2}, 3, {2, 2, 2, 1, 2, 1, 1, 1}},
        {{1}, 2, {1, 1, 1, 1, 1}},
        {{1, 2, 3}, 0, {1, 2, 3}},
        {{}, 2, {0, 0, 0, 0}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(StyleTTS2MelExtractor::reflectPad(c.x, c.pad), c.expected) << c.x.size() << " by " << c.pad;
    EXPECT_THROW(StyleTTS2MelExtractor::reflectPad(std::vector<float>{1}, -1), std::invalid_argument);
}

TEST(StyleTTS2MelExtractorTest, RefusesAConfigurationItCannotRun) {
    const StyleTTS2MelExtractor::Parameters base{.nFFT = 2048,
                                                 .winLength = 1200,
                                                 .hopLength = 300,
                                                 .nMels = 80,
                                                 .filterSampleRate = 16000,
                                                 .mean = -4,
                                                 .std = 4,
                                                 .logEpsilon = 1e-5f};
    auto with = [&](auto change) {
        auto parameters = base;
        change(parameters);
        return parameters;
    };
    using P = StyleTTS2MelExtractor::Parameters;
    EXPECT_THROW(StyleTTS2MelExtractor(with([](P& p) { p.nFFT = 1000, p.winLength = 800; })), std::invalid_argument);
    EXPECT_THROW(StyleTTS2MelExtractor(with([](P& p) { p.winLength = 4096; })), std::invalid_argument);
    EXPECT_THROW(StyleTTS2MelExtractor(with([](P& p) { p.hopLength = 0; })), std::invalid_argument);
    EXPECT_THROW(StyleTTS2MelExtractor(with([](P& p) { p.nMels = 0; })), std::invalid_argument);
    // Bounded sizes whose product once built filterbanks of any size.
    EXPECT_THROW(StyleTTS2MelExtractor(with([](P& p) { p.nFFT = 1 << 17; })), std::invalid_argument);
    try {
        StyleTTS2MelExtractor(with([](P& p) { p.nMels = 8192; }));
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "StyleTTS2MelExtractor: 8192 bands make a filterbank of 8396800 weights, above the limit of 4194304");
    }
    // A small configuration works end to end: 8-point frames, 3 bands.
    const StyleTTS2MelExtractor small(
        {.nFFT = 8, .winLength = 8, .hopLength = 4, .nMels = 3, .filterSampleRate = 16000, .mean = 0, .std = 1, .logEpsilon = 1e-5f});
    const auto result = small.compute(std::vector<float>{1, -1, 1, -1, 1, -1, 1, -1});
    EXPECT_EQ(result.frames, 3);
    EXPECT_EQ(result.mel.size(), 9u);
}

}  // namespace
