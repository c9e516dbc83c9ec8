#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/text/Normalization.h"
#include "platform/text/NormalizationQuickCheck.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane {

namespace {

constexpr char32_t wordBoundary = U'\u2581';

}  // namespace

// Pieces are found two ways that always agree. Every lookup key is the NFC form of the text. A
// text made only of composed starters is its own NFC form, so those candidates walk a trie over
// the keys, one scalar further per length; any other candidate is normalised and looked up in
// the map.
struct SentencePieceTokenizer::Vocabulary {
    struct Edge {
        char32_t scalar;
        std::size_t child;
    };
    struct Node {
        int id = -1;
        std::size_t firstEdge = 0;
        std::size_t edgeCount = 0;
    };

    std::vector<SentencePieceProto::Piece> pieces;
    std::unordered_map<std::string, int> pieceToId;
    std::size_t maxPieceLength = 0;
    std::vector<Node> nodes;                       // nodes[0] is the root
    std::vector<Edge> edges;                       // each node's edges together, sorted by scalar
    std::array<std::size_t, 128> asciiFromRoot{};  // 0: no edge

    explicit Vocabulary(std::vector<SentencePieceProto::Piece> parsed) : pieces(std::move(parsed)) {
        pieceToId.reserve(pieces.size());
        for (std::size_t id = 0; id < pieces.size(); ++id) {
            pieceToId[platform::text::canonicalKey(pieces[id].piece)] = static_cast<int>(id);
            maxPieceLength = std::max(maxPieceLength, platform::text::scalars(pieces[id].piece).size());
        }
        buildTrie();
    }

    void buildTrie() {
        std::vector<std::map<char32_t, std::size_t>> children(1);
        nodes.assign(1, Node{});
        for (const auto& [key, id] : pieceToId) {
            std::size_t node = 0;
            for (char32_t c : platform::text::scalars(key)) {
                auto [it, inserted] = children[node].try_emplace(c, nodes.size());
                if (inserted) {
                    nodes.emplace_back();
                    children.emplace_back();
                }
                node = it->second;
            }
            nodes[node].id = id;  // the empty key stays on the root, where no lookup reaches it
        }
        for (std::size_t node = 0; node < nodes.size(); ++node) {
            nodes[node].firstEdge = edges.size();
            nodes[node].edgeCount = children[node].size();
            for (const auto& [scalar, child] : children[node]) edges.push_back({scalar, child});
        }
        for (const auto& [scalar, child] : children[0])
            if (scalar < 128) asciiFromRoot[scalar] = child;
    }

    // The child of `node` along `c`, or 0.
    std::size_t child(std::size_t node, char32_t c) const {
        if (node == 0 && c < 128) return asciiFromRoot[c];
        const Edge* first = edges.data() + nodes[node].firstEdge;
        const Edge* last = first + nodes[node].edgeCount;
        const Edge* found = std::lower_bound(first, last, c, [](const Edge& e, char32_t value) { return e.scalar < value; });
        return found != last && found->scalar == c ? found->child : 0;
    }

    // The id of the piece for scalars [begin, end), -1 for none; `composed` when they are all
    // composed starters.
    int idOf(const char32_t* begin, const char32_t* end, bool composed) const {
        if (!composed) return lookupNormalised(begin, end);
        std::size_t node = 0;
        for (const char32_t* p = begin; p != end; ++p)
            if ((node = child(node, *p)) == 0) return -1;
        return node == 0 ? -1 : nodes[node].id;
    }

    int lookupNormalised(const char32_t* begin, const char32_t* end) const {
        const auto found = pieceToId.find(platform::text::canonicalKey(platform::text::utf8FromScalars({begin, end})));
        return found == pieceToId.end() ? -1 : found->second;
    }
};

SentencePieceTokenizer::SentencePieceTokenizer(std::string_view modelData)
    : vocabulary_(std::make_shared<const Vocabulary>(SentencePieceProto::parse(modelData))) {}

const std::vector<SentencePieceProto::Piece>& SentencePieceTokenizer::pieces() const {
    return vocabulary_->pieces;
}

std::optional<int> SentencePieceTokenizer::pieceId(std::string_view text) const {
    const auto found = vocabulary_->pieceToId.find(platform::text::canonicalKey(text));
    if (found == vocabulary_->pieceToId.end()) return std::nullopt;
    return found->second;
}

std::size_t SentencePieceTokenizer::maxPieceLength() const {
    return vocabulary_->maxPieceLength;
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view text) const {
    if (text.empty()) return {};
    const Vocabulary& vocabulary = *vocabulary_;

    std::u32string prepared;
    prepared.reserve(text.size() + 1);
    prepared.push_back(wordBoundary);
    for (char32_t c : platform::text::scalars(text)) prepared.push_back(c == U' ' ? wordBoundary : c);
    const std::size_t n = prepared.size();

    // nextNormalising[k]: the first position at or after k whose scalar may change under NFC.
    std::vector<std::size_t> nextNormalising(n + 1, n);
    for (std::size_t k = n; k-- > 0;) nextNormalising[k] = platform::text::isComposedStarter(prepared[k]) ? nextNormalising[k + 1] : k;

    constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    std::vector<float> best(n + 1, minusInfinity);
    std::vector<std::pair<int, std::size_t>> back(n + 1, {0, 0});
    best[0] = 0;
    const auto relax = [&](std::size_t start, std::size_t length, int id) {
        const float candidate = vocabulary.pieces[static_cast<std::size_t>(id)].score + best[start];
        if (best[start + length] < candidate) {  // ties keep the earlier start; NaN never wins
            best[start + length] = candidate;
            back[start + length] = {id, start};
        }
    };

    for (std::size_t k = 0; k < n; ++k) {
        if (!(best[k] > minusInfinity)) continue;  // unreachable, or NaN
        const std::size_t maxLength = std::min(vocabulary.maxPieceLength, n - k);
        const std::size_t plainLength = std::min(maxLength, nextNormalising[k] - k);
        std::size_t node = 0;
        for (std::size_t length = 1; length <= plainLength; ++length) {
            node = vocabulary.child(node, prepared[k + length - 1]);
            if (node == 0) break;  // no key continues this way
            if (vocabulary.nodes[node].id >= 0) relax(k, length, vocabulary.nodes[node].id);
        }
        for (std::size_t length = plainLength + 1; length <= maxLength; ++length) {
            const int id = vocabulary.lookupNormalised(prepared.data() + k, prepared.data() + k + length);
            if (id >= 0) relax(k, length, id);
        }
    }

    std::vector<int> ids;
    if (!(best[n] > minusInfinity)) {  // no full segmentation: one scalar at a time
        for (std::size_t k = 0; k < n; ++k) {
            const int id = vocabulary.idOf(prepared.data() + k, prepared.data() + k + 1, nextNormalising[k] != k);
            if (id >= 0) ids.push_back(id);
        }
        return ids;
    }
    for (std::size_t position = n; position > 0; position = back[position].second) ids.push_back(back[position].first);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace korvane
