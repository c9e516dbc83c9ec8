#pragma once

#include <cstdint>
#include <string_view>

// Fixed numbers of the Kokoro synthesizer and the names and hub locations of its Mandarin
// front end's assets. A local asset file name equals its remote one.
namespace korvane::KokoroAneConstants {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int32_t bosTokenId = 0;
inline constexpr std::int32_t eosTokenId = 0;
// Token ids the text encoder takes, the two boundary ids included.
inline constexpr std::int64_t maxInputTokens = 512;
inline constexpr std::int64_t maxPhonemeLength = maxInputTokens - 2;
// A voice pack has one row per phoneme-sequence length.
inline constexpr std::int64_t voicePackRows = 510;
inline constexpr std::int64_t voicePackCols = 256;
// Cap on the summed predicted durations of one utterance.
inline constexpr std::int64_t maxAcousticFrames = 2000;
inline constexpr float defaultSpeed = 1.0f;
inline constexpr std::string_view defaultVoice = "af_heart";
inline constexpr std::string_view defaultVoiceMandarin = "zf_001";

inline constexpr std::string_view g2pRemoteRepo = "Tessaly/kokoro-82m-coreml";
// Dictionaries and segmentation tables.
inline constexpr std::string_view g2pRemoteSubdir = "ANE-zh/assets";
inline constexpr std::string_view g2pSubdir = "g2p";
inline constexpr std::string_view g2pPinyinSingleFile = "pinyin_single.bin";
inline constexpr std::string_view g2pPinyinSingleRemoteFile = g2pPinyinSingleFile;
inline constexpr std::string_view g2pPinyinPhrasesFile = "pinyin_phrases.bin";
inline constexpr std::string_view g2pPinyinPhrasesRemoteFile = g2pPinyinPhrasesFile;
inline constexpr std::string_view jiebaHmmStartFile = "jieba_hmm_start.bin";
inline constexpr std::string_view jiebaHmmStartRemoteFile = jiebaHmmStartFile;
inline constexpr std::string_view jiebaHmmTransFile = "jieba_hmm_trans.bin";
inline constexpr std::string_view jiebaHmmTransRemoteFile = jiebaHmmTransFile;
inline constexpr std::string_view jiebaHmmEmitFile = "jieba_hmm_emit.bin";
inline constexpr std::string_view jiebaHmmEmitRemoteFile = jiebaHmmEmitFile;

// The polyphone model and its assets.
inline constexpr std::string_view g2pwRemoteSubdir = "ANE-zh/g2pw";
inline constexpr std::string_view g2pwSubdir = "g2pw";
inline constexpr std::string_view g2pwModelBundle = "g2pw.mlmodelc";
inline constexpr std::string_view g2pwVocabFile = "vocab.txt";
inline constexpr std::string_view g2pwVocabRemoteFile = g2pwVocabFile;
inline constexpr std::string_view g2pwPolyphonicCharsFile = "POLYPHONIC_CHARS.txt";
inline constexpr std::string_view g2pwPolyphonicCharsRemoteFile = g2pwPolyphonicCharsFile;

}  // namespace korvane::KokoroAneConstants
