#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

// Fixed numbers of the Cohere encoder-decoder models: audio limits, windows of long audio,
// layer sizes, the front end's settings, special token ids and the supported languages.
namespace korvane::CohereAsrConfig {

inline constexpr int sampleRate = 16000;
inline constexpr float maxAudioSeconds = 35.0f;
inline constexpr int maxSamples = 560000;
inline constexpr float chunkOverlapSeconds = 5.0f;
inline constexpr float chunkHopSeconds = 30.0f;
inline constexpr int vocabSize = 16384;
inline constexpr int encoderHiddenSize = 1280;
inline constexpr int decoderHiddenSize = 1024;
inline constexpr int numEncoderLayers = 48;
inline constexpr int numDecoderLayers = 8;
inline constexpr int numDecoderHeads = 8;
inline constexpr int headDim = 128;
inline constexpr int maxSeqLen = 108;
inline constexpr int numMelBins = 128;

namespace MelSpec {
inline constexpr int nFFT = 512;
inline constexpr int hopLength = 160;
inline constexpr int nMels = 128;
inline constexpr float fMin = 0.0f;
inline constexpr float fMax = 8000.0f;
inline constexpr float preemphasis = 0.97f;
}  // namespace MelSpec

namespace SpecialTokens {
inline constexpr int unkToken = 0;
inline constexpr int noSpeechToken = 1;
inline constexpr int padToken = 2;
inline constexpr int eosToken = 3;
inline constexpr int startToken = 4;
inline constexpr int pnc = 5;
inline constexpr int startOfContext = 7;
inline constexpr int noitn = 9;
inline constexpr int notimestamp = 11;
inline constexpr int nodiarize = 13;
inline constexpr int emoUndefined = 16;
inline constexpr int wordBoundary = 13764;
}  // namespace SpecialTokens

enum class Language {
    english,
    french,
    german,
    spanish,
    italian,
    portuguese,
    dutch,
    polish,
    greek,
    arabic,
    japanese,
    chinese,
    vietnamese,
    korean
};

// The two-letter code ("en").
std::string_view rawValue(Language language);
// Exact match of a code; anything else (upper case included) gives nothing.
std::optional<Language> languageFromRawValue(std::string_view rawValue);
// All 14, in declaration order.
std::span<const Language> allLanguages();
std::string_view englishName(Language language);
// The language's token in the decoder vocabulary.
int tokenId(Language language);

inline constexpr std::size_t promptLength = 10;
// The decoder prompt: word boundary, start of context, start, undefined emotion, the language
// token twice, punctuation, no inverse normalisation, no timestamps, no diarization.
std::array<int, promptLength> promptSequence(Language language);

}  // namespace korvane::CohereAsrConfig
