#pragma once

#include <cstdint>
#include <limits>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane/shared/AppLogger.h"

namespace korvane {

class G2PModel;

// English text to IPA for StyleTTS2: words and punctuation split apart, each word's phonemes taken
// from the lexicon (the case-sensitive map first) or else from the English G2P model, the pieces
// joined by one space. Holds no mutable state; safe from any thread.
class StyleTTS2Phonemizer {
public:
    using Lexicon = std::unordered_map<std::string, std::vector<std::string>>;

    // `g2p` absent: G2PModel::shared(). Empty maps give a G2P-only phonemizer.
    StyleTTS2Phonemizer(const Lexicon& wordToPhonemes, const Lexicon& caseSensitiveWordToPhonemes, G2PModel* g2p = nullptr);

    // The IPA of the text; empty for text of white space only. A word neither the lexicon nor G2P
    // resolves goes in as written (G2P errors are logged, not thrown). Throws
    // StyleTTS2Error::phonemizationFailed when no word and no punctuation token was resolved, and
    // CancellationError when `stop` is requested before a token. Stops after the first token that
    // takes the encoded IPA past `tokenLimit` ids, so a text too long to speak is not read to its end.
    std::string phonemize(std::string_view text, const std::stop_token& stop = {},
                          std::size_t tokenLimit = std::numeric_limits<std::size_t>::max()) const;
    // The ids of phonemize(text), after the pad.
    std::vector<std::int32_t> encode(std::string_view text) const;

    // Words (runs of letters, numbers, "'" and "-") and every other character that is not white
    // space alone, in order.
    static std::vector<std::string> splitWords(std::string_view text);
    // Lower-cased, then only letters, marks, decimal digits and "'" kept.
    static std::string normalizeKey(std::string_view word);
    // The Misaki diphthong letters A, I, O, W and Y written out in IPA.
    static std::string expandMisakiShorthand(std::string_view phonemes);

private:
    // The entry found first, even when its array is empty; nothing when there is none. A word of
    // more than four times the longest key's scalars (four compose into one at most) is not looked
    // up, so no key is built from a long one; such a word made mostly of what the key drops, like
    // hyphens, goes to G2P instead.
    const std::vector<std::string>* lookupLexicon(const std::string& word) const;
    G2PModel& g2p() const;

    AppLogger logger_{"StyleTTS2Phonemizer"};
    // Keyed in NFC, so canonically equivalent spellings meet.
    Lexicon wordToPhonemes_;
    Lexicon caseSensitiveWordToPhonemes_;
    std::size_t longestWordScalars_ = 0;
    G2PModel* g2p_;
};

}  // namespace korvane
