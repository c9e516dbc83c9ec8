#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/magpie/MagpieLanguage.h"

// The tokenizer files each language reads from the repository's "tokenizer" folder. Every file
// of a language begins with its tokenizer name.
namespace korvane::MagpieTokenizerFiles {

// "english_phoneme", "french_chartokenizer", "mandarin_phoneme", ...
std::string_view tokenizerName(MagpieLanguage language);
// The files a language needs, in download order; never empty.
std::vector<std::string> files(MagpieLanguage language);

// The tokenizer name + "_token2id.json".
std::string tokenMapFile(MagpieLanguage language);
// The tokenizer name + "_phoneme_dict.json" and + "_heteronyms.json".
std::string phonemeDictFile(MagpieLanguage language);
std::string heteronymsFile(MagpieLanguage language);

// Mandarin's dictionaries besides its token map.
inline constexpr std::string_view mandarinPinyinDict = "mandarin_phoneme_pinyin_dict.json";
inline constexpr std::string_view mandarinToneDict = "mandarin_phoneme_tone_dict.json";
inline constexpr std::string_view mandarinAsciiLetterDict = "mandarin_phoneme_ascii_letter_dict.json";
inline constexpr std::string_view mandarinCharDict = "mandarin_pypinyin_char_dict.json";
inline constexpr std::string_view mandarinPhraseDict = "mandarin_pypinyin_phrase_dict.json";
// Fetched with the others; no tokenizer reads it.
inline constexpr std::string_view mandarinJiebaDict = "mandarin_jieba_dict.json";

}  // namespace korvane::MagpieTokenizerFiles
