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

// An entry of the next frame's map. Its word state is the source beam's, or that after appending
// `token`; it is worked out only for the entries that survive pruning.
struct Candidate {
    int node;
    float pBlank;
    float pNonBlank;
    float lmScore;
    int source;  // index into the current beams
    int token;   // -1: the source's word state unchanged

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
        wordScores_.assign(beams_.size(), std::nullopt);
        for (std::size_t i = 0; i < beams_.size(); ++i) {
            const Beam& beam = beams_[i];
            const int source = static_cast<int>(i);
            const float acoustic = logAddExp(beam.pBlank, beam.pNonBlank);
            add(Candidate{beam.node, acoustic + blank, negativeInfinity, beam.lmScore, source, -1}, &Candidate::pBlank);
            for (int c : candidates_) {
                const float p = frame[c];
                const int extended = trie_.child(beam.node, c);
                const Candidate extension{extended, negativeInfinity, 0, 0, source, c};
                if (beam.node != PrefixTrie::root && trie_.token(beam.node) == c) {
                    add(Candidate{beam.node, negativeInfinity, beam.pNonBlank + p, beam.lmScore, source, -1}, &Candidate::pNonBlank);
                    add(extension, &Candidate::pNonBlank, beam.pBlank + p);
                } else {
                    add(extension, &Candidate::pNonBlank, acoustic + p);
                }
            }
        }
        for (const Candidate& candidate : next_) slotOf(candidate.node) = -1;
        prune();
        if (trie_.size() > compactAt_) {
            std::vector<int*> live;
            for (Beam& beam : beams_) live.push_back(&beam.node);
            trie_.compact(live);
            slots_.assign(trie_.size(), -1);
            compactAt_ = std::max(minimumCompaction, 4 * trie_.size());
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
    // Trie nodes are kept until there are this many; then only the live prefixes stay.
    static constexpr std::size_t minimumCompaction = std::size_t{1} << 16;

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

    // Adds `candidate` to the map: a new entry as given, or x added to `field` of the existing entry
    // for its prefix (which keeps its other fields).
    void add(const Candidate& candidate, float Candidate::*field) { add(candidate, field, candidate.*field); }
    void add(Candidate candidate, float Candidate::*field, float x) {
        int& slot = slotOf(candidate.node);
        if (slot >= 0) {
            next_[slot].*field = logAddExp(next_[slot].*field, x);
            return;
        }
        slot = static_cast<int>(next_.size());
        candidate.*field = x;
        if (candidate.token >= 0) candidate.lmScore = beams_[candidate.source].lmScore + delta(candidate.source, candidate.token);
        next_.push_back(candidate);
    }

    // The language-model score earned by appending c: the finished word when c starts another.
    float delta(int source, int c) {
        if (!lm_ || !pieceOf(c).startsWord) return 0;
        const Beam& beam = beams_[source];
        if (beam.word.empty()) return 0;
        auto& score = wordScores_[source];
        if (!score) score = wordBonus_ + lmWeight_ * lm_->score(beam.word, beam.prevWord);
        return *score;
    }

    Beam materialize(const Candidate& candidate) {
        const Beam& source = beams_[candidate.source];
        Beam beam{candidate.node, candidate.pBlank, candidate.pNonBlank, candidate.lmScore, {}, std::nullopt};
        if (candidate.token < 0 || !lm_) {
            beam.word = source.word;
            beam.prevWord = source.prevWord;
            return beam;
        }
        const Piece& piece = pieceOf(candidate.token);
        if (!piece.startsWord) {
            beam.word = source.word + piece.text;
            beam.prevWord = source.prevWord;
        } else {
            beam.word = piece.text;
            beam.prevWord = source.word.empty() ? source.prevWord : std::optional<std::string>(source.word);
        }
        return beam;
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
        survivors_.clear();
        for (std::size_t i : order_) survivors_.push_back(materialize(next_[i]));
        beams_.swap(survivors_);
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
    std::size_t compactAt_ = minimumCompaction;
    std::vector<Beam> beams_;
    std::vector<Beam> survivors_;
    std::vector<Candidate> next_;
    std::vector<int> slots_;  // node to its index in next_, -1 when absent
    std::vector<int> candidates_;
    std::vector<std::size_t> order_;
    std::vector<float> totals_;
    std::vector<std::optional<float>> wordScores_;  // per current beam, once asked for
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
