#pragma once

#include <array>
#include <cstdint>

// Fixed numbers of the token-and-duration transducer models.
namespace korvane::ASRConstants {

inline constexpr int sampleRate = 16000;
inline constexpr int maxModelSamples = 240000;  // one model window, 15 s
inline constexpr double maxDurationSeconds = 15.0;
inline constexpr double minimumAudioDurationSeconds = 0.3;
inline constexpr int melHopSize = 160;
inline constexpr int encoderSubsampling = 8;
inline constexpr int samplesPerEncoderFrame = melHopSize * encoderSubsampling;
inline constexpr double secondsPerEncoderFrame = 0.08;
inline constexpr int encoderHiddenSize = 1024;
inline constexpr int decoderHiddenSize = 640;
inline constexpr int standardOverlapFrames = 25;  // 2 s between neighbouring chunks
inline constexpr double highWERThreshold = 0.15;
inline constexpr float minConfidence = 0.1f;
inline constexpr float maxConfidence = 1.0f;
// Vocabulary ids of the punctuation tokens.
inline constexpr std::array<int, 3> punctuationTokens{7883, 7952, 7948};

bool isPunctuationToken(int tokenId);

// Encoder frames covering the samples: samples / 1280, rounded up.
std::int64_t calculateEncoderFrames(std::int64_t samples);
// The shortest accepted audio at a rate: rate × 0.3, truncated.
std::int64_t minimumRequiredSamples(std::int64_t sampleRate);

}  // namespace korvane::ASRConstants
