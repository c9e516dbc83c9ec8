#pragma once

#include <span>

// In-place clean-up filters for synthesized mono speech, in 32-bit float arithmetic. Filter state
// starts at zero on every call and is never kept between calls.
namespace korvane::AudioPostProcessor {

// The 80 Hz rumble filter; then, for a negative deEssAmount (a cut in dB) and at least three
// samples, a 6000 Hz high shelf of that gain; then, with smoothing, the 10000 Hz low-pass.
void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount, bool smoothing);

// High-shelf biquad (shelf slope 1) of reductionDb above cutoffHz; any gain, boosts too. Fewer
// than three samples are left alone.
void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb);

// One-pole high-pass; the first sample is kept. Fewer than two samples are left alone.
void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz);

// One-pole low-pass seeded with the first sample. Fewer than two samples are left alone.
void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz);

}  // namespace korvane::AudioPostProcessor
