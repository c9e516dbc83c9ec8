#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

#include <unordered_map>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/text/Unicode.h"

namespace korvane::MandarinPinyinNormalizer {

namespace {

struct Mark {
    char plain;
    int tone;  // 0: the letter carries no tone
};

// Keys are NFC, as the characters looked up are.
const std::unordered_map<std::string, Mark>& table() {
    static const std::unordered_map<std::string, Mark> marks = {
        {"ā", {'a', 1}}, {"á", {'a', 2}}, {"ǎ", {'a', 3}}, {"à", {'a', 4}},  //
        {"ē", {'e', 1}}, {"é", {'e', 2}}, {"ě", {'e', 3}}, {"è", {'e', 4}},  //
        {"ī", {'i', 1}}, {"í", {'i', 2}}, {"ǐ", {'i', 3}}, {"ì", {'i', 4}},  //
        {"ō", {'o', 1}}, {"ó", {'o', 2}}, {"ǒ", {'o', 3}}, {"ò", {'o', 4}},  //
        {"ū", {'u', 1}}, {"ú", {'u', 2}}, {"ǔ", {'u', 3}}, {"ù", {'u', 4}},  //
        {"ǖ", {'v', 1}}, {"ǘ", {'v', 2}}, {"ǚ", {'v', 3}}, {"ǜ", {'v', 4}},  //
        {"ü", {'v', 0}},                                                     //
        {"ń", {'n', 2}}, {"ň", {'n', 3}}, {"ǹ", {'n', 4}},                   //
        {"ḿ", {'m', 2}},
    };
    return marks;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

Syllable normalize(std::string_view text) {
    Syllable syllable{std::string(), 5, false};
    // Dictionary readings without marks are plain ASCII.
    if (isAscii(text)) {
        syllable.base = text;
        return syllable;
    }
    const auto bounds = MandarinCharacters::boundaries(text);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const auto character = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
        const auto mark = character.size() == 1 ? table().end() : table().find(MandarinCharacters::key(character));
        if (mark == table().end()) {
            syllable.base += character;
            continue;
        }
        syllable.base += mark->second.plain;
        if (mark->second.tone != 0) syllable.tone = mark->second.tone;
    }
    return syllable;
}

std::optional<Syllable> parseDigitForm(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto bounds = MandarinCharacters::boundaries(text);
    const auto last = text.substr(bounds[bounds.size() - 2]);
    if (last.size() != 1 || last[0] < '1' || last[0] > '5') return std::nullopt;
    const auto rest = platform::text::lowercased(text.substr(0, bounds[bounds.size() - 2]));
    if (rest.empty()) return std::nullopt;
    Syllable syllable{std::string(), last[0] - '0', false};
    const auto restBounds = MandarinCharacters::boundaries(rest);
    for (std::size_t k = 0; k + 1 < restBounds.size(); ++k) {
        const auto character = std::string_view(rest).substr(restBounds[k], restBounds[k + 1] - restBounds[k]);
        if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z') {
            syllable.base += character[0];
        } else if (MandarinCharacters::key(character) == "ü") {
            syllable.base += 'v';
        } else {
            return std::nullopt;
        }
    }
    return syllable;
}

}  // namespace korvane::MandarinPinyinNormalizer
