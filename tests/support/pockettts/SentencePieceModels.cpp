#include "support/pockettts/SentencePieceModels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"
#include "support/pockettts/ProtoMessage.h"

namespace testsupport::pockettts {

namespace {

const std::string marker = "\u2581";

std::u32string prepared(const std::string& text) {
    std::u32string out = U"\u2581";
    for (char32_t c : platform::text::scalars(text)) out.push_back(c == U' ' ? U'\u2581' : c);
    return out;
}

// xorshift64*: the same sequence on every platform, unlike the standard distributions.
struct Random {
    std::uint64_t state;
    explicit Random(unsigned seed) : state(0x9E3779B97F4A7C15ULL ^ seed) {}
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

}  // namespace

std::string sentencePieceModel(const std::vector<ModelPiece>& pieces, bool withSpecs) {
    ProtoMessage model;
    for (const auto& piece : pieces) {
        ProtoMessage message;
        message.bytesField(1, piece.text).floatField(2, piece.score);
        if (piece.type != 1) message.varintField(3, static_cast<std::uint64_t>(piece.type));
        model.messageField(1, message);
    }
    if (withSpecs) {
        ProtoMessage trainer;
        trainer.varintField(3, 1).varintField(4, pieces.size());  // unigram, vocabulary size
        ProtoMessage normalizer;
        normalizer.bytesField(1, "identity").varintField(3, 1).varintField(4, 0).varintField(5, 1);
        model.messageField(2, trainer).messageField(3, normalizer);
    }
    return model.bytes();
}

korvane::SentencePieceTokenizer tokenizerOf(const std::vector<ModelPiece>& pieces) {
    return korvane::SentencePieceTokenizer(sentencePieceModel(pieces));
}

korvane::SentencePieceTokenizer characterTokenizer() {
    std::vector<ModelPiece> pieces{{marker, -1}, {"\t", -1}, {"\n", -1}};
    for (char c = '!'; c <= '~'; ++c) pieces.push_back({std::string(1, c), -1});
    return tokenizerOf(pieces);
}

std::vector<ModelPiece> vocabularyFor(const std::string& text, std::size_t size) {
    const std::u32string all = prepared(text);
    std::map<std::u32string, double> singles;
    for (char32_t c : all) singles[std::u32string(1, c)] += 1;

    // Substrings of 2 to 8 scalars of a sample, ranked by count × length.
    const std::u32string sample = all.substr(0, 300000);
    std::unordered_map<std::u32string, double> counts;
    for (std::size_t k = 0; k < sample.size(); ++k)
        for (std::size_t length = 2; length <= 8 && k + length <= sample.size(); ++length) counts[sample.substr(k, length)] += 1;
    std::vector<std::pair<std::u32string, double>> ranked(counts.begin(), counts.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        const double wa = a.second * static_cast<double>(a.first.size()), wb = b.second * static_cast<double>(b.first.size());
        return wa != wb ? wa > wb : a.first < b.first;
    });

    double total = 0;
    for (const auto& [piece, count] : singles) total += count;
    std::vector<ModelPiece> pieces{{"<unk>", 0, 2}};
    for (const auto& [piece, count] : singles)
        pieces.push_back({platform::text::utf8FromScalars(piece), static_cast<float>(std::log(count / total)) - 2.0f});
    for (std::size_t i = 0; i < ranked.size() && pieces.size() < size; ++i)
        pieces.push_back({platform::text::utf8FromScalars(ranked[i].first), static_cast<float>(std::log(ranked[i].second / total))});
    return pieces;
}

std::string syntheticText(std::size_t bytes, unsigned seed) {
    static const std::vector<std::string> syllables{"ka",      "ri",  "to", "m\u00e9", "lu",      "sa", "ne", "vo",
                                                    "z\u00e9", "ga",  "pi", "ro",      "d\u00fc", "en", "an", "the",
                                                    "ist",     "ber", "qu", "ow",      "sch",     "ll", "ar", "\u00e7a"};
    static const std::vector<std::string> enders{".", ".", ".", "!", "?"};
    Random random(seed);
    std::string out;
    while (out.size() < bytes) {
        const std::size_t words = 5 + random.below(11);
        for (std::size_t w = 0; w < words; ++w) {
            std::string word;
            if (random.below(40) == 0) {
                word = std::to_string(random.below(10000)) + (random.below(2) ? ",500" : ".25");
            } else {
                for (std::size_t s = 0, n = 1 + random.below(4); s < n; ++s) word += syllables[random.below(syllables.size())];
            }
            if (w == 0) word[0] = static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 32 : word[0]);
            out += word;
            if (w + 1 < words) out += random.below(8) == 0 ? ", " : " ";
        }
        out += enders[random.below(enders.size())] + " ";
    }
    return out;
}

std::vector<int> referenceEncode(const korvane::SentencePieceTokenizer& tokenizer, const std::string& text) {
    if (text.empty()) return {};
    const std::u32string s = prepared(text);
    const std::size_t n = s.size();
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    std::vector<float> best(n + 1, minusInfinity);
    std::vector<std::pair<int, std::size_t>> back(n + 1, {0, 0});
    best[0] = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(best[k]) || best[k] == minusInfinity) continue;
        for (std::size_t length = 1; length <= std::min(tokenizer.maxPieceLength(), n - k); ++length) {
            const auto id = tokenizer.pieceId(platform::text::utf8FromScalars(s.substr(k, length)));
            if (!id) continue;
            const float candidate = tokenizer.pieces()[static_cast<std::size_t>(*id)].score + best[k];
            if (best[k + length] < candidate) {
                best[k + length] = candidate;
                back[k + length] = {*id, k};
            }
        }
    }
    std::vector<int> ids;
    if (std::isnan(best[n]) || best[n] == minusInfinity) {
        for (char32_t c : s)
            if (const auto id = tokenizer.pieceId(platform::text::utf8FromScalars(std::u32string(1, c)))) ids.push_back(*id);
        return ids;
    }
    for (std::size_t position = n; position > 0; position = back[position].second) ids.push_back(back[position].first);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace testsupport::pockettts
