#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"

namespace korvane::MagpieTokenizerFiles {

std::string_view tokenizerName(MagpieLanguage language) {
    switch (language) {
        case MagpieLanguage::english:
            return "english_phoneme";
        case MagpieLanguage::spanish:
            return "spanish_phoneme";
        case MagpieLanguage::german:
            return "german_phoneme";
        case MagpieLanguage::french:
            return "french_chartokenizer";
        case MagpieLanguage::italian:
            return "italian_phoneme";
        case MagpieLanguage::vietnamese:
            return "vietnamese_phoneme";
        case MagpieLanguage::mandarin:
            return "mandarin_phoneme";
        case MagpieLanguage::hindi:
            return "hindi_chartokenizer";
    }
    return {};
}

std::string tokenMapFile(MagpieLanguage language) {
    return std::string(tokenizerName(language)) + "_token2id.json";
}

std::string phonemeDictFile(MagpieLanguage language) {
    return std::string(tokenizerName(language)) + "_phoneme_dict.json";
}

std::string heteronymsFile(MagpieLanguage language) {
    return std::string(tokenizerName(language)) + "_heteronyms.json";
}

std::vector<std::string> files(MagpieLanguage language) {
    switch (language) {
        case MagpieLanguage::french:
        case MagpieLanguage::hindi:
            return {tokenMapFile(language)};
        case MagpieLanguage::german:
            return {tokenMapFile(language), phonemeDictFile(language), heteronymsFile(language)};
        case MagpieLanguage::mandarin:
            return {tokenMapFile(language),        std::string(mandarinPinyinDict),
                    std::string(mandarinToneDict), std::string(mandarinAsciiLetterDict),
                    std::string(mandarinCharDict), std::string(mandarinPhraseDict),
                    std::string(mandarinJiebaDict)};
        case MagpieLanguage::english:
        case MagpieLanguage::spanish:
        case MagpieLanguage::italian:
        case MagpieLanguage::vietnamese:
            break;
    }
    return {tokenMapFile(language), phonemeDictFile(language)};
}

}  // namespace korvane::MagpieTokenizerFiles
