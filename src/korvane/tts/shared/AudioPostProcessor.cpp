#include "korvane/tts/shared/AudioPostProcessor.h"

#include <cmath>

namespace korvane::AudioPostProcessor {

namespace {
// The single-precision constant the filters are defined with, not float(2π).
constexpr float twoPi = 6.283185f;
}  // namespace

void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount, bool smoothing) {
    removeRumble(samples, sampleRate, 80.0f);
    if (deEssAmount < 0.0f && samples.size() >= 3) deEss(samples, sampleRate, 6000.0f, deEssAmount);
    if (smoothing) smoothHighFrequencies(samples, sampleRate, 10000.0f);
}

void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb) {
    if (samples.size() < 3) return;
    const float a = std::pow(10.0f, reductionDb / 40.0f);
    const float w0 = twoPi * cutoffHz / sampleRate;
    const float c = std::cos(w0);
    const float alpha = std::sin(w0) / 1.414f;
    const float k = 2.0f * std::sqrt(a) * alpha;

    const float a0 = (a + 1.0f) - (a - 1.0f) * c + k;
    const float b0 = a * ((a + 1.0f) + (a - 1.0f) * c + k) / a0;
    const float b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0;
    const float b2 = a * ((a + 1.0f) + (a - 1.0f) * c - k) / a0;
    const float a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0;
    const float a2 = ((a + 1.0f) - (a - 1.0f) * c - k) / a0;

    // Transposed direct form II.
    float z1 = 0.0f;
    float z2 = 0.0f;
    for (float& sample : samples) {
        const float x = sample;
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        sample = y;
    }
}

void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz) {
    if (samples.size() < 2) return;
    const float rc = 1.0f / (twoPi * cutoffHz);
    const float dt = 1.0f / sampleRate;
    const float a = rc / (rc + dt);
    float previousInput = samples[0];
    float previousOutput = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const float x = samples[i];
        const float y = a * (previousOutput + x - previousInput);
        previousInput = x;
        previousOutput = y;
        samples[i] = y;
    }
}

void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz) {
    if (samples.size() < 2) return;
    const float rc = 1.0f / (twoPi * cutoffHz);
    const float dt = 1.0f / sampleRate;
    const float a = dt / (dt + rc);
    float previousOutput = samples[0];
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const float y = (1.0f - a) * previousOutput + a * samples[i];
        previousOutput = y;
        samples[i] = y;
    }
}

}  // namespace korvane::AudioPostProcessor
