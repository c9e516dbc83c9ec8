#include "korvane/tts/ssml/SSMLProcessor.h"

#include <algorithm>
#include <array>
#include <variant>

#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/ssml/SSMLTagParser.h"
#include "korvane/tts/ssml/SayAsInterpreter.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Split.h"
#include "platform/text/Unicode.h"

namespace korvane::SSMLProcessor {

namespace {

// Apostrophes join a word; a lone one is a word of its own.
constexpr std::array<std::string_view, 5> phoneticApostropheCharacters = {"'", "\u02BC", "\u201B", "\u2035", "\u2032"};

bool isWordCharacter(const std::string& character) {
    using namespace platform::text;
    if (isLetter(character) || isNumber(character)) return true;
    if (std::find(phoneticApostropheCharacters.begin(), phoneticApostropheCharacters.end(), character) !=
        phoneticApostropheCharacters.end())
        return true;
    return anyScalar(character, isEmojiPresentation) || anyScalar(character, isEmoji);
}

// Counts the words that end in a stretch of text; a word still open at its end stays open.
struct WordCounter {
    std::size_t count = 0;
    bool inWord = false;

    void walk(std::string_view text) {
        for (const auto& character : platform::text::graphemeClusters(text)) {
            if (isWordCharacter(character)) {
                inWord = true;
            } else if (inWord) {
                ++count;
                inWord = false;
            }
        }
    }
};

std::vector<std::string> phonemeTokens(std::string_view ph) {
    const std::string trimmed = TextTrimming::trimmingWhitespace(ph);
    if (trimmed.find(' ') == std::string::npos) return {trimmed};
    const auto pieces = platform::text::splitOmittingEmpty(trimmed, ' ');
    return {pieces.begin(), pieces.end()};
}

// The value is well-formed UTF-8 (it comes from the repaired text), so each scalar is its lead
// byte and the continuation bytes after it.
std::vector<std::string> scalarTokens(std::string_view ph) {
    std::vector<std::string> tokens;
    for (std::size_t start = 0; start < ph.size();) {
        std::size_t end = start + 1;
        while (end < ph.size() && (static_cast<unsigned char>(ph[end]) & 0xC0) == 0x80) ++end;
        tokens.emplace_back(ph.substr(start, end - start));
        start = end;
    }
    return tokens;
}

}  // namespace

SSMLProcessingResult process(std::string_view text) {
    if (text.find('<') == std::string_view::npos) return {std::string(text), {}};

    // The parser's ranges count bytes of the repaired text.
    const std::string source = platform::text::repairUtf8(text);
    std::vector<SSMLParsedTag> tags = SSMLTagParser::parse(source);
    std::reverse(tags.begin(), tags.end());

    // Elements never overlap, so the output is built front to back; each override remembers where
    // its word starts in the output, and the words are counted there once the text is whole.
    std::string output;
    std::vector<std::pair<std::size_t, TtsPhoneticOverride>> placed;
    std::size_t cursor = 0;
    for (const auto& tag : tags) {
        output.append(source, cursor, tag.range.start - cursor);
        cursor = tag.range.end;
        if (const auto* sub = std::get_if<SSMLParsedTag::Sub>(&tag.type)) {
            output += sub->alias;
        } else if (const auto* sayAs = std::get_if<SSMLParsedTag::SayAs>(&tag.type)) {
            output += SayAsInterpreter::interpret(sayAs->content, sayAs->interpretAs, sayAs->format);
        } else if (const auto* phoneme = std::get_if<SSMLParsedTag::Phoneme>(&tag.type)) {
            TtsPhoneticOverride phoneticOverride{0, phonemeTokens(phoneme->ph), scalarTokens(phoneme->ph), phoneme->ph,
                                                 TextTrimming::trimmingWhitespace(phoneme->content)};
            placed.emplace_back(output.size(), std::move(phoneticOverride));
            output += phoneme->content;
        }
    }
    output.append(source, cursor);

    WordCounter counter;
    std::size_t counted = 0;
    for (auto& [position, phoneticOverride] : placed) {
        counter.walk(std::string_view(output).substr(counted, position - counted));
        counted = position;
        phoneticOverride.wordIndex = counter.count;
    }

    // Equal indices keep the last element first.
    std::vector<TtsPhoneticOverride> overrides;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) overrides.push_back(std::move(it->second));
    std::stable_sort(overrides.begin(), overrides.end(),
                     [](const TtsPhoneticOverride& a, const TtsPhoneticOverride& b) { return a.wordIndex < b.wordIndex; });
    return {std::move(output), std::move(overrides)};
}

}  // namespace korvane::SSMLProcessor
