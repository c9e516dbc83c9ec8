#pragma once

#include <array>
#include <cstdint>

// Fixed numbers of the StyleTTS2 models and of the glue around them.
namespace korvane::StyleTTS2Constants {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t hopSamples = 300;
// Cut off the end of every synthesized waveform.
inline constexpr std::int64_t tailTrimSamples = 50;
// Padded token length of the default BERT and sampler models.
inline constexpr std::int64_t defaultBertTokens = 57;
// Padded token lengths of their bucket variants, searched in this order.
inline constexpr std::array<std::int64_t, 3> bucketTokenSizes = {64, 128, 256};
// The mel filterbank is built for 16 kHz although the audio is 24 kHz.
inline constexpr std::int64_t melFilterSampleRate = 16000;
inline constexpr std::int64_t melNFFT = 2048;
inline constexpr std::int64_t melWinLength = 1200;
inline constexpr std::int64_t melHopLength = 300;
inline constexpr std::int64_t melNMels = 80;
inline constexpr float melLogEpsilon = 1e-5f;
inline constexpr float melLogMean = -4.0f;
inline constexpr float melLogStd = 4.0f;
inline constexpr std::int64_t diffusionSteps = 5;
inline constexpr double sigmaMin = 0.0001;
inline constexpr double sigmaMax = 3.0;
inline constexpr double rhoSchedule = 9.0;
inline constexpr float defaultAlpha = 0.3f;
inline constexpr float defaultBeta = 0.7f;
// A style vector: the acoustic half (for the decoders), then the prosodic half.
inline constexpr std::int64_t styleDim = 256;
inline constexpr std::int64_t refSplit = 128;
// The aligned features are delayed by one frame before the F0 and decoder stages.
inline constexpr bool applyHifiganAsrShift = true;

}  // namespace korvane::StyleTTS2Constants
