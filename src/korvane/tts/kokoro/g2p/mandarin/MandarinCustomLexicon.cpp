#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"

#include <algorithm>
#include <unordered_set>

#include "korvane/shared/StringUtils.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinBopomofoMap.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/sys/FileIO.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

const std::string prefix = "MandarinCustomLexicon: ";

KokoroAneError failure(const std::string& detail) {
    return KokoroAneError::inputProcessingFailed(prefix + detail);
}

bool isSpaceOrTab(char32_t c) {
    return platform::text::isSpaceOrTab(c);
}

// The characters a bopomofo token may hold: those of the encoder's symbols, the tone digits and
// the punctuation the front end passes through.
const std::unordered_set<std::string>& allowedBopomofoCharSet() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> characters = MandarinBopomofoMap::allowedPunctuation();
        for (const auto* map : {&MandarinBopomofoMap::initialMap(), &MandarinBopomofoMap::finalMap()}) {
            for (const auto& [spelling, symbol] : *map) {
                const auto bounds = MandarinCharacters::boundaries(symbol);
                for (std::size_t k = 0; k + 1 < bounds.size(); ++k) characters.insert(symbol.substr(bounds[k], bounds[k + 1] - bounds[k]));
            }
        }
        for (const char digit : {'1', '2', '3', '4', '5'}) characters.insert(std::string(1, digit));
        return characters;
    }();
    return set;
}

MandarinCustomLexicon::Token parseToken(const std::string& token, const std::string& word) {
    if (token.empty()) throw failure(StringUtils::quotedExcerpt(word) + " has an empty token");
    const auto first = MandarinCharacters::firstCharacter(token);
    if (first == "@") {
        const std::string_view rest = std::string_view(token).substr(first.size());
        if (rest.empty()) throw failure(StringUtils::quotedExcerpt(word) + " has a bare '@' token");
        const auto bounds = MandarinCharacters::boundaries(rest);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const auto character = rest.substr(bounds[k], bounds[k + 1] - bounds[k]);
            if (!allowedBopomofoCharSet().contains(MandarinCharacters::key(character)))
                throw failure(StringUtils::quotedExcerpt(word) + " bopomofo token contains char " + StringUtils::quotedExcerpt(character) +
                              " that is not in the v1.1-zh vocab");
        }
        return MandarinCustomLexicon::Token::ofBopomofo(std::string(rest));
    }
    const auto syllable = MandarinPinyinNormalizer::parseDigitForm(token);
    if (!syllable)
        throw failure(StringUtils::quotedExcerpt(word) + " has invalid pinyin token " + StringUtils::quotedExcerpt(token) +
                      " (expected base+tone-digit, e.g. 'zi4')");
    if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false))
        throw failure(StringUtils::quotedExcerpt(word) + " token " + StringUtils::quotedExcerpt(token) +
                      " parsed but MandarinBopomofoMap can't encode it");
    return MandarinCustomLexicon::Token::ofSyllable(*syllable);
}

// The fields of a line between runs of white-space characters.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    const auto bounds = MandarinCharacters::boundaries(line);
    std::size_t fieldStart = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        if (!platform::text::isWhiteSpace(line.substr(bounds[k], bounds[k + 1] - bounds[k]))) continue;
        if (bounds[k] > fieldStart) out.emplace_back(line.substr(fieldStart, bounds[k] - fieldStart));
        fieldStart = bounds[k + 1];
    }
    if (line.size() > fieldStart) out.emplace_back(line.substr(fieldStart));
    return out;
}

}  // namespace

MandarinCustomLexicon::Token MandarinCustomLexicon::Token::ofSyllable(MandarinPinyinNormalizer::Syllable syllable) {
    Token token;
    token.kind = Kind::syllable;
    token.syllable = std::move(syllable);
    return token;
}

MandarinCustomLexicon::Token MandarinCustomLexicon::Token::ofBopomofo(std::string text) {
    Token token;
    token.kind = Kind::bopomofo;
    token.bopomofo = std::move(text);
    return token;
}

MandarinCustomLexicon::MandarinCustomLexicon() : data_(std::make_shared<Data>()) {}

MandarinCustomLexicon::MandarinCustomLexicon(Keyed, Entries entries) {
    auto data = std::make_shared<Data>();
    data->entries = std::move(entries);
    for (const auto& [word, tokens] : data->entries)
        data->maxKeyCharCount = std::max(data->maxKeyCharCount, static_cast<std::int64_t>(MandarinCharacters::count(word)));
    data_ = std::move(data);
}

MandarinCustomLexicon::MandarinCustomLexicon(const Entries& entries)
    : MandarinCustomLexicon(Keyed{}, [&] {
          Entries keyed;
          for (const auto& [word, tokens] : entries) keyed.insert_or_assign(MandarinCharacters::key(word), tokens);
          return keyed;
      }()) {}

MandarinCustomLexicon::MandarinCustomLexicon(const TokenTexts& entries)
    : MandarinCustomLexicon(Keyed{}, [&] {
          // In word order, so the error reported first does not depend on hashing.
          OrderedTexts ordered(entries.begin(), entries.end());
          std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
          return parsedEntries(ordered);
      }()) {}

const MandarinCustomLexicon& MandarinCustomLexicon::empty() {
    static const MandarinCustomLexicon lexicon;
    return lexicon;
}

MandarinCustomLexicon::Entries MandarinCustomLexicon::parsedEntries(const OrderedTexts& entries) {
    Entries parsed;
    for (const auto& [word, texts] : entries) {
        if (word.empty()) throw failure("empty word");
        if (texts.empty()) throw failure(StringUtils::quotedExcerpt(word) + " has no tokens");
        std::vector<Token> tokens;
        tokens.reserve(texts.size());
        for (const auto& text : texts) tokens.push_back(parseToken(text, word));
        parsed.insert_or_assign(MandarinCharacters::key(word), std::move(tokens));
    }
    return parsed;
}

MandarinCustomLexicon MandarinCustomLexicon::parse(std::string_view text) {
    if (!platform::text::isValidUtf8(text)) throw failure("text is not valid UTF-8");
    OrderedTexts ordered;
    std::unordered_set<std::string> words;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t feed = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, feed - start);
        if (feed < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        start = feed + 1;
        ++lineNumber;

        line = MandarinCharacters::trimmed(line, isSpaceOrTab);
        if (line.empty() || MandarinCharacters::firstCharacter(line) == "#") continue;
        auto parts = fields(line);
        if (parts.size() < 2) throw failure("line " + std::to_string(lineNumber) + " has no tokens: " + StringUtils::quotedExcerpt(line));
        if (!words.insert(MandarinCharacters::key(parts.front())).second)
            throw failure("duplicate word " + StringUtils::quotedExcerpt(parts.front()) + " on line " + std::to_string(lineNumber));
        std::string word = std::move(parts.front());
        parts.erase(parts.begin());
        ordered.emplace_back(std::move(word), std::move(parts));
    }
    return MandarinCustomLexicon(Keyed{}, parsedEntries(ordered));
}

MandarinCustomLexicon MandarinCustomLexicon::load(const std::filesystem::path& file) {
    const auto contents = platform::sys::readFile(file);
    if (!platform::text::isValidUtf8(contents)) throw failure("file is not valid UTF-8 at " + file.string());
    return parse(contents);
}

MandarinCustomLexicon MandarinCustomLexicon::merged(const MandarinCustomLexicon& other) const {
    Entries entries = this->entries();
    for (const auto& [word, tokens] : other.entries()) entries.insert_or_assign(word, tokens);
    return MandarinCustomLexicon(Keyed{}, std::move(entries));
}

std::optional<MandarinCustomLexicon::Match> MandarinCustomLexicon::longestMatch(const std::vector<std::string>& chars,
                                                                                std::int64_t start) const {
    if (isEmpty() || start < 0 || start >= static_cast<std::int64_t>(chars.size())) return std::nullopt;
    const auto from = static_cast<std::size_t>(start);
    const auto longest = std::min<std::int64_t>(static_cast<std::int64_t>(chars.size()) - start, maxKeyCharCount());
    std::string word;
    for (std::int64_t length = longest; length >= 1; --length) {
        word.clear();
        for (std::size_t k = from; k < from + static_cast<std::size_t>(length); ++k) word += chars[k];
        const auto found = entries().find(MandarinCharacters::key(word));
        if (found != entries().end()) return Match{length, found->second};
    }
    return std::nullopt;
}

bool MandarinCustomLexicon::operator==(const MandarinCustomLexicon& other) const {
    return data_ == other.data_ || (data_->maxKeyCharCount == other.data_->maxKeyCharCount && data_->entries == other.data_->entries);
}

}  // namespace korvane
