#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// The languages of the multilingual grapheme-to-phoneme model.
enum class MultilingualG2PLanguage {
    americanEnglish,
    britishEnglish,
    spanish,
    french,
    hindi,
    italian,
    japanese,
    brazilianPortuguese,
    mandarinChinese,
};

// The language code: "eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz", "cmn".
std::string_view rawValue(MultilingualG2PLanguage language);
// The same code, under the name the model knows it by.
std::string_view charsiuCode(MultilingualG2PLanguage language);
// "<" + code + ">: ", the text put before a word.
std::string prefix(MultilingualG2PLanguage language);
// Exactly the nine codes; nothing otherwise.
std::optional<MultilingualG2PLanguage> multilingualG2PLanguageFromRawValue(std::string_view rawValue);
// The language of a Kokoro voice by its first two characters ("af" and "am" American English,
// ... "zf" and "zm" Mandarin), compared case-sensitively; nothing for a shorter name or another pair.
std::optional<MultilingualG2PLanguage> multilingualG2PLanguageFromKokoroVoice(std::string_view voice);
// In declaration order.
std::span<const MultilingualG2PLanguage> allMultilingualG2PLanguages();

}  // namespace korvane
