#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "korvane/shared/TextTrimming.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/SentenceSplitter.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

using TextTrimming::trimmingWhitespaceAndNewlines;

constexpr std::array<std::string_view, 6> sentencePunctuation = {"\u3002", "\uFF1F", "\uFF01", ".", "?", "!"};
constexpr std::array<std::string_view, 6> clausePunctuation = {",", ";", ":", "\uFF0C", "\uFF1B", "\uFF1A"};
constexpr std::array<std::string_view, 8> clauseSplitPoints = {",", ";", ":", "\u2014", "\u2013", "\uFF0C", "\uFF1B", "\uFF1A"};
constexpr std::array<std::string_view, 10> conjunctions = {" and ",       " but ", " or ",    " because ",  " however ",
                                                           " therefore ", " so ",  " while ", " although ", " though "};

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), character) != set.end();
}

// Scalars of a character the chunker reads as one, at most: a longer run of combining marks counts
// as several characters and may be cut between them, so that every chunk stays bounded.
constexpr std::size_t longestCharacter = 32;

int estimate(std::size_t characters, double factor) {
    const double codes = std::ceil(factor * static_cast<double>(characters));
    return static_cast<int>(std::min(codes, static_cast<double>(std::numeric_limits<int>::max())));
}

void keepTrimmed(std::string_view text, std::vector<std::string>& out) {
    std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
}

class Splitter {
public:
    explicit Splitter(MagpieLanguage language) : language_(language), factor_(MagpieChunker::codesPerCharacter(language)) {}

    int codes(std::string_view text) const { return MagpieChunker::estimatedCodes(text, language_); }

    // The text's sentences, trimmed, with short ones merged into the one before; each merged
    // sentence is handed to `visit` once no more can join it, so no list of them is kept.
    void forEachMergedSentence(std::string_view text, const std::function<void(const std::string&)>& visit) const {
        std::optional<std::string> pending;
        platform::text::forEachSentence(text, MagpieChunker::sentenceLanguageTag(language_), [&](platform::text::Sentence&& found) {
            std::string sentence = trimmingWhitespaceAndNewlines(found.text);
            if (sentence.empty()) return true;
            if (pending) {
                const int current = codes(sentence);
                const int previous = codes(*pending);
                const long long sum = static_cast<long long>(current) + previous;
                if (sum <= MagpieChunker::maxCodesPerChunk &&
                    (previous < MagpieChunker::mergeBelowCodes || current < MagpieChunker::mergeBelowCodes ||
                     sum <= MagpieChunker::mergeLongLimit)) {
                    *pending += " " + sentence;
                    return true;
                }
                visit(*pending);
            }
            pending = std::move(sentence);
            return true;
        });
        if (pending) visit(*pending);
    }

    void splitIfTooLong(const std::string& text, std::vector<MagpieTextChunk>& chunks) const {
        const int whole = codes(text);
        if (whole <= MagpieChunker::maxCodesPerChunk) {
            chunks.push_back(makeChunk(text, whole));
            return;
        }
        std::vector<std::string> pieces = clauses(text);
        if (anyTooLong(pieces)) pieces = replacingTooLong(pieces, [](const std::string& piece) { return splitOnPhrases(piece); });
        if (anyTooLong(pieces)) pieces = replacingTooLong(pieces, [this](const std::string& piece) { return splitOnWhitespace(piece); });
        for (const auto& piece : pieces) chunks.push_back(makeChunk(piece, codes(piece)));
    }

private:
    static MagpieTextChunk makeChunk(std::string text, int codes) {
        const int pause = MagpieChunker::pauseAfter(text);
        return {std::move(text), codes, pause};
    }

    bool anyTooLong(const std::vector<std::string>& pieces) const {
        return std::any_of(pieces.begin(), pieces.end(),
                           [this](const std::string& piece) { return codes(piece) > MagpieChunker::maxCodesPerChunk; });
    }

    template <typename Split>
    std::vector<std::string> replacingTooLong(const std::vector<std::string>& pieces, Split split) const {
        std::vector<std::string> out;
        for (const auto& piece : pieces) {
            if (codes(piece) <= MagpieChunker::maxCodesPerChunk) {
                out.push_back(piece);
                continue;
            }
            auto parts = split(piece);
            out.insert(out.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        }
        return out;
    }

    // Each clause keeps its closing mark.
    static std::vector<std::string> clauses(const std::string& text) {
        std::vector<std::string> out;
        std::string buffer;
        platform::text::forEachBoundedCharacter(text, longestCharacter, [&](std::string_view character) {
            buffer += character;
            if (isOneOf(character, clauseSplitPoints)) keepTrimmed(std::exchange(buffer, {}), out);
            return true;
        });
        keepTrimmed(buffer, out);
        return out;
    }

    // Cut at the conjunction nearest the middle; the conjunction itself is dropped. The text is
    // lowered character by character and a match counts where it covers whole characters; each
    // phrase's matches are taken left to right without overlap, and of equally near ones the
    // first phrase and then the first match wins. Only the last few characters are kept.
    static std::vector<std::string> splitOnPhrases(const std::string& input) {
        std::string repaired;
        std::string_view text = input;
        if (!platform::text::isValidUtf8(text)) text = repaired = platform::text::repairUtf8(text);
        const std::size_t count = platform::text::boundedCharacterCount(text, longestCharacter);
        std::size_t longest = 0;
        for (const auto phrase : conjunctions) longest = std::max(longest, phrase.size());

        struct Match {
            std::size_t distance, phrase, first;  // its first character
            std::size_t begin, end;               // its bytes in the text
        };
        std::optional<Match> best;
        std::array<std::size_t, conjunctions.size()> nextStart{};  // per phrase, where a match may start
        struct Recent {
            std::string lowered;
            std::size_t begin;
        };
        std::deque<Recent> recent;  // the last characters, no more than a phrase can span
        std::size_t index = 0;      // characters so far
        platform::text::forEachBoundedCharacter(text, longestCharacter, [&](std::string_view character) {
            const auto begin = static_cast<std::size_t>(character.data() - text.data());
            recent.push_back({platform::text::lowercased(character), begin});
            if (recent.size() > longest) recent.pop_front();
            ++index;
            std::string suffix;
            for (std::size_t k = 1; k <= recent.size() && suffix.size() < longest; ++k) {
                const Recent& from = recent[recent.size() - k];
                suffix.insert(0, from.lowered);
                for (std::size_t p = 0; p < conjunctions.size(); ++p) {
                    const std::size_t first = index - k;
                    if (suffix != conjunctions[p] || first < nextStart[p]) continue;
                    nextStart[p] = index;
                    const std::size_t after = count - index;
                    const Match match{first > after ? first - after : after - first, p, first, from.begin, begin + character.size()};
                    if (!best || std::tie(match.distance, match.phrase, match.first) < std::tie(best->distance, best->phrase, best->first))
                        best = match;
                }
            }
            return true;
        });
        if (!best) return {input};
        std::vector<std::string> out;
        keepTrimmed(text.substr(0, best->begin), out);
        keepTrimmed(text.substr(best->end), out);
        return out;
    }

    // Words gathered while their costs fit; a short last piece joins the one before. Each word is
    // packed as it is read, so no list of the words is kept.
    std::vector<std::string> splitOnWhitespace(const std::string& text) const {
        std::vector<std::string> pieces;
        std::string buffer;
        int sum = 0;
        bool anyWord = false;
        const auto pack = [&](const std::string& word, std::size_t length) {
            anyWord = true;
            const int cost = estimate(length + 1, factor_);
            if (sum + static_cast<long long>(cost) > MagpieChunker::maxCodesPerChunk && !buffer.empty()) {
                keepTrimmed(std::exchange(buffer, {}), pieces);
                sum = 0;
            }
            if (!buffer.empty()) buffer += ' ';
            buffer += word;
            sum = static_cast<int>(std::min<long long>(sum + static_cast<long long>(cost), std::numeric_limits<int>::max()));
        };
        std::string word;
        std::size_t wordLength = 0;
        platform::text::forEachBoundedCharacter(text, longestCharacter, [&](std::string_view character) {
            if (!platform::text::isWhiteSpace(character)) {
                word += character;
                ++wordLength;
                return true;
            }
            if (word.empty()) return true;
            pack(word, wordLength);
            word.clear();
            wordLength = 0;
            return true;
        });
        if (!word.empty()) pack(word, wordLength);
        if (!anyWord) return {text};
        keepTrimmed(buffer, pieces);

        if (pieces.size() >= 2) {
            const int last = codes(pieces.back());
            const int previous = codes(pieces[pieces.size() - 2]);
            if (last < MagpieChunker::mergeBelowCodes && last + static_cast<long long>(previous) <= MagpieChunker::maxCodesPerChunk) {
                pieces[pieces.size() - 2] += " " + pieces.back();
                pieces.pop_back();
            }
        }
        return pieces;
    }

    MagpieLanguage language_;
    double factor_;
};

}  // namespace

double MagpieChunker::codesPerCharacter(MagpieLanguage language) {
    switch (language) {
        case MagpieLanguage::vietnamese:
            return 3.0;
        case MagpieLanguage::mandarin:
        case MagpieLanguage::hindi:
            return 7.0;
        case MagpieLanguage::english:
        case MagpieLanguage::spanish:
        case MagpieLanguage::german:
        case MagpieLanguage::french:
        case MagpieLanguage::italian:
            break;
    }
    return 2.3;
}

int MagpieChunker::estimatedCodes(std::string_view text, MagpieLanguage language) {
    return estimate(platform::text::boundedCharacterCount(text, longestCharacter), codesPerCharacter(language));
}

std::string_view MagpieChunker::sentenceLanguageTag(MagpieLanguage language) {
    switch (language) {
        case MagpieLanguage::english:
            return "en";
        case MagpieLanguage::spanish:
            return "es";
        case MagpieLanguage::german:
            return "de";
        case MagpieLanguage::french:
            return "fr";
        case MagpieLanguage::italian:
            return "it";
        case MagpieLanguage::vietnamese:
            return "vi";
        case MagpieLanguage::mandarin:
            return "zh-Hans";
        case MagpieLanguage::hindi:
            return "hi";
    }
    return {};
}

int MagpieChunker::pauseAfter(std::string_view text) {
    std::string last;
    platform::text::forEachBoundedCharacter(text, longestCharacter, [&](std::string_view character) {
        last = character;
        return true;
    });
    if (isOneOf(last, sentencePunctuation)) return pauseSentenceMs;
    if (isOneOf(last, clausePunctuation)) return pauseClauseMs;
    return pauseDefaultMs;
}

std::vector<MagpieTextChunk> MagpieChunker::chunk(std::string_view text, MagpieLanguage language) {
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return {};
    const Splitter splitter(language);
    std::vector<MagpieTextChunk> chunks;
    splitter.forEachMergedSentence(trimmed, [&](const std::string& piece) { splitter.splitIfTooLong(piece, chunks); });
    return chunks;
}

}  // namespace korvane
