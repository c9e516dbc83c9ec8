#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane/tts/shared/AudioPostProcessor.h"

namespace post = korvane::AudioPostProcessor;

namespace {

std::vector<float> speechLike(std::size_t count, float sampleRate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / sampleRate;
        samples[i] = 0.2f + 0.5f * std::sin(6.283185f * 30.0f * t) + 0.3f * std::sin(6.283185f * 440.0f * t) +
                     0.2f * std::sin(6.283185f * 9000.0f * t);
    }
    return samples;
}

}  // namespace

TEST(AudioPostProcessor, ShortArrays) {
    using Filter = void (*)(std::vector<float>&);
    const std::pair<const char*, Filter> filters[] = {
        {"deEss", [](std::vector<float>& s) { post::deEss(s, 24000, 6000, -6); }},
        {"removeRumble", [](std::vector<float>& s) { post::removeRumble(s, 24000, 80); }},
        {"smoothHighFrequencies", [](std::vector<float>& s) { post::smoothHighFrequencies(s, 24000, 10000); }},
        {"chain", [](std::vector<float>& s) { post::applyTtsPostProcessing(s, 24000, -6, true); }},
    };
    const std::vector<std::vector<float>> inputs = {{}, {0.75f}, {0.75f, -0.5f}};
    for (const auto& [name, filter] : filters) {
        for (const auto& input : inputs) {
            std::vector<float> samples = input;
            filter(samples);
            ASSERT_EQ(samples.size(), input.size());
            const bool filtered = input.size() == 2 && std::string(name) != "deEss";
            EXPECT_EQ(samples != input, filtered) << name << " with " << input.size() << " samples";
            if (!input.empty()) {
                EXPECT_EQ(samples[0], input[0]) << name;
            }
        }
    }

    // The one-pole filters on two samples, against double precision.
    const double dt = 1.0 / 24000.0, rcHigh = 1.0 / (2 * M_PI * 80.0), rcLow = 1.0 / (2 * M_PI * 10000.0);
    std::vector<float> highPassed = {1.0f, 3.0f};
    post::removeRumble(highPassed, 24000, 80);
    EXPECT_NEAR(highPassed[1], rcHigh / (rcHigh + dt) * (3.0 - 1.0), 1e-5);
    std::vector<float> lowPassed = {1.0f, 3.0f};
    post::smoothHighFrequencies(lowPassed, 24000, 10000);
    const double aLow = dt / (dt + rcLow);
    EXPECT_NEAR(lowPassed[1], (1 - aLow) * 1.0 + aLow * 3.0, 1e-5);
}

TEST(AudioPostProcessor, ConstantSignals) {
    std::vector<float> rumble(64, 0.4f);
    post::removeRumble(rumble, 24000, 80);
    EXPECT_EQ(rumble[0], 0.4f);
    for (std::size_t i = 1; i < rumble.size(); ++i) EXPECT_EQ(rumble[i], 0.0f) << i;

    std::vector<float> smooth(64, 0.4f);
    post::smoothHighFrequencies(smooth, 24000, 10000);
    for (float sample : smooth) EXPECT_NEAR(sample, 0.4f, 1e-6f);
}

TEST(AudioPostProcessor, TheChainEqualsItsSteps) {
    const std::vector<float> input = speechLike(2400, 24000);
    struct Case {
        float amount;
        bool smoothing;
        bool shelf;
    };
    for (const Case& c : {Case{-6, false, true}, Case{0, false, false}, Case{3, false, false}, Case{-3, true, true}}) {
        std::vector<float> expected = input;
        post::removeRumble(expected, 24000, 80);
        if (c.shelf) post::deEss(expected, 24000, 6000, c.amount);
        if (c.smoothing) post::smoothHighFrequencies(expected, 24000, 10000);
        std::vector<float> chained = input;
        post::applyTtsPostProcessing(chained, 24000, c.amount, c.smoothing);
        EXPECT_EQ(chained, expected) << c.amount << " " << c.smoothing;
        EXPECT_NE(chained, input);
    }
}

TEST(AudioPostProcessor, ShelfMatchesADoublePrecisionReference) {
    for (const auto& [sampleRate, cutoff, gainDb] : {std::tuple{24000.0, 6000.0, -6.0}, {44100.0, 6000.0, -12.0}, {24000.0, 3000.0, 4.0}}) {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 6.283185 * cutoff / sampleRate;
        const double c = std::cos(w0), k = 2 * std::sqrt(a) * std::sin(w0) / 1.414;
        const double a0 = (a + 1) - (a - 1) * c + k;
        const double b0 = a * ((a + 1) + (a - 1) * c + k) / a0;
        const double b1 = -2 * a * ((a - 1) + (a + 1) * c) / a0;
        const double b2 = a * ((a + 1) + (a - 1) * c - k) / a0;
        const double a1 = 2 * ((a - 1) - (a + 1) * c) / a0;
        const double a2 = ((a + 1) - (a - 1) * c - k) / a0;

        // A high shelf: unity at 0 Hz, the full gain at the Nyquist frequency.
        EXPECT_NEAR((b0 + b1 + b2) / (1 + a1 + a2), 1.0, 1e-9);
        EXPECT_NEAR((b0 - b1 + b2) / (1 - a1 + a2), std::pow(10.0, gainDb / 20.0), 1e-9);

        // Five samples of the impulse response fix all five coefficients.
        std::vector<float> impulse(32, 0.0f);
        impulse[0] = 1.0f;
        post::deEss(impulse, static_cast<float>(sampleRate), static_cast<float>(cutoff), static_cast<float>(gainDb));
        double z1 = 0, z2 = 0;
        for (std::size_t i = 0; i < impulse.size(); ++i) {
            const double x = i == 0 ? 1.0 : 0.0;
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            EXPECT_NEAR(impulse[i], y, 1e-6) << gainDb << " dB, sample " << i;
        }
    }
}
