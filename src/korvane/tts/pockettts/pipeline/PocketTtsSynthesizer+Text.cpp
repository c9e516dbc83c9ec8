#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Split.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"

namespace korvane::PocketTtsSynthesizer {

namespace {

using korvane::TextTrimming::trimmingWhitespace;
using korvane::TextTrimming::trimmingWhitespaceAndNewlines;

bool isFrench(PocketTtsLanguage language) {
    return language == PocketTtsLanguage::french24L;
}

struct Replacement {
    std::string_view from;
    std::string_view to;
};

// The sources are disjoint and the results ASCII, so one pass equals replacing set by set.
std::string flattenQuotes(std::string_view text, PocketTtsLanguage language) {
    static constexpr Replacement replacements[] = {
        {"\u2018", "'"},  {"\u2019", "'"},  {"\u201C", "\""}, {"\u201D", "\""},  // every language
        {"\u00AB", "\""}, {"\u00BB", "\""}, {"\u00A0", " "},  {"\u202F", " "},   // French only
    };
    const std::size_t count = isFrench(language) ? std::size(replacements) : 4;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Replacement* found = nullptr;
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            for (std::size_t r = 0; r < count && !found; ++r)
                if (text.substr(i, replacements[r].from.size()) == replacements[r].from) found = &replacements[r];
        if (found) {
            out += found->to;
            i += found->from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::size_t tokenCount(std::string_view text, const SentencePieceTokenizer& tokenizer) {
    return text.empty() ? 0 : tokenizer.encode(text).size();
}

// The most scalars a text within the budget holds. No piece spans more scalars than the longest
// one, so text the vocabulary covers exceeds the budget past this length; text it does not cover
// is held to the same length. Longer texts are then never encoded, which bounds the time and the
// memory of every test by the chunk size.
std::size_t scalarsWithin(const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens) {
    const auto longest = static_cast<std::uint64_t>(std::max<std::size_t>(tokenizer.maxPieceLength(), 1));
    const auto tokens = static_cast<std::uint64_t>(std::max<std::int64_t>(maxTokens, 0));
    if (tokens == 0) return 0;
    if (tokens > std::numeric_limits<std::size_t>::max() / longest) return std::numeric_limits<std::size_t>::max();
    return tokens * longest - 1;  // the marker in front takes one
}

bool exceeds(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens) {
    if (maxTokens < 0) return true;
    if (text.empty()) return false;
    const std::size_t limit = scalarsWithin(tokenizer, maxTokens);
    if (platform::text::scalarCount(text, limit) > limit) return true;
    return static_cast<std::int64_t>(tokenCount(text, tokenizer)) > maxTokens;
}

std::vector<std::string_view> words(std::string_view text) {
    return platform::text::splitOmittingEmpty(text, ' ');
}

// Ends the piece in `current`: trimmed of spaces and tabs, handed to `emit` when something is left.
template <typename Emit>
void endPiece(std::string& current, Emit& emit) {
    std::string piece = trimmingWhitespace(current);
    if (!piece.empty()) emit(std::move(piece));
    current.clear();
}

template <typename Item>
auto appendingTo(std::vector<Item>& out) {
    return [&out](Item item) { out.push_back(std::move(item)); };
}

// Longer words are neither abbreviations nor initials, so the search for the last word stops
// there: a sentence of many full stops and no spaces then costs no more than its length.
constexpr std::size_t longestTestedWord = 64;

// Where trimming would leave the character begin (its size when nothing would be left).
std::size_t contentOffset(std::string_view character) {
    std::size_t offset = 0;
    for (char32_t c : platform::text::scalars(character)) {
        if (!platform::text::isSpaceOrTab(c)) return offset;
        offset += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return character.size();
}

// Whether the full stop that ends `current` follows an abbreviation or an initial; `contentStart`
// is where `current` trimmed of spaces and tabs begins.
bool stopFollowsAbbreviation(std::string_view current, std::size_t contentStart, const std::unordered_set<std::string>& known) {
    const std::string_view withoutStop = current.substr(contentStart, current.size() - 1 - contentStart);
    std::size_t end = withoutStop.size();
    while (end > 0 && withoutStop[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && withoutStop[begin - 1] != ' ') {
        if (end - begin == longestTestedWord) return false;
        --begin;
    }
    const std::string last(end == 0 ? withoutStop : withoutStop.substr(begin, end - begin));
    if (known.count(platform::text::lowercased(last))) return true;
    const auto characters = platform::text::graphemeClusters(last);
    return characters.size() == 1 && platform::text::isUppercase(characters.front());
}

// Calls visit(previous, character, next) for every character, with empty neighbours at the ends.
// Nothing is kept but the three, so long texts cost no memory per character.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    std::string repaired;  // the last character is visited after the walk, so the views must outlive it
    if (!platform::text::isValidUtf8(text)) text = repaired = platform::text::repairUtf8(text);
    std::string_view previous, current;
    platform::text::forEachGrapheme(text, [&](std::string_view next) {
        if (!current.empty()) visit(previous, current, next);
        previous = std::exchange(current, next);
        return true;
    });
    if (!current.empty()) visit(previous, current, std::string_view());
}

// Hands each sentence to `emit` as it ends.
template <typename Emit>
void forEachSentence(std::string_view text, PocketTtsLanguage language, Emit emit) {
    const auto& known = isFrench(language) ? frenchAbbreviations() : abbreviations();
    std::string current;
    std::size_t contentStart = std::string::npos;
    forEachCharacter(text, [&](std::string_view, std::string_view character, std::string_view next) {
        if (contentStart == std::string::npos) {
            if (const std::size_t offset = contentOffset(character); offset < character.size()) contentStart = current.size() + offset;
        }
        current += character;
        bool ends = character == "!" || character == "?";
        if (character == ".") {
            const bool decimalPoint = !next.empty() && platform::text::isNumber(next);
            ends = !decimalPoint && !stopFollowsAbbreviation(current, contentStart, known);
        }
        if (ends) {
            endPiece(current, emit);
            contentStart = std::string::npos;
        }
    });
    endPiece(current, emit);
}

// Hands each clause to `emit` as it ends.
template <typename Emit>
void forEachClause(std::string_view text, Emit emit) {
    std::string current;
    forEachCharacter(text, [&](std::string_view previous, std::string_view character, std::string_view next) {
        current += character;
        if (character != "," && character != ";" && character != ":") return;
        // A comma between two numbers groups digits.
        if (character == "," && !previous.empty() && !next.empty() && platform::text::isNumber(previous) && platform::text::isNumber(next))
            return;
        endPiece(current, emit);
    });
    endPiece(current, emit);
}

// A piece still over the budget (a word longer than it) is cut between characters into the
// longest runs that fit, at least one character each, so that no chunk outgrows what one pass of
// the model takes. The runs are found by doubling and then halving, in time near the piece's
// length; only the characters a run could reach are looked at.
template <typename Emit>
void emitWithinBudget(std::string piece, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens, Emit& emit) {
    if (!exceeds(piece, tokenizer, maxTokens)) {
        emit(std::move(piece));
        return;
    }
    if (!platform::text::isValidUtf8(piece)) piece = platform::text::repairUtf8(piece);
    // No run of more characters than this fits: each holds a scalar at least. A character of more
    // scalars than a run can hold (a long run of combining marks) is cut between them.
    const std::size_t within = std::min(scalarsWithin(tokenizer, maxTokens), piece.size());
    const std::size_t reach = within + 1;
    platform::text::BoundedCharacters characters(piece, within);
    std::vector<std::size_t> bounds;
    for (std::size_t from = 0; from < piece.size();) {
        const std::string_view text = std::string_view(piece).substr(from);
        bounds.assign(1, 0);
        // Nor does one of more bytes than `within` scalars can take.
        for (std::size_t at = from; at < piece.size() && bounds.size() <= reach && at - from <= 4 * within;) {
            at = characters.endOf(at);
            bounds.push_back(at - from);
        }
        const std::size_t count = bounds.size() - 1;
        const auto run = [&](std::size_t end) { return text.substr(0, bounds[end]); };
        const auto fits = [&](std::size_t end) { return !exceeds(run(end), tokenizer, maxTokens); };
        std::size_t good = 1;  // taken even when it does not fit
        std::size_t bad = count + 1;
        while (good < count) {
            const std::size_t probe = std::min(count, 2 * good);
            if (!fits(probe)) {
                bad = probe;
                break;
            }
            good = probe;
        }
        while (bad - good > 1) {
            const std::size_t middle = good + (bad - good) / 2;
            (fits(middle) ? good : bad) = middle;
        }
        std::string kept = trimmingWhitespace(run(good));
        if (!kept.empty()) emit(std::move(kept));
        from += bounds[good];
    }
}

// Hands the pieces of an oversized sentence to `emit` in order.
template <typename Emit>
void cutOversizedSentence(std::string_view sentence, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens, Emit emit) {
    bool emitted = false;
    const auto counted = [&](std::string piece) {
        emitted = true;
        emit(std::move(piece));
    };
    std::string current;
    forEachClause(sentence, [&](std::string clause) {
        std::string candidate = current.empty() ? clause : current + " " + clause;
        if (!exceeds(candidate, tokenizer, maxTokens)) {
            current = std::move(candidate);
            return;
        }
        if (!current.empty()) counted(std::move(current));
        current.clear();
        if (exceeds(clause, tokenizer, maxTokens)) {
            for (auto& piece : splitAtWordBoundaries(clause, tokenizer, maxTokens))
                emitWithinBudget(std::move(piece), tokenizer, maxTokens, counted);
        } else {
            current = std::move(clause);
        }
    });
    if (!current.empty()) counted(std::move(current));
    if (!emitted) emit(std::string(sentence));
}

}  // namespace

const std::unordered_set<std::string>& abbreviations() {
    static const std::unordered_set<std::string> set{"dr",  "mr",  "mrs", "ms",   "prof", "sr",   "jr",   "st",   "vs",
                                                     "etc", "inc", "ltd", "co",   "corp", "dept", "univ", "govt", "approx",
                                                     "avg", "est", "gen", "gov",  "hon",  "sgt",  "cpl",  "pvt",  "capt",
                                                     "lt",  "col", "maj", "cmdr", "adm",  "rev",  "sen",  "rep"};
    return set;
}

const std::unordered_set<std::string>& frenchAbbreviations() {
    static const std::unordered_set<std::string> set{"m",    "mm",  "mme", "mmes", "mlle", "mlles", "mtre", "mtres", "dr",   "drs",
                                                     "pr",   "prs", "me",  "mes",  "st",   "ste",   "sts",  "stes",  "etc",  "cf",
                                                     "ibid", "op",  "cit", "ndlr", "nb",   "p",     "pp",   "vol",   "chap", "tome",
                                                     "fig",  "av",  "bd",  "bld",  "rte",  "no",    "nos"};
    return set;
}

std::vector<std::string> splitSentences(std::string_view text, PocketTtsLanguage language) {
    std::vector<std::string> out;
    forEachSentence(text, language, appendingTo(out));
    return out;
}

std::vector<std::string> splitAtClauseBoundaries(std::string_view text) {
    std::vector<std::string> out;
    forEachClause(text, appendingTo(out));
    return out;
}

std::vector<std::string> splitAtWordBoundaries(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens) {
    // Each group as its words joined by single spaces, with its word count; words are found one
    // at a time.
    std::vector<std::string> groups;
    std::vector<std::size_t> counts;
    std::string group;
    std::size_t count = 0, words = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        if (word.empty()) continue;
        ++words;
        if (count > 0) {
            std::string candidate = group + " " + std::string(word);
            if (!exceeds(candidate, tokenizer, maxTokens)) {
                group = std::move(candidate);
                ++count;
                continue;
            }
            groups.push_back(std::move(group));
            counts.push_back(count);
        }
        group = word;
        count = 1;
    }
    if (words < 2) return {std::string(text)};
    groups.push_back(std::move(group));
    counts.push_back(count);
    // A lone last word takes the word before it as company; the budget is not tested again.
    if (const std::size_t n = groups.size(); n >= 2 && counts[n - 1] == 1 && counts[n - 2] >= 2) {
        std::string& previous = groups[n - 2];
        const std::size_t space = previous.rfind(' ');
        groups[n - 1] = previous.substr(space + 1) + " " + groups[n - 1];
        previous.resize(space);
    }
    return groups;
}

std::vector<std::string> splitOversizedSentence(std::string_view sentence, const SentencePieceTokenizer& tokenizer,
                                                std::int64_t maxTokens) {
    std::vector<std::string> out;
    cutOversizedSentence(sentence, tokenizer, maxTokens, appendingTo(out));
    return out;
}

std::vector<TextChunk> chunkTextWithMetadata(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens,
                                             PocketTtsLanguage language) {
    const std::string cleaned = flattenQuotes(trimmingWhitespaceAndNewlines(text), language);
    if (!exceeds(cleaned, tokenizer, maxTokens)) return {{cleaned, false}};

    // Pieces are merged greedily with the neighbour before them while they share a flag and the
    // joined text fits, as they come: no piece waits for the whole text to be cut.
    std::vector<TextChunk> chunks;
    std::optional<TextChunk> current;
    const auto add = [&](TextChunk next) {
        if (current && next.isMidSentence == current->isMidSentence) {
            std::string joinedText = current->text + " " + next.text;
            if (!exceeds(joinedText, tokenizer, maxTokens)) {
                current->text = std::move(joinedText);
                return;
            }
        }
        if (current) chunks.push_back(std::move(*current));
        current = std::move(next);
    };
    forEachSentence(cleaned, language, [&](std::string sentence) {
        if (!exceeds(sentence, tokenizer, maxTokens)) {
            add({std::move(sentence), false});
            return;
        }
        bool first = true;
        cutOversizedSentence(sentence, tokenizer, maxTokens, [&](std::string part) {
            add({std::move(part), !std::exchange(first, false)});
        });
    });
    if (!current) return {{cleaned, false}};
    chunks.push_back(std::move(*current));
    return chunks;
}

NormalizedText normalizeText(std::string_view text, bool isMidSentence, PocketTtsLanguage language) {
    static const platform::text::TextRegex whiteSpaceRun(std::string_view("\\s+"));
    std::string result = whiteSpaceRun.replaceAll(flattenQuotes(trimmingWhitespaceAndNewlines(text), language), std::string_view(" "));
    if (isMidSentence) return {std::move(result), PocketTtsConstants::longTextExtraFrames};

    auto characters = platform::text::graphemeClusters(result);
    while (!characters.empty() && (characters.back() == "," || characters.back() == ";" || characters.back() == ":")) characters.pop_back();
    std::string stripped;
    for (const auto& character : characters) stripped += character;
    result = trimmingWhitespace(stripped);
    if (!result.empty()) {
        characters = platform::text::graphemeClusters(result);
        if (platform::text::isLetter(characters.front()))
            result = platform::text::uppercased(characters.front()) + result.substr(characters.front().size());
        const std::string& last = characters.back();
        if (last != "." && last != "!" && last != "?") result += '.';
    }
    if (static_cast<std::int64_t>(words(result).size()) < PocketTtsConstants::shortTextWordThreshold)
        return {std::string(8, ' ') + result, PocketTtsConstants::shortTextPadFrames};
    return {std::move(result), PocketTtsConstants::longTextExtraFrames};
}

}  // namespace korvane::PocketTtsSynthesizer
