#pragma once

#include <cstdint>
#include <string_view>

// Fixed numbers of the PocketTTS models and of the synthesis loop around them.
namespace korvane::PocketTtsConstants {

inline constexpr std::int64_t audioSampleRate = 24000;
inline constexpr std::int64_t samplesPerFrame = 1920;  // one Mimi step: 80 ms
inline constexpr std::int64_t latentDim = 32;
inline constexpr std::int64_t transformerDim = 1024;
inline constexpr std::int64_t vocabSize = 4001;
inline constexpr std::int64_t embeddingDim = 1024;
inline constexpr std::int64_t numLsdSteps = 8;
inline constexpr float temperature = 0.7f;
// A logit strictly above this ends the speech.
inline constexpr float eosThreshold = -4.0f;
inline constexpr std::int64_t shortTextPadFrames = 3;
inline constexpr std::int64_t longTextExtraFrames = 1;
inline constexpr std::int64_t extraFramesAfterDetection = 2;
inline constexpr std::int64_t shortTextWordThreshold = 5;
inline constexpr std::int64_t maxTokensPerChunk = 50;
inline constexpr std::int64_t kvCacheMaxLen = 512;
inline constexpr std::string_view defaultVoice = "alba";
inline constexpr std::int64_t voicePromptLength = 125;  // 10 s of prompt audio
inline constexpr std::string_view defaultModelsSubdirectory = "Models";

}  // namespace korvane::PocketTtsConstants
