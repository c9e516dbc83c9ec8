#include "korvane/tts/styletts2/pipeline/StyleTTS2Phonemizer.h"

#include <algorithm>

#include "korvane/shared/StringUtils.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2TextCleaner.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane {

namespace {

constexpr std::size_t quotedInputCharacters = 40;

StyleTTS2Phonemizer::Lexicon keyedCanonically(const StyleTTS2Phonemizer::Lexicon& lexicon) {
    StyleTTS2Phonemizer::Lexicon keyed;
    keyed.reserve(lexicon.size());
    for (const auto& [word, tokens] : lexicon) keyed.emplace(platform::text::canonicalKey(word), tokens);
    return keyed;
}

bool isWordCharacter(std::string_view character) {
    return character == "'" || character == "-" || platform::text::isLetter(character) || platform::text::isNumber(character);
}

// Punctuation symbols have the ids right after the pad.
bool isPunctuationToken(const std::string& token) {
    const auto& dictionary = StyleTTS2TextCleaner::dictionary();
    static const auto last = static_cast<std::int32_t>(platform::text::graphemeCount(StyleTTS2TextCleaner::punctuation));
    bool punctuation = true;
    platform::text::forEachGrapheme(token, [&](std::string_view character) {
        const auto found = dictionary.find(platform::text::canonicalKey(character));
        punctuation = found != dictionary.end() && found->second >= 1 && found->second <= last;
        return punctuation;  // the first other character settles it
    });
    return punctuation;
}

std::string joined(const std::vector<std::string>& tokens) {
    std::string text;
    for (const auto& token : tokens) text += token;
    return text;
}

std::string joinedWithBlanks(const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text += ' ';
        text += pieces[i];
    }
    return text;
}

}  // namespace

StyleTTS2Phonemizer::StyleTTS2Phonemizer(const Lexicon& wordToPhonemes, const Lexicon& caseSensitiveWordToPhonemes, G2PModel* g2p)
    : wordToPhonemes_(keyedCanonically(wordToPhonemes)),
      caseSensitiveWordToPhonemes_(keyedCanonically(caseSensitiveWordToPhonemes)),
      g2p_(g2p) {
    // Four scalars compose into one at most, so a longer word has no key in either map.
    for (const auto* lexicon : {&wordToPhonemes_, &caseSensitiveWordToPhonemes_}) {
        for (const auto& entry : *lexicon) {
            const std::size_t scalars = platform::text::scalarCount(entry.first, entry.first.size());
            longestWordScalars_ = std::max(longestWordScalars_, 4 * scalars);
        }
    }
}

G2PModel& StyleTTS2Phonemizer::g2p() const {
    return g2p_ ? *g2p_ : G2PModel::shared();
}

namespace {

// Hands the tokens of StyleTTS2Phonemizer::splitWords to `visit` one at a time, without keeping them.
template <typename Visit>
void forEachToken(std::string_view text, Visit visit) {
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) visit(std::move(word));
        word.clear();
    };
    platform::text::forEachGrapheme(text, [&](std::string_view character) {
        if (platform::text::isWhiteSpace(character)) {
            flush();
        } else if (isWordCharacter(character)) {
            word += character;
        } else {
            flush();
            visit(std::string(character));
        }
        return true;
    });
    flush();
}

}  // namespace

std::vector<std::string> StyleTTS2Phonemizer::splitWords(std::string_view text) {
    std::vector<std::string> tokens;
    forEachToken(text, [&](std::string token) { tokens.push_back(std::move(token)); });
    return tokens;
}

std::string StyleTTS2Phonemizer::normalizeKey(std::string_view word) {
    using platform::text::MajorCategory;
    std::u32string kept;
    for (char32_t c : platform::text::scalars(platform::text::lowercased(word))) {
        const auto category = platform::text::majorCategory(c);
        if (category == MajorCategory::letter || category == MajorCategory::mark || platform::text::isDecimalDigit(c) || c == U'\'') {
            kept.push_back(c);
        }
    }
    return platform::text::utf8FromScalars(kept);
}

std::string StyleTTS2Phonemizer::expandMisakiShorthand(std::string_view phonemes) {
    std::string expanded;
    for (const auto& character : platform::text::graphemeClusters(phonemes)) {
        if (character == "A") {
            expanded += "e\u026a";
        } else if (character == "I") {
            expanded += "a\u026a";
        } else if (character == "O") {
            expanded += "o\u028a";
        } else if (character == "W") {
            expanded += "a\u028a";
        } else if (character == "Y") {
            expanded += "\u0254\u026a";
        } else {
            expanded += character;
        }
    }
    return expanded;
}

const std::vector<std::string>* StyleTTS2Phonemizer::lookupLexicon(const std::string& word) const {
    if (platform::text::scalarCount(word, longestWordScalars_) > longestWordScalars_) return nullptr;
    if (!caseSensitiveWordToPhonemes_.empty()) {
        if (const auto found = caseSensitiveWordToPhonemes_.find(platform::text::canonicalKey(word));
            found != caseSensitiveWordToPhonemes_.end())
            return &found->second;
    }
    const std::string key = platform::text::canonicalKey(normalizeKey(word));
    if (key.empty()) return nullptr;
    for (const auto* lexicon : {&caseSensitiveWordToPhonemes_, &wordToPhonemes_}) {
        if (const auto found = lexicon->find(key); found != lexicon->end()) return &found->second;
    }
    return nullptr;
}

std::string StyleTTS2Phonemizer::phonemize(std::string_view text, const std::stop_token& stop, std::size_t tokenLimit) const {
    const std::string trimmed = TextTrimming::trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return {};

    std::size_t tokens = 0;
    std::size_t lexiconHits = 0;
    std::size_t g2pFallbacks = 0;
    bool resolved = false;
    std::vector<std::string> pieces;
    // The ids of the pieces so far, with the pad and the blanks between them, counted piece by
    // piece; a piece that joins the blank before it into one character makes the sum too high, so
    // the whole string is counted again before it ends the walk.
    const std::size_t blankIds = StyleTTS2TextCleaner::encode(" ", false).size();
    std::size_t estimate = 1;
    std::size_t counted = 0;
    const auto pastLimit = [&] {
        for (; counted < pieces.size(); ++counted)
            estimate += StyleTTS2TextCleaner::encode(pieces[counted], false).size() + (counted > 0 ? blankIds : 0);
        return estimate > tokenLimit && StyleTTS2TextCleaner::encode(joinedWithBlanks(pieces), true).size() > tokenLimit;
    };
    // Tokens are made one at a time; past the limit they are only counted.
    bool ended = false;
    forEachToken(trimmed, [&](std::string token) {
        ++tokens;
        if (ended || (ended = pastLimit())) return;
        platform::concurrency::throwIfCancelled(stop);
        if (isPunctuationToken(token)) {
            pieces.push_back(std::move(token));
            resolved = true;
            return;
        }
        if (const auto* entry = lookupLexicon(token); entry && !entry->empty()) {
            pieces.push_back(expandMisakiShorthand(joined(*entry)));
            ++lexiconHits;
            resolved = true;
            return;
        }
        try {
            const auto phonemes = g2p().phonemize(token);
            if (phonemes && !phonemes->empty()) {
                pieces.push_back(expandMisakiShorthand(joined(*phonemes)));
                ++g2pFallbacks;
                resolved = true;
            } else {
                logger_.notice("G2P returned nil for " + StringUtils::quotedExcerpt(token) + "; passing graphemes");
                pieces.push_back(token);
            }
        } catch (const std::exception& error) {
            logger_.warning("G2P failed for " + StringUtils::quotedExcerpt(token) + ": " + platform::describe(error) +
                            "; passing graphemes");
            pieces.push_back(token);
        }
    });
    if (!wordToPhonemes_.empty()) {
        logger_.debug("Phonemized " + std::to_string(tokens) + " tokens \u2014 lexicon hits: " + std::to_string(lexiconHits) +
                      ", G2P fallback: " + std::to_string(g2pFallbacks));
    }
    if (!resolved) {
        throw StyleTTS2Error::phonemizationFailed(
            "no words resolved by lexicon or G2P (input=" + StringUtils::quotedExcerpt(text, quotedInputCharacters) + ")");
    }

    return joinedWithBlanks(pieces);
}

std::vector<std::int32_t> StyleTTS2Phonemizer::encode(std::string_view text) const {
    return StyleTTS2TextCleaner::encode(phonemize(text), true);
}

}  // namespace korvane
