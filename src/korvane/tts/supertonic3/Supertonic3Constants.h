#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The numbers the Supertonic-3 models fix, with the language tags the text front end accepts.
// tts.json, when it decodes, replaces the first four (Supertonic3Config).
namespace korvane::Supertonic3Constants {

inline constexpr std::int64_t sampleRate = 44100;
inline constexpr std::int64_t baseChunkSize = 512;
inline constexpr std::int64_t chunkCompressFactor = 6;
inline constexpr std::int64_t latentDim = 24;
inline constexpr std::int64_t ttlStyleTokens = 50;
inline constexpr std::int64_t ttlStyleDim = 256;
inline constexpr std::int64_t dpStyleTokens = 8;
inline constexpr std::int64_t dpStyleDim = 16;
inline constexpr std::int64_t textEmbDim = 256;
inline constexpr std::int64_t textTFixed = 128;
inline constexpr std::int64_t defaultTotalSteps = 8;
inline constexpr float defaultSpeed = 1.05f;
inline constexpr float defaultSilenceDuration = 0.3f;
inline constexpr std::int64_t maxChunkLengthLatin = 110;
inline constexpr std::int64_t maxChunkLengthCJK = 90;
// Scalars of a character the text front end counts as one, at most: a longer run of combining
// marks counts as several and may be cut between them. Half the model's width, so one fits with
// its tags.
inline constexpr std::size_t longestCharacter = static_cast<std::size_t>(textTFixed) / 2;

// The 32 tags in their fixed order (the order shows in the unsupported-language text).
const std::vector<std::string>& availableLanguages();
// "ko" and "ja": chunked at maxChunkLengthCJK.
const std::set<std::string>& cjkLanguages();
// Exact, case-sensitive.
bool isAvailable(std::string_view language);

}  // namespace korvane::Supertonic3Constants
