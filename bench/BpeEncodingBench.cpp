// Byte-pair encoding of short phrases (1 to 3 words, as the vocabulary rescorer encodes
// transcript spans) with a description of realistic size: 1,024 pieces learnt from a word list,
// so common words merge down to one or two pieces and names stay in several. Target: at least
// 100,000 phrases per second on one core. Beside it, for scale:
// - the text layer's front end alone (lower-case, NFKC, characters), the floor of any encoder;
// - the same merges with each rank found by scanning the merge list, as a reader without an
//   index would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "platform/text/Normalization.h"
#include "platform/text/Unicode.h"

namespace {

const char* const commonWords[] = {
    "the",      "of",     "and",    "to",     "in",        "is",        "you",     "that",     "it",      "he",      "was",
    "for",      "on",     "are",    "as",     "with",      "his",       "they",    "at",       "be",      "this",    "have",
    "from",     "or",     "one",    "had",    "by",        "word",      "but",     "not",      "what",    "all",     "were",
    "we",       "when",   "your",   "can",    "said",      "there",     "use",     "an",       "each",    "which",   "she",
    "do",       "how",    "their",  "if",     "will",      "up",        "other",   "about",    "out",     "many",    "then",
    "them",     "these",  "so",     "some",   "her",       "would",     "make",    "like",     "him",     "into",    "time",
    "has",      "look",   "two",    "more",   "write",     "go",        "see",     "number",   "no",      "way",     "could",
    "people",   "my",     "than",   "first",  "water",     "been",      "call",    "who",      "oil",     "its",     "now",
    "find",     "long",   "down",   "day",    "did",       "get",       "come",    "made",     "may",     "part",    "over",
    "new",      "sound",  "take",   "only",   "little",    "work",      "know",    "place",    "year",    "live",    "me",
    "back",     "give",   "most",   "very",   "after",     "thing",     "our",     "just",     "name",    "good",    "sentence",
    "man",      "think",  "say",    "great",  "where",     "help",      "through", "much",     "before",  "line",    "right",
    "too",      "mean",   "old",    "any",    "same",      "tell",      "boy",     "follow",   "came",    "want",    "show",
    "also",     "around", "form",   "three",  "small",     "set",       "put",     "end",      "does",    "another", "well",
    "large",    "must",   "big",    "even",   "such",      "because",   "turn",    "here",     "why",     "ask",     "went",
    "men",      "read",   "need",   "land",   "different", "home",      "us",      "move",     "try",     "kind",    "hand",
    "picture",  "again",  "change", "off",    "play",      "spell",     "air",     "away",     "animal",  "house",   "point",
    "page",     "letter", "mother", "answer", "found",     "study",     "still",   "learn",    "should",  "america", "world",
    "high",     "every",  "near",   "add",    "food",      "between",   "own",     "below",    "country", "plant",   "last",
    "school",   "father", "keep",   "tree",   "never",     "start",     "city",    "earth",    "eye",     "light",   "thought",
    "head",     "under",  "story",  "saw",    "left",      "few",       "while",   "along",    "might",   "close",   "something",
    "seem",     "next",   "hard",   "open",   "example",   "begin",     "life",    "always",   "those",   "both",    "paper",
    "together", "got",    "group",  "often",  "run",       "important", "until",   "children", "side",    "feet",    "car",
    "mile",     "night",  "walk",   "white",  "sea",       "began",     "grow",    "took",     "river",   "four",    "carry",
    "state",    "once",   "book",   "hear",   "stop",      "without",   "second",  "later",    "miss",    "idea",    "enough",
    "eat",      "face",   "watch",  "far",    "indian",    "really",    "almost",  "let",      "above",   "girl",    "sometimes",
    "mountain", "cut",    "young",  "talk",   "soon",      "list",      "song",    "being",    "leave",   "family",  "meeting",
    "model",    "server", "deploy",
};

// Words the list lacks: names and jargon, as a custom vocabulary holds them.
const char* const rareWords[] = {"kubernetes", "Ravik", "Korvane", "Tessaly", "Zoë", "pytorch", "Nguyen", "GraphQL", "Dvořák", "webhook"};

// A byte-pair description learnt from the common words, each counted as if its frequency fell
// with its rank, until it has `pieces` tokens.
std::string learntDescription(std::size_t pieces) {
    struct Word {
        std::vector<std::string> symbols;
        long count;
    };
    std::vector<Word> words;
    std::map<std::string, int> vocab{{"<unk>", 0}};
    const auto addToken = [&](const std::string& token) { vocab.try_emplace(token, static_cast<int>(vocab.size())); };
    // Each word with a few English endings, rarer than the word itself, so the merges learn
    // endings too and the list does not run out of merges before the pieces are there.
    const std::pair<const char*, long> endings[] = {{"", 1}, {"s", 2}, {"ing", 3}, {"ed", 4}, {"er", 6}, {"ly", 9}};
    long rank = 1;
    for (const char* word : commonWords) {
        for (const auto& [ending, rarity] : endings) {
            Word w{{"\u2581"}, 100000 / rank / rarity};
            for (const auto& c : platform::text::graphemeClusters(std::string(word) + ending)) w.symbols.push_back(c);
            for (const auto& s : w.symbols) addToken(s);
            words.push_back(std::move(w));
        }
        ++rank;
    }
    for (char c = 'a'; c <= 'z'; ++c) addToken(std::string(1, c));
    std::vector<std::pair<std::string, std::string>> merges;
    while (vocab.size() < pieces) {
        std::map<std::pair<std::string, std::string>, long> counts;
        for (const auto& w : words)
            for (std::size_t i = 0; i + 1 < w.symbols.size(); ++i) counts[{w.symbols[i], w.symbols[i + 1]}] += w.count;
        if (counts.empty()) break;
        const auto best =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        merges.push_back(best);
        addToken(best.first + best.second);
        for (auto& w : words) {
            std::vector<std::string> next;
            for (std::size_t i = 0; i < w.symbols.size(); ++i) {
                if (i + 1 < w.symbols.size() && w.symbols[i] == best.first && w.symbols[i + 1] == best.second) {
                    next.push_back(best.first + best.second);
                    ++i;
                } else {
                    next.push_back(w.symbols[i]);
                }
            }
            w.symbols = std::move(next);
        }
    }
    // Pad with pieces no text reaches, should the words run out of merges first.
    for (int i = 0; vocab.size() < pieces; ++i) addToken("<extra_" + std::to_string(i) + ">");

    std::string json = R"({"model": {"type": "BPE", "vocab": {)";
    bool first = true;
    for (const auto& [token, id] : vocab) {
        json += (first ? "\"" : ", \"") + token + "\": " + std::to_string(id);
        first = false;
    }
    json += R"(}, "merges": [)";
    for (std::size_t i = 0; i < merges.size(); ++i) json += (i ? ", \"" : "\"") + merges[i].first + " " + merges[i].second + "\"";
    return json + "]}}";
}

const korvane::BpeTokenizer& tokenizer() {
    static const korvane::BpeTokenizer t = korvane::BpeTokenizer::parse(learntDescription(1024));
    return t;
}

// 1 to 3 words, mostly common ones, one in ten with a rare word, some capitalised.
const std::vector<std::string>& phrases() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        const std::size_t common = std::size(commonWords);
        unsigned seed = 12345;
        const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        for (int i = 0; i < 4096; ++i) {
            const unsigned length = 1 + next() % 3;
            std::string phrase;
            for (unsigned w = 0; w < length; ++w) {
                std::string word = next() % 10 == 0 ? rareWords[next() % std::size(rareWords)] : commonWords[next() % common];
                if (next() % 5 == 0) word = platform::text::uppercased(word.substr(0, 1)) + word.substr(1);
                phrase += (w ? " " : "") + word;
            }
            out.push_back(std::move(phrase));
        }
        return out;
    }();
    return list;
}

void BM_BpeEncodePhrase(benchmark::State& state) {
    const auto& t = tokenizer();
    const auto& list = phrases();
    std::size_t i = 0, ids = 0;
    for (auto _ : state) {
        auto encoded = t.encode(list[i++ % list.size()]);
        ids += encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["idsPerPhrase"] = static_cast<double>(ids) / static_cast<double>(state.iterations());
    state.counters["pieces"] = static_cast<double>(t.vocab().size());
    state.counters["merges"] = static_cast<double>(t.merges().size());
}
BENCHMARK(BM_BpeEncodePhrase);

void BM_Baseline_FrontEndOnly(benchmark::State& state) {
    const auto& list = phrases();
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = platform::text::compatibilityComposed(platform::text::lowercased(list[i++ % list.size()]));
        benchmark::DoNotOptimize(platform::text::graphemeClusters(text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_FrontEndOnly);

// The merges applied with each pair's rank found by a scan of the merge list.
std::vector<std::string> scanMerged(const korvane::BpeTokenizer& t, const std::string& phrase) {
    std::string text = platform::text::compatibilityComposed(platform::text::lowercased(phrase));
    std::string marked = "\u2581";
    for (char c : text) marked += c == ' ' ? std::string("\u2581") : std::string(1, c);
    auto symbols = platform::text::graphemeClusters(marked);
    const auto& merges = t.merges();
    while (symbols.size() >= 2) {
        std::size_t best = merges.size();
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            for (std::size_t r = 0; r < best; ++r) {
                if (merges[r].first == symbols[i] && merges[r].second == symbols[i + 1]) {
                    best = r;
                    break;
                }
            }
        }
        if (best == merges.size()) break;
        std::vector<std::string> next;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            if (i + 1 < symbols.size() && symbols[i] == merges[best].first && symbols[i + 1] == merges[best].second) {
                next.push_back(symbols[i] + symbols[i + 1]);
                ++i;
            } else {
                next.push_back(symbols[i]);
            }
        }
        symbols = std::move(next);
    }
    return symbols;
}

void BM_Baseline_ScanRanks(benchmark::State& state) {
    const auto& t = tokenizer();
    const auto& list = phrases();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(scanMerged(t, list[i++ % list.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_ScanRanks);

}  // namespace
