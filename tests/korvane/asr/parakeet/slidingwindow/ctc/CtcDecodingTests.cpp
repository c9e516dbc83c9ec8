#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcDecoding.h"
#include "platform/ml/MultiArray.h"

using korvane::CtcVocabulary;
using Frames = std::vector<std::vector<float>>;

namespace {

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// Natural-log frames from probabilities.
Frames logFrames(const std::vector<std::vector<float>>& probabilities) {
    Frames frames;
    for (const auto& row : probabilities) {
        auto& frame = frames.emplace_back();
        for (float p : row) frame.push_back(std::log(p));
    }
    return frames;
}

// A frame of `classes` values where `best` scores 0 and the rest −5.
std::vector<float> peaked(int best, int classes) {
    std::vector<float> frame(classes, -5.0f);
    frame[best] = 0;
    return frame;
}

platform::ml::MultiArray outputArray(const Frames& frames,
                                     platform::ml::MultiArrayDataType type = platform::ml::MultiArrayDataType::float32) {
    platform::ml::MultiArray array({1, frames.size(), frames.empty() ? 0 : frames[0].size()}, type);
    std::size_t i = 0;
    for (const auto& frame : frames) {
        for (float value : frame) array.setValue(i++, value);
    }
    return array;
}

std::string beamSearch(const Frames& frames, const CtcVocabulary& vocabulary, int blankId, int beamWidth = 8, int candidates = 8,
                       const korvane::ARPALanguageModel* lm = nullptr) {
    const std::string text = korvane::ctcBeamSearch(frames, vocabulary, lm, beamWidth, 1.0f, 0.0f, blankId, candidates);
    if (!frames.empty() && !frames[0].empty()) {
        EXPECT_EQ(korvane::ctcBeamSearch(outputArray(frames), vocabulary, lm, beamWidth, 1.0f, 0.0f, blankId, candidates), text)
            << "the output-array form reads the same";
    }
    return text;
}

}  // namespace

TEST(CtcDecodingTest, LogAddExpAndBeamTotals) {
    EXPECT_EQ(korvane::logAddExp(negativeInfinity, 3), 3);
    EXPECT_EQ(korvane::logAddExp(3, negativeInfinity), 3);
    EXPECT_FLOAT_EQ(korvane::logAddExp(0, 0), std::log(2.0f));
    EXPECT_FLOAT_EQ(korvane::logAddExp(std::log(0.25f), std::log(0.5f)), std::log(0.75f));
    EXPECT_FLOAT_EQ(korvane::logAddExp(-1000, -1000), -1000 + std::log(2.0f)) << "no underflow";

    korvane::CtcBeam beam{{4, 7}, std::log(0.25f), std::log(0.5f), -1.0f, {"ab"}, "prev"};
    EXPECT_FLOAT_EQ(beam.totalAcoustic(), std::log(0.75f));
    EXPECT_FLOAT_EQ(beam.total(), std::log(0.75f) - 1.0f);
    EXPECT_EQ(beam.lastToken(), 7);
    EXPECT_EQ(korvane::CtcBeam{}.lastToken(), std::nullopt);
}

TEST(CtcDecodingTest, TokenIdsBecomeTextThroughTheVocabulary) {
    const CtcVocabulary vocabulary{{1, "\u2581hi"}, {2, "s"}, {3, "\u2581\n"}, {4, " \t"}};
    EXPECT_EQ(korvane::decodeCtcTokenIds(std::vector<int>{1, 1, 2, 99}, vocabulary), "hi his") << "unknown ids add nothing";
    EXPECT_EQ(korvane::decodeCtcTokenIds(std::vector<int>{4, 1, 3}, vocabulary), "hi \n") << "line breaks are not trimmed";
    EXPECT_EQ(korvane::decodeCtcTokenIds(std::vector<int>{}, vocabulary), "");
}

TEST(CtcDecodingTest, GreedyCollapsesRepeatsAndKeepsThemAcrossABlank) {
    const CtcVocabulary vocabulary{{5, "\u2581hi"}, {7, "s"}};
    const int blank = 8;
    const Frames frames{peaked(5, 9), peaked(5, 9), peaked(blank, 9), {}, peaked(5, 9), peaked(7, 9), peaked(7, 9)};
    EXPECT_EQ(korvane::ctcGreedyDecode(frames, vocabulary, blank), "hi his") << "the empty frame is skipped";

    Frames full = frames;
    full.erase(full.begin() + 3);
    EXPECT_EQ(korvane::ctcGreedyDecode(outputArray(full), vocabulary, blank), "hi his");

    const Frames ties{{1, 1, 0}, {negativeInfinity, negativeInfinity, negativeInfinity}};
    EXPECT_EQ(korvane::ctcGreedyDecode(ties, {{0, "a"}, {1, "b"}}, 2), "a") << "the first maximum wins; all −∞ picks 0";
    EXPECT_EQ(korvane::ctcGreedyDecode(outputArray(ties), {{0, "a"}, {1, "b"}}, 2), "a");
    EXPECT_EQ(korvane::ctcGreedyDecode(Frames{peaked(3, 5)}, vocabulary, 4), "") << "an id missing from the vocabulary";
}

TEST(CtcDecodingTest, OutputArraysOfAnotherRankOrTypeAreRefused) {
    const platform::ml::MultiArray flat({2, 3}, platform::ml::MultiArrayDataType::float32);
    const auto half = outputArray({{0, 1}}, platform::ml::MultiArrayDataType::float16);
    for (const auto* array : {&flat, &half}) {
        EXPECT_THROW(korvane::ctcGreedyDecode(*array, {}, 0), std::invalid_argument);
        EXPECT_THROW(korvane::ctcBeamSearch(*array, {}, nullptr, 4, 1, 0, 0, 4), std::invalid_argument);
    }
}

TEST(CtcDecodingTest, BeamSearchEdgeInputs) {
    const CtcVocabulary vocabulary{{0, "a"}, {1, "b"}};
    const Frames frames{peaked(0, 3), peaked(1, 3)};
    EXPECT_EQ(beamSearch(frames, vocabulary, 2), "ab");
    EXPECT_EQ(beamSearch(frames, vocabulary, 2, 8, 0), "") << "no candidates: only the blank path";
    EXPECT_EQ(beamSearch(frames, vocabulary, 2, 0, 8), "") << "no beams survive the first frame";
    EXPECT_EQ(beamSearch({}, vocabulary, 2), "");
    EXPECT_EQ(beamSearch({{}, {0, 1}}, vocabulary, 2), "") << "an empty first frame";
    EXPECT_EQ(beamSearch(frames, vocabulary, 7), "ab") << "a blank id outside the frame scores −∞";

    EXPECT_THROW(korvane::ctcBeamSearch(frames, vocabulary, nullptr, -1, 1, 0, 2, 8), std::invalid_argument);
    EXPECT_THROW(korvane::ctcBeamSearch(frames, vocabulary, nullptr, 8, 1, 0, 2, -1), std::invalid_argument);
    EXPECT_THROW(korvane::ctcBeamSearch(outputArray(frames), vocabulary, nullptr, -1, 1, 0, 2, 8), std::invalid_argument);
    EXPECT_THROW(korvane::ctcBeamSearch(Frames{{0, 0, 0}, {0, 0}}, vocabulary, nullptr, 8, 1, 0, 2, 8), std::invalid_argument);
    EXPECT_EQ(korvane::ctcBeamSearch(Frames{{0, 0}, {-9, -9, 0}}, vocabulary, nullptr, 8, 1, 0, 2, 8), "a")
        << "a longer frame is read up to the first frame's length, its blank wherever it is";
}

TEST(CtcDecodingTest, BeamSearchMergesPrefixesWithinItsLimits) {
    const CtcVocabulary vocabulary{{0, "a"}, {1, "c"}};
    // Repeats without a blank collapse; with one between they extend the prefix.
    EXPECT_EQ(beamSearch(Frames{peaked(0, 3), peaked(0, 3)}, vocabulary, 2), "a");
    EXPECT_EQ(beamSearch(Frames{peaked(0, 3), peaked(2, 3), peaked(0, 3)}, vocabulary, 2), "aa");

    // Each path of "a" is less likely than the all-blank path, but together they are more likely:
    // a beam of one loses "a" after the first frame.
    const Frames merging = logFrames({{0.4f, 0.0001f, 0.6f}, {0.4f, 0.0001f, 0.6f}});
    EXPECT_EQ(beamSearch(merging, vocabulary, 2, 2), "a");
    EXPECT_EQ(beamSearch(merging, vocabulary, 2, 1), "");
    EXPECT_EQ(korvane::ctcGreedyDecode(merging, vocabulary, 2), "");

    // One candidate per frame cannot reach "c" from the first frame, where "a" leads.
    const Frames candidates = logFrames({{0.5f, 0.4f, 0.1f}, {0.05f, 0.85f, 0.1f}});
    EXPECT_EQ(beamSearch(candidates, vocabulary, 2, 8, 2), "c");
    EXPECT_EQ(beamSearch(candidates, vocabulary, 2, 8, 1), "ac");
}

TEST(CtcDecodingTest, TheLanguageModelScoresWholeWordsAfterTheirPredecessor) {
    const CtcVocabulary vocabulary{{0, "\u2581hel"}, {1, "lo"}, {2, "\u2581wor"}, {3, "ld"}, {4, "\u2581war"}};
    const int blank = 5;
    const Frames frames = logFrames({{0.95f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f},
                                     {0.01f, 0.95f, 0.01f, 0.01f, 0.01f, 0.01f},
                                     {0.01f, 0.01f, 0.44f, 0.01f, 0.5f, 0.03f},
                                     {0.01f, 0.01f, 0.01f, 0.95f, 0.01f, 0.01f}});
    EXPECT_EQ(beamSearch(frames, vocabulary, blank), "hello warld");

    // Equal unigrams: only the bigram after "hello", applied to the last word at the end of the
    // search, prefers "world".
    korvane::ARPALanguageModel lm;
    lm.unigrams["hello"] = {-2.3f, 0};
    lm.unigrams["world"] = {-6.9f, 0};
    lm.unigrams["warld"] = {-6.9f, 0};
    lm.bigrams["hello"]["world"] = {-1.15f, 0};
    EXPECT_EQ(beamSearch(frames, vocabulary, blank, 8, 8, &lm), "hello world");
    EXPECT_EQ(korvane::ctcBeamSearch(frames, vocabulary, &lm, 8, 0.0f, 0.0f, blank, 8), "hello warld") << "weight 0";

    // A bonus per word makes a second word worth more than its acoustic cost.
    const Frames split = logFrames({{0.9f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f}, {0.02f, 0.45f, 0.4f, 0.02f, 0.02f, 0.09f}});
    korvane::ARPALanguageModel flat;
    EXPECT_EQ(korvane::ctcBeamSearch(split, vocabulary, &flat, 8, 0.0f, 0.0f, blank, 8), "hello");
    EXPECT_EQ(korvane::ctcBeamSearch(split, vocabulary, &flat, 8, 0.0f, 1.0f, blank, 8), "hel wor");
}

namespace {

// The search written plainly: whole prefixes as keys, every field copied, no trie.
struct ReferenceBeam {
    std::vector<int> prefix;
    float pBlank, pNonBlank, lmScore;
    std::string word;
    std::optional<std::string> prevWord;
    float total() const { return korvane::logAddExp(pBlank, pNonBlank) + lmScore; }
};

std::string referenceBeamSearch(const Frames& frames, const CtcVocabulary& vocabulary, const korvane::ARPALanguageModel* lm, int beamWidth,
                                float lmWeight, float wordBonus, int blankId, int tokenCandidates) {
    const int classes = static_cast<int>(frames[0].size());
    std::vector<ReferenceBeam> beams{{{}, 0, negativeInfinity, 0, "", std::nullopt}};
    for (const auto& f : frames) {
        const float b = f[blankId];
        std::vector<int> candidates;
        for (int id = 0; id < classes; ++id)
            if (id != blankId) candidates.push_back(id);
        std::stable_sort(candidates.begin(), candidates.end(), [&](int x, int y) { return f[x] > f[y]; });
        candidates.resize(std::min<std::size_t>(candidates.size(), tokenCandidates));
        std::vector<ReferenceBeam> next;
        std::unordered_map<std::string, std::size_t> index;  // the prefix's bytes
        const auto key = [](const std::vector<int>& prefix) {
            return std::string(reinterpret_cast<const char*>(prefix.data()), prefix.size() * sizeof(int));
        };
        const auto add = [&](ReferenceBeam entry, bool blankField, float x) {
            auto found = index.find(key(entry.prefix));
            if (found != index.end()) {
                float& field = blankField ? next[found->second].pBlank : next[found->second].pNonBlank;
                field = korvane::logAddExp(field, x);
                return;
            }
            (blankField ? entry.pBlank : entry.pNonBlank) = x;
            index[key(entry.prefix)] = next.size();
            next.push_back(std::move(entry));
        };
        for (const auto& beam : beams) {
            const float a = korvane::logAddExp(beam.pBlank, beam.pNonBlank);
            add({beam.prefix, 0, negativeInfinity, beam.lmScore, beam.word, beam.prevWord}, true, a + b);
            for (int c : candidates) {
                ReferenceBeam extended{beam.prefix, negativeInfinity, 0, beam.lmScore, beam.word, beam.prevWord};
                extended.prefix.push_back(c);
                if (lm) {
                    const std::string piece = vocabulary.count(c) ? vocabulary.at(c) : "";
                    if (piece.starts_with("\u2581")) {
                        if (!beam.word.empty()) {
                            extended.lmScore += wordBonus + lmWeight * lm->score(beam.word, beam.prevWord);
                            extended.prevWord = beam.word;
                        }
                        extended.word = piece.substr(3);
                    } else {
                        extended.word += piece;
                    }
                }
                if (!beam.prefix.empty() && beam.prefix.back() == c) {
                    add({beam.prefix, negativeInfinity, 0, beam.lmScore, beam.word, beam.prevWord}, false, beam.pNonBlank + f[c]);
                    add(extended, false, beam.pBlank + f[c]);
                } else {
                    add(extended, false, a + f[c]);
                }
            }
        }
        std::stable_sort(next.begin(), next.end(), [](const auto& x, const auto& y) { return x.total() > y.total(); });
        next.resize(std::min<std::size_t>(next.size(), beamWidth));
        beams = std::move(next);
    }
    const ReferenceBeam* best = nullptr;
    for (auto& beam : beams) {
        if (lm && !beam.word.empty()) beam.lmScore += wordBonus + lmWeight * lm->score(beam.word, beam.prevWord);
        if (!best || beam.total() > best->total()) best = &beam;
    }
    return best ? korvane::decodeCtcTokenIds(best->prefix, vocabulary) : "";
}

}  // namespace

TEST(CtcDecodingTest, LongRandomSearchesMatchAPlainSearch) {
    // Pieces "a" to "z" and "A" to "F"; every third starts a word. The first case is long and wide
    // enough that the search prunes its prefix store on the way.
    CtcVocabulary vocabulary;
    for (int id = 0; id < 32; ++id) {
        const char letter = static_cast<char>(id < 26 ? 'a' + id : 'A' + id - 26);
        vocabulary[id] = (id % 3 == 0 ? "\u2581" : "") + std::string(1, letter);
    }
    korvane::ARPALanguageModel lm;
    for (const char* word : {"a", "ab", "abc", "d", "de", "g", "gh", "j"}) lm.unigrams[word] = {-1.5f, -0.4f};
    lm.bigrams["a"]["d"] = {-0.1f, 0};
    lm.bigrams["ab"]["gh"] = {-0.2f, 0};
    lm.bigrams["d"]["a"] = {-0.3f, 0};
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0, 1.5f);
    struct Case {
        int classes, frames, beams, candidates;
        bool withLm;
        float blankBoost;
    };
    for (const Case& c : {Case{33, 400, 8, 32, true, 0}, Case{9, 200, 8, 8, false, 2.5f}, Case{9, 200, 4, 3, true, 2.5f}}) {
        SCOPED_TRACE(testing::Message() << c.classes << " classes, " << c.beams << " beams, " << c.candidates << " candidates, model "
                                        << c.withLm);
        const int blank = c.classes - 1;
        Frames frames(c.frames, std::vector<float>(c.classes));
        for (auto& frame : frames) {
            for (float& x : frame) x = noise(rng);
            frame[blank] += c.blankBoost;
        }
        const auto* model = c.withLm ? &lm : nullptr;
        EXPECT_EQ(korvane::ctcBeamSearch(frames, vocabulary, model, c.beams, 0.7f, 0.5f, blank, c.candidates),
                  referenceBeamSearch(frames, vocabulary, model, c.beams, 0.7f, 0.5f, blank, c.candidates));
    }
}
