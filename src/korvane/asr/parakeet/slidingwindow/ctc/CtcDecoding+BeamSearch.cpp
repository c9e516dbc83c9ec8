// Prefix beam search. Prefixes live in a trie of (parent, token) nodes, so equal prefixes are one
// node and merging beams is an index lookup instead of comparing whole token lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcDecoding.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcLogitRows.h"
#include "platform/ml/MultiArray.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();
constexpr std::string_view wordMarker = "\u2581";

// Larger first; NaN after every number, so sorting has a strict order whatever the scores.
bool before(float x, float y) {
    return x > y || (std::isnan(y) && !std::isnan(x));
}

class PrefixTrie {
public:
    static constexpr int root = 0;

    PrefixTrie() { nodes_.push_back({-1, -1}); }

    int child(int parent, int token) {
        const std::uint64_t key = (std::uint64_t(std::uint32_t(parent)) << 32) | std::uint32_t(token);
        auto [it, inserted] = children_.try_emplace(key, static_cast<int>(nodes_.size()));
        if (inserted) nodes_.push_back({parent, token});
        return it->second;
    }
    int token(int node) const { return nodes_[node].token; }
    std::size_t size() const { return nodes_.size(); }

    std::vector<int> prefix(int node) const {
        std::vector<int> ids;
        for (; node != root; node = nodes_[node].parent) ids.push_back(nodes_[node].token);
        std::reverse(ids.begin(), ids.end());
        return ids;
    }

    // Keeps only the given nodes and their ancestors (renumbered; `live` is updated), so long
    // inputs do not grow the trie without bound.
    void compact(std::vector<int*>& live) {
        std::vector<int> renumbered(nodes_.size(), -1);
        std::vector<Node> kept{{-1, -1}};
        renumbered[root] = root;
        std::vector<int> chain;
        for (int* node : live) {
            chain.clear();
            for (int n = *node; renumbered[n] < 0; n = nodes_[n].parent) chain.push_back(n);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                renumbered[*it] = static_cast<int>(kept.size());
                kept.push_back({renumbered[nodes_[*it].parent], nodes_[*it].token});
            }
            *node = renumbered[*node];
        }
        nodes_ = std::move(kept);
        children_.clear();
        for (std::size_t n = 1; n < nodes_.size(); ++n) {
            children_.emplace((std::uint64_t(std::uint32_t(nodes_[n].parent)) << 32) | std::uint32_t(nodes_[n].token), static_cast<int>(n));
        }
    }

private:
    struct Node {
        int parent;
        int token;
    };
    std::vector<Node> nodes_;
    std::unordered_map<std::uint64_t, int> children_;
};

struct Beam {
    int node = PrefixTrie::root;
    float pBlank = negativeInfinity;
    float pNonBlank = negativeInfinity;
    float lmScore = 0;
    std::string word;  // the word pieces joined
    std::optional<std::string> prevWord;

    float total() const { return logAddExp(pBlank, pNonBlank) + lmScore; }
};

// What a class id means for word bookkeeping, worked out once per search.
struct Piece {
    bool startsWord = false;
    std::string text;  // without the marker when it starts a word
};

class BeamSearch {
public:
    BeamSearch(const CtcVocabulary& vocabulary, const ARPALanguageModel* lm, int beamWidth, float lmWeight, float wordBonus, int blankId,
               int tokenCandidates, std::size_t classes)
        : vocabulary_(vocabulary),
          lm_(lm),
          beamWidth_(static_cast<std::size_t>(beamWidth)),
          lmWeight_(lmWeight),
          wordBonus_(wordBonus),
          blankId_(blankId),
          tokenCandidates_(static_cast<std::size_t>(tokenCandidates)),
          classes_(classes) {
        beams_.push_back(Beam{PrefixTrie::root, 0, negativeInfinity, 0, {}, std::nullopt});
        if (lm_) pieces_.resize(classes_);
    }

    void step(std::span<const float> frame) {
        const float blank = blankId_ >= 0 && static_cast<std::size_t>(blankId_) < frame.size() ? frame[blankId_] : negativeInfinity;
        selectCandidates(frame);
        next_.clear();
        for (const Beam& beam : beams_) {
            const float acoustic = logAddExp(beam.pBlank, beam.pNonBlank);
            addBlank(beam.node, acoustic + blank, beam);
            for (int c : candidates_) {
                const float p = frame[c];
                const int extended = trie_.child(beam.node, c);
                if (beam.node != PrefixTrie::root && trie_.token(beam.node) == c) {
                    addNonBlank(beam.node, beam.pNonBlank + p, [&] { return beam; });
                    addNonBlank(extended, beam.pBlank + p, [&] { return extend(beam, c, extended); });
                } else {
                    addNonBlank(extended, acoustic + p, [&] { return extend(beam, c, extended); });
                }
            }
        }
        for (const Beam& beam : next_) slotOf(beam.node) = -1;
        prune();
        if (trie_.size() > compactAt_) {
            std::vector<int*> live;
            for (Beam& beam : beams_) live.push_back(&beam.node);
            trie_.compact(live);
            slots_.assign(trie_.size(), -1);
            compactAt_ = std::max(compactAt_, 2 * trie_.size());
        }
    }

    std::string finish() {
        const Beam* best = nullptr;
        float bestTotal = negativeInfinity;
        for (Beam& beam : beams_) {
            if (lm_ && !beam.word.empty()) beam.lmScore += wordBonus_ + lmWeight_ * lm_->score(beam.word, beam.prevWord);
            const float total = beam.total();
            if (!best || before(total, bestTotal)) {
                best = &beam;
                bestTotal = total;
            }
        }
        if (!best) return "";
        const auto ids = trie_.prefix(best->node);
        return decodeCtcTokenIds(ids, vocabulary_);
    }

private:
    void selectCandidates(std::span<const float> frame) {
        candidates_.clear();
        for (std::size_t id = 0; id < classes_; ++id) {
            if (static_cast<int>(id) != blankId_) candidates_.push_back(static_cast<int>(id));
        }
        // (score, id) is a strict order, so a partial sort keeps what a stable full sort keeps.
        const auto order = [&](int x, int y) { return before(frame[x], frame[y]) || (!before(frame[y], frame[x]) && x < y); };
        const std::size_t kept = std::min(candidates_.size(), tokenCandidates_);
        std::partial_sort(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(kept), candidates_.end(), order);
        candidates_.resize(kept);
    }

    int& slotOf(int node) {
        if (static_cast<std::size_t>(node) >= slots_.size()) slots_.resize(std::max(trie_.size(), 2 * slots_.size()), -1);
        return slots_[node];
    }

    void addBlank(int node, float x, const Beam& from) {
        int& slot = slotOf(node);
        if (slot >= 0) {
            next_[slot].pBlank = logAddExp(next_[slot].pBlank, x);
            return;
        }
        slot = static_cast<int>(next_.size());
        next_.push_back(Beam{node, x, negativeInfinity, from.lmScore, from.word, from.prevWord});
    }

    template <typename Make>
    void addNonBlank(int node, float x, Make make) {
        int& slot = slotOf(node);
        if (slot >= 0) {
            next_[slot].pNonBlank = logAddExp(next_[slot].pNonBlank, x);
            return;
        }
        slot = static_cast<int>(next_.size());
        Beam beam = make();
        beam.node = node;
        beam.pBlank = negativeInfinity;
        beam.pNonBlank = x;
        next_.push_back(std::move(beam));
    }

    // The beam's bookkeeping after appending c as a new token.
    Beam extend(const Beam& beam, int c, int node) {
        Beam extended{node, negativeInfinity, negativeInfinity, beam.lmScore, beam.word, beam.prevWord};
        if (!lm_) return extended;
        const Piece& piece = pieceOf(c);
        if (!piece.startsWord) {
            extended.word += piece.text;
            return extended;
        }
        if (!beam.word.empty()) {
            extended.lmScore += wordBonus_ + lmWeight_ * lm_->score(beam.word, beam.prevWord);
            extended.prevWord = beam.word;
        }
        extended.word = piece.text;
        return extended;
    }

    const Piece& pieceOf(int c) {
        auto& cached = pieces_[c];
        if (!cached) {
            Piece piece;
            const auto found = vocabulary_.find(c);
            if (found != vocabulary_.end()) {
                piece.text = found->second;
                if (piece.text.starts_with(wordMarker)) {
                    piece.startsWord = true;
                    // The marker is the first character: with any combining marks after it.
                    const auto characters = platform::text::graphemeClusters(piece.text);
                    piece.text.erase(0, characters.front().size());
                }
            }
            cached = std::move(piece);
        }
        return *cached;
    }

    void prune() {
        order_.resize(next_.size());
        totals_.resize(next_.size());
        for (std::size_t i = 0; i < next_.size(); ++i) {
            order_[i] = i;
            totals_[i] = next_[i].total();
        }
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t x, std::size_t y) { return before(totals_[x], totals_[y]); });
        order_.resize(std::min(order_.size(), beamWidth_));
        beams_.clear();
        for (std::size_t i : order_) beams_.push_back(std::move(next_[i]));
    }

    const CtcVocabulary& vocabulary_;
    const ARPALanguageModel* lm_;
    std::size_t beamWidth_;
    float lmWeight_;
    float wordBonus_;
    int blankId_;
    std::size_t tokenCandidates_;
    std::size_t classes_;

    PrefixTrie trie_;
    std::size_t compactAt_ = std::size_t{1} << 20;
    std::vector<Beam> beams_;
    std::vector<Beam> next_;
    std::vector<int> slots_;  // node to its index in next_, -1 when absent
    std::vector<int> candidates_;
    std::vector<std::size_t> order_;
    std::vector<float> totals_;
    std::vector<std::optional<Piece>> pieces_;
};

void requireCounts(int beamWidth, int tokenCandidates) {
    if (beamWidth < 0 || tokenCandidates < 0) throw std::invalid_argument("CTC beam search needs a width and candidate count of 0 or more");
}

}  // namespace

std::string ctcBeamSearch(const std::vector<std::vector<float>>& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates) {
    requireCounts(beamWidth, tokenCandidates);
    if (logProbs.empty() || logProbs.front().empty()) return "";
    const std::size_t classes = logProbs.front().size();
    for (const auto& frame : logProbs) {
        if (frame.size() < classes) throw std::invalid_argument("CTC beam search needs every frame as long as the first");
    }
    BeamSearch search(vocabulary, lm, beamWidth, lmWeight, wordBonus, blankId, tokenCandidates, classes);
    for (const auto& frame : logProbs) search.step(frame);
    return search.finish();
}

std::string ctcBeamSearch(const platform::ml::MultiArray& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates) {
    requireCounts(beamWidth, tokenCandidates);
    requireCtcOutputArray(logProbs);
    const CtcLogitRows rows(logProbs);
    if (rows.frames() == 0 || rows.classes() == 0) return "";
    BeamSearch search(vocabulary, lm, beamWidth, lmWeight, wordBonus, blankId, tokenCandidates, rows.classes());
    for (std::size_t t = 0; t < rows.frames(); ++t) search.step(rows.row(t));
    return search.finish();
}

}  // namespace korvane
