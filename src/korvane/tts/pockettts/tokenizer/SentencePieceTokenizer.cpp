#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"

#include <algorithm>
#include <array>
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

std::u32string canonicalScalars(std::u32string_view scalars) {
    return platform::text::scalars(platform::text::canonicalKey(platform::text::utf8FromScalars(scalars)));
}

}  // namespace

// Pieces are keyed by their NFC form, in a trie. NFC never joins a composed starter with what
// comes before it, so the key of a candidate is the NFC forms of its runs one after another
// (a run: a composed starter and the scalars up to the next one). All candidates from one start
// walk the trie run by run, and only runs of more than one scalar are normalised.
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
    std::size_t maxPieceLength = 0;
    int emptyPieceId = -1;                         // the root's id: no candidate is empty
    std::vector<Node> nodes;                       // nodes[0] is the root
    std::vector<Edge> edges;                       // each node's edges together, sorted by scalar
    std::array<std::size_t, 128> asciiFromRoot{};  // 0: no edge

    explicit Vocabulary(std::vector<SentencePieceProto::Piece> parsed) : pieces(std::move(parsed)) {
        // Filled in id order, so of two equivalent pieces the later id stays.
        std::vector<std::map<char32_t, std::size_t>> children(1);
        nodes.assign(1, Node{});
        for (std::size_t id = 0; id < pieces.size(); ++id) {
            const std::u32string text = platform::text::scalars(pieces[id].piece);
            maxPieceLength = std::max(maxPieceLength, text.size());
            std::size_t node = 0;
            for (char32_t c : canonicalScalars(text)) {
                auto [it, inserted] = children[node].try_emplace(c, nodes.size());
                if (inserted) {
                    nodes.emplace_back();
                    children.emplace_back();
                }
                node = it->second;
            }
            (node == 0 ? emptyPieceId : nodes[node].id) = static_cast<int>(id);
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

    // The node reached from `node` along the scalars, or 0 when the path leaves the trie.
    std::size_t walk(std::size_t node, std::u32string_view scalars) const {
        for (char32_t c : scalars)
            if ((node = child(node, c)) == 0) return 0;
        return node;
    }

    int id(std::size_t node) const { return node == 0 ? -1 : nodes[node].id; }
};

SentencePieceTokenizer::SentencePieceTokenizer(std::string_view modelData)
    : vocabulary_(std::make_shared<const Vocabulary>(SentencePieceProto::parse(modelData))) {}

const std::vector<SentencePieceProto::Piece>& SentencePieceTokenizer::pieces() const {
    return vocabulary_->pieces;
}

std::optional<int> SentencePieceTokenizer::pieceId(std::string_view text) const {
    const std::u32string key = platform::text::scalars(platform::text::canonicalKey(text));
    const int id = key.empty() ? vocabulary_->emptyPieceId : vocabulary_->id(vocabulary_->walk(0, key));
    if (id < 0) return std::nullopt;
    return id;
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
    std::vector<bool> composed(n);
    for (std::size_t j = 0; j < n; ++j) composed[j] = platform::text::isComposedStarter(prepared[j]);

    // The NFC forms of the prefixes of the run at a position (up to the longest candidate), made
    // on first use: every start within reach of a run walks it.
    std::unordered_map<std::size_t, std::vector<std::u32string>> runForms;
    const auto formsAt = [&](std::size_t position) -> const std::vector<std::u32string>& {
        auto [it, inserted] = runForms.try_emplace(position);
        if (inserted) {
            const std::size_t limit = std::min(n, position + vocabulary.maxPieceLength);
            for (std::size_t end = position + 1; end <= limit && (end == position + 1 || !composed[end - 1]); ++end)
                it->second.push_back(end == position + 1 && composed[position]
                                         ? std::u32string(1, prepared[position])
                                         : canonicalScalars(std::u32string_view(prepared).substr(position, end - position)));
        }
        return it->second;
    };

    constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    std::vector<float> best(n + 1, minusInfinity);
    std::vector<std::pair<int, std::size_t>> back(n + 1, {0, 0});
    best[0] = 0;
    const auto relax = [&](std::size_t start, std::size_t end, int id) {
        if (id < 0) return;
        const float candidate = vocabulary.pieces[static_cast<std::size_t>(id)].score + best[start];
        if (best[end] < candidate) {  // ties keep the earlier start; NaN never wins
            best[end] = candidate;
            back[end] = {id, start};
        }
    };

    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) runForms.erase(k - 1);  // no later start reads forms behind it
        if (!(best[k] > minusInfinity)) continue;  // unreachable, or NaN
        const std::size_t limit = k + std::min(vocabulary.maxPieceLength, n - k);
        std::size_t node = 0;  // the root: nothing matched yet
        for (std::size_t position = k; position < limit;) {
            if (composed[position] && (position + 1 == n || composed[position + 1])) {  // a run of one scalar is its own form
                if ((node = vocabulary.child(node, prepared[position++])) == 0) break;
                relax(k, position, vocabulary.id(node));
                continue;
            }
            const auto& forms = formsAt(position);
            const std::size_t end = std::min(limit, position + forms.size());
            for (std::size_t e = position + 1; e <= end; ++e) relax(k, e, vocabulary.id(vocabulary.walk(node, forms[e - position - 1])));
            if (end == limit || (node = vocabulary.walk(node, forms.back())) == 0) break;
            position = end;
        }
    }

    std::vector<int> ids;
    if (!(best[n] > minusInfinity)) {  // no full segmentation: one scalar at a time
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t node =
                composed[k] ? vocabulary.child(0, prepared[k]) : vocabulary.walk(0, canonicalScalars({&prepared[k], 1}));
            if (const int id = vocabulary.id(node); id >= 0) ids.push_back(id);
        }
        return ids;
    }
    for (std::size_t position = n; position > 0; position = back[position].second) ids.push_back(back[position].first);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace korvane
