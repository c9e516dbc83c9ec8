#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The Qwen3 recognizer's fixed numbers and the languages it can be told to transcribe.
namespace korvane::Qwen3AsrConfig {

inline constexpr int sampleRate = 16000;
inline constexpr int numMelBins = 128;
inline constexpr int melWindowSize = 100;
inline constexpr int convDownsampleFactor = 8;
inline constexpr int outputFramesPerWindow = 13;
inline constexpr int encoderDModel = 896;
inline constexpr int encoderOutputDim = 1024;
inline constexpr int encoderNumLayers = 18;
inline constexpr int encoderNumHeads = 14;
inline constexpr int hiddenSize = 1024;
inline constexpr int intermediateSize = 3072;
inline constexpr int numDecoderLayers = 28;
inline constexpr int numAttentionHeads = 16;
inline constexpr int numKVHeads = 8;
inline constexpr int headDim = 128;
inline constexpr int vocabSize = 151936;
inline constexpr double ropeTheta = 1000000.0;
inline constexpr std::array<int, 3> mropeSection{24, 20, 20};
inline constexpr std::int32_t audioStartTokenId = 151669;
inline constexpr std::int32_t audioEndTokenId = 151670;
inline constexpr std::int32_t audioTokenId = 151676;
inline constexpr std::int32_t asrTextTokenId = 151704;
inline constexpr std::array<std::int32_t, 2> eosTokenIds{151643, 151645};
inline constexpr std::int32_t imStartTokenId = 151644;
inline constexpr std::int32_t imEndTokenId = 151645;
inline constexpr std::int32_t systemTokenId = 8948;
inline constexpr std::int32_t userTokenId = 872;
inline constexpr std::int32_t assistantTokenId = 77091;
inline constexpr std::int32_t newlineTokenId = 198;
inline constexpr int maxSequenceLength = 4096;
inline constexpr double maxAudioSeconds = 30.0;
inline constexpr int maxCacheSeqLen = 512;

constexpr bool isEosToken(std::int64_t id) {
    return id == eosTokenIds[0] || id == eosTokenIds[1];
}

// In declaration order, which is also the order names are searched in.
enum class Language {
    chinese,
    english,
    cantonese,
    arabic,
    german,
    french,
    spanish,
    portuguese,
    indonesian,
    italian,
    korean,
    russian,
    thai,
    vietnamese,
    japanese,
    turkish,
    hindi,
    malay,
    dutch,
    swedish,
    danish,
    finnish,
    polish,
    czech,
    filipino,
    persian,
    greek,
    hungarian,
    macedonian,
    romanian,
};

std::span<const Language> allLanguages();
std::string_view rawValue(Language language);
std::string_view englishName(Language language);
// Exact code match ("zh", "yue", ...).
std::optional<Language> languageFromRawValue(std::string_view rawValue);
// A code or an English name in any letter case.
std::optional<Language> languageFrom(std::string_view text);
// The ids that tell the model which language to write.
std::span<const std::int32_t> taskTokens(Language language);

}  // namespace korvane::Qwen3AsrConfig
