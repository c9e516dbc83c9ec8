#include "korvane/diarizer/sortformer/SortformerStateUpdater.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <string>

#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/diarizer/sortformer/SortformerStreamingState.h"

namespace korvane {

namespace {

constexpr float activeProbability = 0.5f;
constexpr float ln2 = 0.6931472f;
constexpr float strongBoost = 2 * ln2;
constexpr float infinity = std::numeric_limits<float>::infinity();

using Index = std::int64_t;

Index size(std::span<const float> values) {
    return static_cast<Index>(values.size());
}

// The values [from, to) of a list, cut to what it holds.
std::span<const float> part(std::span<const float> values, Index from, Index to) {
    from = std::clamp<Index>(from, 0, size(values));
    to = std::clamp<Index>(to, from, size(values));
    return values.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void append(std::vector<float>& to, std::span<const float> values) {
    to.insert(to.end(), values.begin(), values.end());
}

void dropFront(std::vector<float>& values, Index count) {
    values.erase(values.begin(), values.begin() + std::clamp<Index>(count, 0, static_cast<Index>(values.size())));
}

// rate × budget truncated toward zero; values beyond any count saturate.
Index truncatedCount(float value) {
    if (std::isnan(value)) return 0;
    constexpr float limit = 1e15f;
    return static_cast<Index>(std::clamp(value, -limit, limit));
}

std::vector<float> copyOf(std::span<const float> values) {
    return std::vector<float>(values.begin(), values.end());
}

// Whole rows of `width` values that every list holds, at most `wanted`.
Index rowsHeld(Index wanted, Index width, std::initializer_list<std::size_t> sizes) {
    Index rows = std::max<Index>(wanted, 0);
    for (std::size_t s : sizes) rows = std::min(rows, static_cast<Index>(s) / width);
    return rows;
}

bool disabled(float score) {
    return std::isnan(score) || score == -infinity;
}

}  // namespace

SortformerStateUpdater::SortformerStateUpdater(const SortformerConfig& config) : logger_("SortformerStateUpdater"), config_(config) {}

StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state, std::span<const float> chunk,
                                                              std::span<const float> preds, std::int64_t leftContext,
                                                              std::int64_t rightContext) const {
    const Index n = config_.numSpeakers, d = config_.preEncoderDims;
    const Index c = state.spkcacheLength, q = state.fifoLength, l = leftContext, r = rightContext;
    const Index held = size(preds);

    if (q > 0) {
        if (held < n * (c + q)) {
            throw SortformerError::insufficientPredsLength(
                "Not enough predictions for FIFO in streaming update: " + std::to_string(n * (c + q)) + " > " + std::to_string(held));
        }
        const auto fifoPreds = part(preds, n * c, n * (c + q));
        state.fifoPreds = std::vector<float>(fifoPreds.begin(), fifoPreds.end());
    }

    // A model that reports fewer frames than the contexts need leaves no core at all.
    const Index frames = size(chunk) / d;
    const Index k = frames - l - r;
    if (k < 0) {
        throw SortformerError::insufficientChunkLength("Not enough chunk embeddings for streaming update: " + std::to_string((l + r) * d) +
                                                       " > " + std::to_string(size(chunk)));
    }
    const auto core = part(chunk, l * d, (l + k) * d);

    const Index s = n * (c + q + l), e = s + n * k, t = e + n * r;
    if (held < t) {
        throw SortformerError::insufficientPredsLength(
            held >= e ? "Not enough predictions for tentative predictions in streaming update: " + std::to_string(t) + " > " +
                            std::to_string(held)
                      : "Not enough predictions for chunk in streaming update: " + std::to_string(e) + " > " + std::to_string(held));
    }
    const auto confirmed = part(preds, s, e);
    const auto tentative = part(preds, e, t);

    append(state.fifo, core);
    state.fifoLength += k;
    if (!state.fifoPreds) state.fifoPreds.emplace();
    append(*state.fifoPreds, confirmed);

    if (state.fifoLength > config_.fifoLen) {
        const Index p = std::min(state.fifoLength, std::max<Index>(config_.spkcacheUpdatePeriod, state.fifoLength - config_.fifoLen));
        const std::vector<float> spilled = copyOf(part(state.fifo, 0, p * d));
        const std::vector<float> spilledPreds = copyOf(part(*state.fifoPreds, 0, p * n));
        updateSilenceProfile(state, spilled, spilledPreds, p);
        dropFront(state.fifo, p * d);
        dropFront(*state.fifoPreds, p * n);
        state.fifoLength -= p;

        append(state.spkcache, spilled);
        state.spkcacheLength += p;
        if (state.spkcachePreds) append(*state.spkcachePreds, spilledPreds);
        if (state.spkcacheLength > config_.spkcacheLen) {
            if (!state.spkcachePreds) {
                // The model's view of the frames it was given as the cache, then the spilled ones.
                state.spkcachePreds = copyOf(part(preds, 0, c * n));
                append(*state.spkcachePreds, spilledPreds);
            }
            compressSpkcache(state);
        }
    }
    return StreamingUpdateResult{copyOf(confirmed), copyOf(tentative), n};
}

std::vector<float> SortformerStateUpdater::applySigmoid(std::span<const float> values) {
    std::vector<float> result(values.size());
    std::transform(values.begin(), values.end(), result.begin(), [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
    return result;
}

void SortformerStateUpdater::updateSilenceProfile(SortformerStreamingState& state, std::span<const float> embs,
                                                  std::span<const float> preds, std::int64_t frameCount) const {
    const Index n = config_.numSpeakers, d = config_.preEncoderDims;
    auto& mean = state.meanSilenceEmbedding;
    for (Index i = 0; i < frameCount; ++i) {
        float sum = 0.0f;
        for (float p : part(preds, i * n, (i + 1) * n)) sum += p;
        if (!(sum < config_.silenceThreshold)) continue;
        const auto count = static_cast<float>(state.silenceFrameCount);
        const auto embedding = part(embs, i * d, (i + 1) * d);
        const std::size_t width = std::min(embedding.size(), mean.size());
        for (std::size_t j = 0; j < width; ++j) mean[j] = (mean[j] * count + embedding[j]) / (count + 1.0f);
        ++state.silenceFrameCount;
    }
}

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state) const {
    if (!state.spkcachePreds) return;
    const Index n = config_.numSpeakers, d = config_.preEncoderDims, silence = config_.spkcacheSilFramesPerSpk;
    const Index frames = state.spkcacheLength, capacity = config_.spkcacheLen;

    const auto budget = static_cast<float>(capacity / n - silence);
    const Index strongCount = truncatedCount(config_.strongBoostRate * budget);
    const Index weakCount = truncatedCount(config_.weakBoostRate * budget);
    const Index minPositives = truncatedCount(config_.minPosScoresRate * budget);

    // The scoring steps read exactly one row of predictions per cache frame.
    std::vector<float> preds = *state.spkcachePreds;
    preds.resize(static_cast<std::size_t>(frames * n), 0.0f);
    std::vector<float> scores = getLogPredScores(preds, frames);
    disableLowScores(preds, scores, frames, minPositives);
    for (Index f = capacity; f < frames; ++f) {
        for (Index s = 0; s < n; ++s) scores[static_cast<std::size_t>(f * n + s)] += config_.scoresBoostLatest;
    }
    if (n >= 1 && frames >= 1) {
        if (strongCount >= 1) boostTopKScores(scores, frames, std::min(strongCount, frames), strongBoost);
        if (weakCount >= 1) boostTopKScores(scores, frames, std::min(weakCount, frames), ln2);
    }
    scores.resize(static_cast<std::size_t>((frames + silence) * n), infinity);
    const TopK chosen = getTopKIndices(scores, frames + silence, capacity);

    std::vector<float> cache(static_cast<std::size_t>(capacity * d), 0.0f);
    std::vector<float> cachePreds(static_cast<std::size_t>(capacity * n), 0.0f);
    const auto copyRow = [](std::span<const float> row, float* to) { std::copy(row.begin(), row.end(), to); };
    for (Index j = 0; j < capacity; ++j) {
        float* embedding = cache.data() + j * d;
        if (chosen.isDisabled[static_cast<std::size_t>(j)]) {
            copyRow(part(state.meanSilenceEmbedding, 0, d), embedding);
            continue;
        }
        const Index o = chosen.indices[static_cast<std::size_t>(j)];
        copyRow(part(state.spkcache, o * d, (o + 1) * d), embedding);
        copyRow(part(*state.spkcachePreds, o * n, (o + 1) * n), cachePreds.data() + j * n);
    }
    state.spkcache = std::move(cache);
    state.spkcacheLength = capacity;
    state.spkcachePreds = std::move(cachePreds);
}

std::vector<float> SortformerStateUpdater::getLogPredScores(std::span<const float> preds, std::int64_t frameCount) const {
    const Index n = config_.numSpeakers;
    const float threshold = config_.predScoreThreshold;
    const Index rows = rowsHeld(frameCount, n, {preds.size()});
    std::vector<float> scores(static_cast<std::size_t>(rows * n), 0.0f);
    std::vector<float> rest(static_cast<std::size_t>(n));
    for (Index f = 0; f < rows; ++f) {
        float restSum = 0.0f;
        for (Index s = 0; s < n; ++s) {
            const float p = preds[static_cast<std::size_t>(f * n + s)];
            const float a = std::log(std::min(std::max(p, threshold), std::numeric_limits<float>::max()));
            const float b = std::log(1.0f - std::min(std::max(p, 0.0f), 1.0f - threshold));
            scores[static_cast<std::size_t>(f * n + s)] = a - b + ln2;
            rest[static_cast<std::size_t>(s)] = b;
        }
        for (Index s = 0; s < n; ++s) restSum += rest[static_cast<std::size_t>(s)];
        for (Index s = 0; s < n; ++s) scores[static_cast<std::size_t>(f * n + s)] += restSum;
    }
    return scores;
}

void SortformerStateUpdater::disableLowScores(std::span<const float> preds, std::vector<float>& scores, std::int64_t frameCount,
                                              std::int64_t minPosScores) const {
    const Index n = config_.numSpeakers;
    const Index rows = rowsHeld(frameCount, n, {preds.size(), scores.size()});
    std::vector<Index> positives(static_cast<std::size_t>(n), 0);
    for (Index f = 0; f < rows; ++f) {
        for (Index s = 0; s < n; ++s) {
            const auto i = static_cast<std::size_t>(f * n + s);
            if (preds[i] > activeProbability && scores[i] > 0.0f) ++positives[static_cast<std::size_t>(s)];
        }
    }
    for (Index f = 0; f < rows; ++f) {
        for (Index s = 0; s < n; ++s) {
            const auto i = static_cast<std::size_t>(f * n + s);
            if (preds[i] <= activeProbability) {
                scores[i] = -infinity;
            } else if (scores[i] <= 0.0f && positives[static_cast<std::size_t>(s)] >= minPosScores) {
                scores[i] = -infinity;
            }
        }
    }
}

void SortformerStateUpdater::boostTopKScores(std::vector<float>& scores, std::int64_t frameCount, std::int64_t k, float scaleFactor) const {
    const Index n = config_.numSpeakers;
    const Index rows = rowsHeld(frameCount, n, {scores.size()});
    std::vector<Index> frames;
    for (Index s = 0; s < n; ++s) {
        frames.clear();
        for (Index f = 0; f < rows; ++f) {
            if (!disabled(scores[static_cast<std::size_t>(f * n + s)])) frames.push_back(f);
        }
        const auto score = [&](Index f) { return scores[static_cast<std::size_t>(f * n + s)]; };
        // Stable: among equal scores the earlier frame is chosen.
        std::stable_sort(frames.begin(), frames.end(), [&](Index a, Index b) { return score(a) > score(b); });
        const auto chosen = static_cast<std::size_t>(std::clamp<Index>(k, 0, static_cast<Index>(frames.size())));
        for (std::size_t i = 0; i < chosen; ++i) scores[static_cast<std::size_t>(frames[i] * n + s)] += scaleFactor;
    }
}

SortformerStateUpdater::TopK SortformerStateUpdater::getTopKIndices(std::span<const float> scores, std::int64_t frameCount,
                                                                    std::int64_t k) const {
    if (k < 1) return {};
    const Index n = config_.numSpeakers, g = frameCount;
    // A score that is not a number can win no slot, like a disabled one.
    const auto value = [&](Index flat) {
        const Index s = flat / g, f = flat % g;
        const float v = f * n + s < size(scores) ? scores[static_cast<std::size_t>(f * n + s)] : -infinity;
        return std::isnan(v) ? -infinity : v;
    };
    std::vector<Index> candidates(static_cast<std::size_t>(std::max<Index>(g, 0) * n));
    std::iota(candidates.begin(), candidates.end(), Index{0});
    const auto kept = static_cast<std::size_t>(std::min<Index>(k, static_cast<Index>(candidates.size())));
    // Visit order breaks ties: the lower speaker, then the earlier frame.
    std::stable_sort(candidates.begin(), candidates.end(), [&](Index a, Index b) { return value(a) > value(b); });

    const Index maxIndex = config_.maxIndex;
    std::vector<Index> entries(static_cast<std::size_t>(k), maxIndex);
    for (std::size_t i = 0; i < kept; ++i) {
        if (value(candidates[i]) != -infinity) entries[i] = candidates[i];
    }
    std::sort(entries.begin(), entries.end());

    TopK result{std::move(entries), std::vector<bool>(static_cast<std::size_t>(k), false)};
    for (std::size_t j = 0; j < result.indices.size(); ++j) {
        Index& entry = result.indices[j];
        bool off = entry == maxIndex;
        if (!off) {
            entry %= g;
            off = entry >= g - config_.spkcacheSilFramesPerSpk;
        }
        if (off) {
            result.isDisabled[j] = true;
            entry = 0;
        }
    }
    return result;
}

}  // namespace korvane
