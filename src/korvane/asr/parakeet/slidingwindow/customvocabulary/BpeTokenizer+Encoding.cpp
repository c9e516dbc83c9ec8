// Encoding a text: normalised, marked at word starts, split into characters and merged by rank.
#include <algorithm>
#include <limits>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

constexpr std::string_view wordStart = "\u2581";

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::vector<int> BpeTokenizer::encode(std::string_view text, bool) const {
    const std::string normalized = platform::text::compatibilityComposed(platform::text::lowercased(text));

    // One symbol per character of "▁" + the text with every space made "▁"; -1 stands for a
    // character nothing knows, which no merge can take.
    std::vector<int> symbols;
    symbols.reserve(normalized.size() + 1);
    if (isAscii(normalized)) {
        // Every ASCII character is a character of its own, except CR LF.
        symbols.push_back(wordStartSymbol_);
        for (std::size_t i = 0; i < normalized.size(); ++i) {
            const char c = normalized[i];
            if (c == ' ') {
                symbols.push_back(wordStartSymbol_);
            } else if (c == '\r' && i + 1 < normalized.size() && normalized[i + 1] == '\n') {
                symbols.push_back(symbolOf("\r\n"));
                ++i;
            } else {
                symbols.push_back(asciiSymbols_[static_cast<unsigned char>(c)]);
            }
        }
    } else {
        std::string marked(wordStart);
        marked.reserve(normalized.size() * 2 + wordStart.size());
        for (char c : normalized) {
            if (c == ' ')
                marked += wordStart;
            else
                marked += c;
        }
        const auto boundaries = platform::text::graphemeBoundaries(marked);
        for (std::size_t i = 1; i < boundaries.size(); ++i) {
            const std::string_view character = std::string_view(marked).substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]);
            symbols.push_back(symbolOf(platform::text::canonicalKey(character)));
        }
    }

    // Each round merges every non-overlapping occurrence, leftmost first, of the adjacent pair
    // with the lowest rank.
    std::vector<int> next;
    next.reserve(symbols.size());
    while (symbols.size() >= 2) {
        const MergeStep* best = nullptr;
        std::uint64_t bestPair = 0;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            if (symbols[i] < 0 || symbols[i + 1] < 0) continue;
            const std::uint64_t pair = pairKey(symbols[i], symbols[i + 1]);
            const auto found = mergeSteps_.find(pair);
            if (found != mergeSteps_.end() && (!best || found->second.rank < best->rank)) {
                best = &found->second;
                bestPair = pair;
            }
        }
        if (!best) break;
        next.clear();
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            if (i + 1 < symbols.size() && symbols[i] >= 0 && symbols[i + 1] >= 0 && pairKey(symbols[i], symbols[i + 1]) == bestPair) {
                next.push_back(best->merged);
                ++i;
            } else {
                next.push_back(symbols[i]);
            }
        }
        symbols.swap(next);
    }

    std::vector<int> ids;
    ids.reserve(symbols.size());
    for (int symbol : symbols) ids.push_back(symbol < 0 ? unknownId_ : tokenIds_[static_cast<std::size_t>(symbol)]);
    return ids;
}

}  // namespace korvane
