#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"

#include <algorithm>
#include <array>
#include <optional>

#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3Patterns.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane::Supertonic3TextChunker {

namespace {

using TextTrimming::trimmingWhitespace;
using TextTrimming::trimmingWhitespaceAndNewlines;

constexpr std::array<std::string_view, 21> abbreviations = {"Dr.", "Mr.",   "Mrs.", "Ms.",   "Prof.", "Sr.",  "Jr.",
                                                            "St.", "Ave.",  "Rd.",  "Blvd.", "Dept.", "Inc.", "Ltd.",
                                                            "Co.", "Corp.", "etc.", "vs.",   "i.e.",  "e.g.", "Ph.D."};

std::int64_t length(std::string_view text) {
    return static_cast<std::int64_t>(platform::text::boundedCharacterCount(text, Supertonic3Constants::longestCharacter));
}

const std::optional<platform::text::TextRegex>& paragraphBreak() {
    static const auto regex = Supertonic3Patterns::compiled(u"\\n\\s*\\n");
    return regex;
}

const std::optional<platform::text::TextRegex>& sentenceEnd() {
    static const auto regex = Supertonic3Patterns::compiled(u"([.!?])\\s+");
    return regex;
}

std::string utf8(std::u16string_view text, std::size_t start, std::size_t end) {
    return platform::text::toUtf8(text.substr(start, end - start));
}

std::vector<std::string> splitParagraphs(std::string_view text) {
    if (!paragraphBreak()) return {std::string(text)};
    const std::u16string units = platform::text::toUtf16(text);
    const auto matches = paragraphBreak()->findAll(std::u16string_view(units));
    if (matches.empty()) return {std::string(text)};
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    for (const auto& match : matches) {
        paragraphs.push_back(utf8(units, start, match.range().start));
        start = match.range().end;
    }
    if (start < units.size()) paragraphs.push_back(utf8(units, start, units.size()));
    return paragraphs;
}

// The shared packing rule: a piece that does not fit behind the current chunk (with its joiner)
// starts a new one. The chunk's length is the sum of its parts', not counted again each time.
class Packer {
public:
    Packer(std::int64_t maxLen, std::vector<std::string>& out) : maxLen_(maxLen), out_(out) {}

    void add(const std::string& piece, std::string_view joiner) {
        const std::int64_t pieceLength = length(piece);
        const auto joinerLength = static_cast<std::int64_t>(joiner.size());
        if (currentLength_ + pieceLength + joinerLength > maxLen_ && !current_.empty()) {
            out_.push_back(std::move(current_));
            current_.clear();
            currentLength_ = 0;
        } else if (!current_.empty()) {
            current_ += joiner;
            currentLength_ += joinerLength;
        }
        current_ += piece;
        currentLength_ += pieceLength;
    }

    void flush() {
        auto trimmed = trimmingWhitespaceAndNewlines(current_);
        if (!trimmed.empty()) out_.push_back(std::move(trimmed));
        current_.clear();
        currentLength_ = 0;
    }

private:
    std::int64_t maxLen_;
    std::vector<std::string>& out_;
    std::string current_;
    std::int64_t currentLength_ = 0;
};

bool isWhiteSpace(char32_t c) {
    return platform::text::isWhiteSpace(c);
}

void packWords(std::string_view text, std::int64_t maxLen, std::vector<std::string>& out) {
    Packer packer(maxLen, out);
    std::string word;
    for (char32_t c : platform::text::scalars(text)) {
        if (isWhiteSpace(c)) {
            if (!word.empty()) packer.add(word, " ");
            word.clear();
        } else {
            platform::text::appendUtf8(word, c);
        }
    }
    if (!word.empty()) packer.add(word, " ");
    packer.flush();
}

void packCommas(std::string_view text, std::int64_t maxLen, std::vector<std::string>& out) {
    Packer packer(maxLen, out);
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        const std::string piece = trimmingWhitespaceAndNewlines(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        if (length(piece) > maxLen) {
            packer.flush();
            packWords(piece, maxLen, out);
        } else {
            packer.add(piece, ", ");
        }
    }
    packer.flush();
}

void packSentences(std::string_view text, std::int64_t maxLen, std::vector<std::string>& out) {
    Packer packer(maxLen, out);
    for (const auto& sentence : splitSentences(text)) {
        const std::string trimmed = trimmingWhitespaceAndNewlines(sentence);
        if (trimmed.empty()) continue;
        if (length(trimmed) > maxLen) {
            packer.flush();
            packCommas(trimmed, maxLen, out);
        } else {
            packer.add(trimmed, " ");
        }
    }
    packer.flush();
}

// UTF-16 units of a candidate's end that decide whether it ends with an abbreviation: more than
// the longest one.
constexpr std::size_t abbreviationTail = 16;

// The blanks that trimming removes; all of them are single UTF-16 units.
bool isSpaceOrTab(char16_t unit) {
    return platform::text::isSpaceOrTab(static_cast<char32_t>(unit));
}

bool endsWithAbbreviation(std::string_view candidate) {
    for (auto abbreviation : abbreviations)
        if (candidate.ends_with(abbreviation)) return true;
    return false;
}

}  // namespace

std::vector<std::string> splitSentences(std::string_view text) {
    if (!sentenceEnd()) return {std::string(text)};
    const std::u16string units = platform::text::toUtf16(text);
    std::vector<std::string> sentences;
    std::size_t start = 0;
    bool matched = false;
    // The matches are visited, not kept: a run of abbreviations has one at every word.
    sentenceEnd()->search(std::u16string_view(units), [&](platform::text::TextRegexMatch&& match) {
        matched = true;
        // Only the end of the candidate is compared, so a bounded tail of it stands in for it: a
        // run of abbreviations then costs no more than its length.
        std::size_t contentEnd = match.range().start;
        while (contentEnd > start && isSpaceOrTab(units[contentEnd - 1])) --contentEnd;
        const std::size_t tailStart = std::max(start, contentEnd > abbreviationTail ? contentEnd - abbreviationTail : 0);
        const std::string candidate = trimmingWhitespace(utf8(units, tailStart, match.range().start)) + match.text(1);
        if (endsWithAbbreviation(candidate)) return true;
        sentences.push_back(utf8(units, start, match.range().end));
        start = match.range().end;
        return true;
    });
    if (!matched) return {std::string(text)};
    if (start < units.size()) sentences.push_back(utf8(units, start, units.size()));
    if (sentences.empty()) return {std::string(text)};
    return sentences;
}

std::vector<std::string> chunk(std::string_view text, std::int64_t maxLen) {
    // Invalid sequences become U+FFFD first, so that every chunk is valid text.
    const std::string trimmed = trimmingWhitespaceAndNewlines(platform::text::repairUtf8(text));
    if (trimmed.empty()) return {};
    std::vector<std::string> chunks;
    for (const auto& paragraph : splitParagraphs(trimmed)) {
        const std::string body = trimmingWhitespaceAndNewlines(paragraph);
        if (body.empty()) continue;
        if (length(body) <= maxLen) {
            chunks.push_back(body);
        } else {
            packSentences(body, maxLen, chunks);
        }
    }
    return chunks;
}

}  // namespace korvane::Supertonic3TextChunker
