// The two rescoring passes: term by term (the one a created rescorer runs) and word by word.
#include <algorithm>
#include <numeric>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"

namespace korvane {

namespace {

constexpr float compoundFloor = 0.9f;  // a neighbour this close to the term is the term on its own

std::string joined(const std::vector<VocabularyRescorer::WordTiming>& words, std::size_t first, std::size_t count) {
    std::string text;
    for (std::size_t k = first; k < first + count; ++k) {
        if (k > first) text += ' ';
        text += words[k].word;
    }
    return text;
}

std::vector<int> indicesOf(std::size_t first, std::size_t count) {
    std::vector<int> indices(count);
    std::iota(indices.begin(), indices.end(), static_cast<int>(first));
    return indices;
}

}  // namespace

const std::vector<int>* VocabularyRescorer::termTokens(const CustomVocabularyTerm& term) {
    // An empty CTC list does not fall back to the other ids.
    const auto& chosen = term.ctcTokenIds() ? term.ctcTokenIds() : term.tokenIds();
    return chosen && !chosen->empty() ? &*chosen : nullptr;
}

std::optional<VocabularyRescorer::PassState> VocabularyRescorer::beginPass(const char* name, const RescoreInputs& inputs) const {
    auto words = buildWordTimings(inputs.tokenTimings);
    const std::size_t frames = inputs.logProbs.size();
    if (words.empty() || frames == 0) return std::nullopt;
    if (options_.debugMode)
        logger_.debug(std::string(name) + " rescoring: " + std::to_string(words.size()) + " words, " + std::to_string(frames) +
                      " frames, frame duration " + std::to_string(inputs.frameDuration) + " s, cbw " + std::to_string(inputs.cbw) +
                      ", minimum similarity " + std::to_string(inputs.minSimilarity));
    PassState state;
    state.inputs = &inputs;
    state.norms.reserve(words.size());
    for (const auto& word : words) state.norms.push_back(normalizeForSimilarity(word.word));
    state.words = std::move(words);
    state.vocabSet = buildVocabularyNormalizedSet();
    return state;
}

void VocabularyRescorer::tryReplacement(PassState& state, const std::string& termText, const std::vector<int>& tokens, std::size_t first,
                                        std::size_t count, float similarity) const {
    const auto& words = state.words;
    CTCMatchCandidate candidate{.originalPhrase = count == 1 ? words[first].word : joined(words, first, count),
                                .vocabTerm = termText,
                                .vocabTokens = tokens,
                                .similarity = similarity,
                                .spanLength = static_cast<int>(count),
                                .spanIndices = indicesOf(first, count),
                                .spanStartTime = words[first].startTime,
                                .spanEndTime = words[first + count - 1].endTime};
    const RescoreInputs& in = *state.inputs;
    auto result = evaluateCTCMatch(candidate, in.logProbs, in.frameDuration, in.cbw, in.marginSeconds);
    if (result.shouldReplace) state.pending.push_back({std::move(candidate), std::move(result), similarity});
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::ctcTokenRescore(const RescoreInputs& inputs) {
    return options_.useBKTree ? rescoreWordCentric(inputs) : rescoreTermCentric(inputs);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreTermCentric(const RescoreInputs& inputs) const {
    auto state = beginPass("Term-centric", inputs);
    if (!state) return {inputs.transcript, {}, false};
    const float minSimilarity = inputs.minSimilarity;
    const auto& norms = state->norms;
    const auto& vocabSet = state->vocabSet;
    const auto& stop = stopwords();
    const std::size_t n = norms.size();
    auto tryCandidate = [&](const CustomVocabularyTerm& term, const std::vector<int>& tokens, std::size_t first, std::size_t count,
                            float similarity) { tryReplacement(*state, term.text(), tokens, first, count, similarity); };

    for (const auto& term : vocabulary_.terms) {
        const int termLength = characterCount(term.text());
        auto skipped = [&](const std::string& why) {
            if (options_.debugMode) logger_.debug("Skipped term '" + term.text() + "': " + why);
        };
        if (termLength < vocabulary_.minTermLength) {
            skipped("shorter than the minimum length");
            continue;
        }
        const auto* tokens = termTokens(term);
        if (!tokens) {
            skipped("no token ids");
            continue;
        }
        const auto forms = buildNormalizedForms(term);
        if (forms.empty()) {
            skipped("no normal form");
            continue;
        }
        const auto termNorm = normalizeForSimilarity(term.text());
        auto isOtherTermsForm = [&](const std::string& text) {
            return vocabSet.contains(text) &&
                   std::none_of(forms.begin(), forms.end(), [&](const NormalizedForm& f) { return f.normalized == text; });
        };
        std::vector<const NormalizedForm*> multiForms;
        std::vector<const NormalizedForm*> singleForms;
        for (const auto& form : forms) (form.wordCount >= 2 ? multiForms : singleForms).push_back(&form);
        auto bestOver = [](const std::vector<const NormalizedForm*>& group, const std::string& text) {
            float best = 0;
            for (const auto* form : group) best = std::max(best, stringSimilarity(text, form->normalized));
            return best;
        };

        if (!multiForms.empty()) {
            int largest = 0;
            int smallest = std::numeric_limits<int>::max();
            for (const auto* form : multiForms) {
                largest = std::max(largest, form->wordCount);
                smallest = std::min(smallest, form->wordCount);
            }
            const std::size_t maxSpan = static_cast<std::size_t>(std::min(largest + 1, 4));
            const std::size_t minSpan = static_cast<std::size_t>(std::max(smallest, 2));
            if (minSpan > maxSpan) {
                skipped("every multi-word form is too long");
                continue;
            }
            for (std::size_t length = minSpan; length <= maxSpan && length <= n; ++length) {
                for (std::size_t start = 0; start + length <= n; ++start) {
                    std::string normSpan;
                    for (std::size_t k = start; k < start + length; ++k) {
                        if (k > start) normSpan += ' ';
                        normSpan += norms[k];
                    }
                    // The joined normal forms equal the normal form of the joined words except
                    // around empty ones; normalizing the whole span keeps that case exact.
                    normSpan = normalizeForSimilarity(normSpan);
                    if (normSpan.empty() || normSpan == termNorm || isOtherTermsForm(normSpan)) continue;
                    const float s = bestOver(multiForms, normSpan);
                    if (s >= multiWordThreshold({}, minSimilarity)) tryCandidate(term, *tokens, start, length, s);
                }
            }
        }

        if (singleForms.empty()) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& w = norms[i];
            if (w.empty() || w == termNorm || isOtherTermsForm(w)) continue;
            float s = bestOver(singleForms, w);
            std::size_t f = 1;
            const std::string* next = i + 1 < n ? &norms[i + 1] : nullptr;
            const std::string* next2 = i + 2 < n ? &norms[i + 2] : nullptr;
            auto standsAlone = [&](const std::string& word) {
                return std::any_of(singleForms.begin(), singleForms.end(),
                                   [&](const NormalizedForm* form) { return stringSimilarity(word, form->normalized) >= compoundFloor; });
            };
            if (next && !next->empty() && termLength >= 4 && !standsAlone(*next)) {
                const std::string c2 = w + *next;
                for (const auto* form : singleForms) {
                    const float c = stringSimilarity(c2, form->normalized);
                    if (c > s) {
                        s = c;
                        f = 2;
                    }
                }
            }
            if (next && !next->empty() && next2 && !next2->empty() && termLength >= 8 && !standsAlone(*next) && !standsAlone(*next2)) {
                const std::string c3 = w + *next + *next2;
                for (const auto* form : singleForms) {
                    const float c = stringSimilarity(c3, form->normalized);
                    if (c > s) {
                        s = c;
                        f = 3;
                    }
                }
            }
            float threshold = 0;
            if (f >= 2) {
                threshold = multiWordThreshold(std::span(norms).subspan(i, f), minSimilarity);
            } else {
                threshold = checkLengthRatioRules(w, term.text(), s, minSimilarity);
                if (stop.contains(w)) continue;
            }
            if (s >= threshold) tryCandidate(term, *tokens, i, f, s);
        }
    }
    std::unordered_set<int> replaced;
    std::vector<RescoringResult> results;
    return finalizeReplacements(std::move(state->pending), state->words, replaced, results);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreWordCentric(const RescoreInputs& inputs) const {
    auto state = beginPass(options_.bkTree ? "Word-centric (BK-tree)" : "Word-centric (linear scan)", inputs);
    if (!state) return {inputs.transcript, {}, false};
    const float minSimilarity = inputs.minSimilarity;
    const auto& words = state->words;
    const auto& norms = state->norms;
    const auto& vocabSet = state->vocabSet;
    const auto& stop = stopwords();
    const std::size_t n = norms.size();

    for (std::size_t i = 0; i < n; ++i) {
        if (norms[i].empty()) continue;
        std::vector<std::string> adjacent;
        for (std::size_t k = i + 1; k < n && k <= i + 3 && !norms[k].empty(); ++k) adjacent.push_back(norms[k]);
        const auto candidates = findCandidateTermsForWord(norms[i], adjacent, minSimilarity);
        if (options_.debugMode) {
            std::string line = "Word '" + words[i].word + "':";
            for (std::size_t c = 0; c < std::min<std::size_t>(candidates.size(), 5); ++c)
                line += " " + candidates[c].term.text() + " (" + std::to_string(candidates[c].similarity) + ", span " +
                        std::to_string(candidates[c].spanLength) + ")";
            logger_.debug(line);
        }
        for (const auto& c : candidates) {
            if (characterCount(c.term.text()) < vocabulary_.minTermLength) continue;
            const auto* tokens = termTokens(c.term);
            if (!tokens) continue;
            const auto length = static_cast<std::size_t>(c.spanLength);
            if (i + length > n) continue;
            std::string normSpan = norms[i];
            for (std::size_t k = i + 1; k < i + length; ++k) normSpan += " " + norms[k];
            if (normSpan == normalizeForSimilarity(c.term.text())) continue;
            if (vocabSet.contains(normSpan)) {
                const auto forms = buildNormalizedForms(c.term);
                if (std::none_of(forms.begin(), forms.end(), [&](const NormalizedForm& f) { return f.normalized == normSpan; })) continue;
            }
            float threshold = 0;
            if (length >= 2) {
                threshold = multiWordThreshold(std::span(norms).subspan(i, length), minSimilarity);
            } else {
                threshold = checkLengthRatioRules(norms[i], c.term.text(), c.similarity, minSimilarity);
                if (stop.contains(norms[i])) continue;
            }
            if (c.similarity < threshold) continue;
            tryReplacement(*state, c.term.text(), *tokens, i, length, c.similarity);
        }
    }
    std::unordered_set<int> replaced;
    std::vector<RescoringResult> results;
    return finalizeReplacements(std::move(state->pending), state->words, replaced, results);
}

}  // namespace korvane
