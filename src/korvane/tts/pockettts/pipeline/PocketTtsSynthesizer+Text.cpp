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

bool exceeds(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens) {
    return static_cast<std::int64_t>(tokenCount(text, tokenizer)) > maxTokens;
}

std::vector<std::string_view> words(std::string_view text) {
    return platform::text::splitOmittingEmpty(text, ' ');
}

std::string joined(const std::vector<std::string_view>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out.push_back(' ');
        out += word;
    }
    return out;
}

// Ends the piece in `current`: trimmed of spaces and tabs, kept when something is left.
void endPiece(std::string& current, std::vector<std::string>& out) {
    std::string piece = trimmingWhitespace(current);
    if (!piece.empty()) out.push_back(std::move(piece));
    current.clear();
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

// Walks the characters and ends a piece after each one where endsHere(characters, index,
// current piece) holds.
template <typename EndsHere>
std::vector<std::string> splitAfter(std::string_view text, EndsHere endsHere) {
    const auto characters = platform::text::graphemeClusters(text);
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        current += characters[i];
        if (endsHere(characters, i, current)) endPiece(current, out);
    }
    endPiece(current, out);
    return out;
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
    const auto& known = isFrench(language) ? frenchAbbreviations() : abbreviations();
    const auto characters = platform::text::graphemeClusters(text);
    std::vector<std::string> out;
    std::string current;
    std::size_t contentStart = std::string::npos;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& character = characters[i];
        if (contentStart == std::string::npos) {
            if (const std::size_t offset = contentOffset(character); offset < character.size()) contentStart = current.size() + offset;
        }
        current += character;
        bool ends = character == "!" || character == "?";
        if (character == ".") {
            const bool decimalPoint = i + 1 < characters.size() && platform::text::isNumber(characters[i + 1]);
            ends = !decimalPoint && !stopFollowsAbbreviation(current, contentStart, known);
        }
        if (ends) {
            endPiece(current, out);
            contentStart = std::string::npos;
        }
    }
    endPiece(current, out);
    return out;
}

std::vector<std::string> splitAtClauseBoundaries(std::string_view text) {
    return splitAfter(text, [](const std::vector<std::string>& characters, std::size_t i, const std::string&) {
        const std::string& character = characters[i];
        if (character != "," && character != ";" && character != ":") return false;
        // A comma between two numbers groups digits.
        return !(character == "," && i > 0 && i + 1 < characters.size() && platform::text::isNumber(characters[i - 1]) &&
                 platform::text::isNumber(characters[i + 1]));
    });
}

std::vector<std::string> splitAtWordBoundaries(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens) {
    const auto all = words(text);
    if (all.size() < 2) return {std::string(text)};
    std::vector<std::vector<std::string_view>> groups;
    std::vector<std::string_view> group;
    std::string groupText;
    for (const std::string_view word : all) {
        std::string candidate = group.empty() ? std::string(word) : groupText + " " + std::string(word);
        if (!group.empty() && exceeds(candidate, tokenizer, maxTokens)) {
            groups.push_back(std::move(group));
            group = {word};
            groupText = word;
        } else {
            group.push_back(word);
            groupText = std::move(candidate);
        }
    }
    if (!group.empty()) groups.push_back(std::move(group));
    // A lone last word takes the word before it as company; the budget is not tested again.
    if (groups.size() >= 2 && groups.back().size() == 1 && groups[groups.size() - 2].size() >= 2) {
        auto& previous = groups[groups.size() - 2];
        groups.back().insert(groups.back().begin(), previous.back());
        previous.pop_back();
    }
    std::vector<std::string> out;
    out.reserve(groups.size());
    for (const auto& g : groups) out.push_back(joined(g));
    return out;
}

// A piece still over the budget (a word longer than it) is cut between characters into the
// longest runs that fit, at least one character each, so that no chunk outgrows what one pass of
// the model takes. The runs are found by doubling and then halving, in time near the piece's length.
void appendWithinBudget(std::string piece, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens, std::vector<std::string>& out) {
    if (!exceeds(piece, tokenizer, maxTokens)) {
        out.push_back(std::move(piece));
        return;
    }
    const auto bounds = platform::text::graphemeBoundaries(piece);
    const std::size_t count = bounds.size() - 1;
    const std::string_view text(piece);
    for (std::size_t start = 0; start < count;) {
        const auto run = [&](std::size_t end) { return text.substr(bounds[start], bounds[end] - bounds[start]); };
        const auto fits = [&](std::size_t end) { return !exceeds(run(end), tokenizer, maxTokens); };
        std::size_t good = start + 1;  // taken even when it does not fit
        std::size_t bad = count + 1;
        while (good < count) {
            const std::size_t probe = std::min(count, start + 2 * (good - start));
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
        if (!kept.empty()) out.push_back(std::move(kept));
        start = good;
    }
}

std::vector<std::string> splitOversizedSentence(std::string_view sentence, const SentencePieceTokenizer& tokenizer,
                                                std::int64_t maxTokens) {
    std::vector<std::string> out;
    std::string current;
    for (const auto& clause : splitAtClauseBoundaries(sentence)) {
        std::string candidate = current.empty() ? clause : current + " " + clause;
        if (!exceeds(candidate, tokenizer, maxTokens)) {
            current = std::move(candidate);
            continue;
        }
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
        if (exceeds(clause, tokenizer, maxTokens)) {
            for (auto& piece : splitAtWordBoundaries(clause, tokenizer, maxTokens)) appendWithinBudget(std::move(piece), tokenizer, maxTokens, out);
        } else {
            current = clause;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    if (out.empty()) out.emplace_back(sentence);
    return out;
}

std::vector<TextChunk> chunkTextWithMetadata(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens,
                                             PocketTtsLanguage language) {
    const std::string cleaned = flattenQuotes(trimmingWhitespaceAndNewlines(text), language);
    if (!exceeds(cleaned, tokenizer, maxTokens)) return {{cleaned, false}};

    std::vector<TextChunk> pieces;
    for (auto& sentence : splitSentences(cleaned, language)) {
        if (!exceeds(sentence, tokenizer, maxTokens)) {
            pieces.push_back({std::move(sentence), false});
            continue;
        }
        auto parts = splitOversizedSentence(sentence, tokenizer, maxTokens);
        for (std::size_t i = 0; i < parts.size(); ++i) pieces.push_back({std::move(parts[i]), i > 0});
    }
    if (pieces.empty()) return {{cleaned, false}};

    // Greedy merge of neighbours that share a flag while the joined text fits.
    std::vector<TextChunk> chunks;
    TextChunk current = std::move(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        TextChunk& next = pieces[i];
        if (next.isMidSentence == current.isMidSentence) {
            std::string joinedText = current.text + " " + next.text;
            if (!exceeds(joinedText, tokenizer, maxTokens)) {
                current.text = std::move(joinedText);
                continue;
            }
        }
        chunks.push_back(std::move(current));
        current = std::move(next);
    }
    chunks.push_back(std::move(current));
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
