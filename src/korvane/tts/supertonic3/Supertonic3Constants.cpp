#include "korvane/tts/supertonic3/Supertonic3Constants.h"

#include <algorithm>

namespace korvane::Supertonic3Constants {

const std::vector<std::string>& availableLanguages() {
    static const std::vector<std::string> languages = {"en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et",
                                                       "fi", "fr", "hi", "hr", "hu", "id", "it", "lt", "lv", "nl", "pl",
                                                       "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"};
    return languages;
}

const std::set<std::string>& cjkLanguages() {
    static const std::set<std::string> languages = {"ko", "ja"};
    return languages;
}

bool isAvailable(std::string_view language) {
    const auto& languages = availableLanguages();
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

}  // namespace korvane::Supertonic3Constants
