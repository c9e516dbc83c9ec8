#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane/vad/VadManager.h"
#include "korvane/vad/VadSegmentationRules.h"

namespace korvane {

namespace {

struct CandidateSilence {
    std::int64_t start;
    std::int64_t duration;
    float minProbability;
};

// The pause to split at: the longest quiet enough one, else the longest (or the latest) of all.
const CandidateSilence* splitSilence(const std::vector<CandidateSilence>& candidates, const VadSegmentationConfig& config) {
    const CandidateSilence* best = nullptr;
    for (const auto& c : candidates) {
        if (c.minProbability <= config.silenceThresholdForSplit && (!best || c.duration > best->duration)) best = &c;
    }
    if (best || candidates.empty()) return best;
    if (!config.useMaxPossibleSilenceAtMaxSpeech) return &candidates.back();
    for (const auto& c : candidates) {
        if (!best || c.duration > best->duration) best = &c;
    }
    return best;
}

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Keeps the speech from `start` to `end` when it is long enough.
inline void finishPair(Ranges& ranges, std::int64_t start, std::int64_t end, std::int64_t minSpeech, std::int64_t audioLength) {
    if (start < end && end - start >= minSpeech) ranges.emplace_back(start, std::min(end, audioLength));
}

void addPadding(Ranges& ranges, std::int64_t padding, std::int64_t audioLength) {
    if (ranges.empty()) return;
    ranges.front().first = std::max<std::int64_t>(0, ranges.front().first - padding);
    for (std::size_t k = 0; k + 1 < ranges.size(); ++k) {
        const std::int64_t gap = ranges[k + 1].first - ranges[k].second;
        const std::int64_t shift = gap < 2 * padding ? gap / 2 : padding;
        ranges[k].second = std::min(ranges[k].second + shift, audioLength);
        ranges[k + 1].first = std::max<std::int64_t>(0, ranges[k + 1].first - shift);
    }
    ranges.back().second = std::min(ranges.back().second + padding, audioLength);
    Ranges kept;
    for (auto [start, end] : ranges) {
        start = std::clamp<std::int64_t>(start, 0, audioLength);
        end = std::clamp<std::int64_t>(end, start, audioLength);
        if (start < end) kept.emplace_back(start, end);
    }
    ranges = std::move(kept);
}

}  // namespace

Ranges detectSpeechSampleRanges(std::span<const float> probabilities, std::int64_t audioLengthSamples, float threshold,
                                const VadSegmentationConfig& config) {
    config.validate();
    constexpr double rate = VadManager::sampleRate;
    constexpr auto window = static_cast<std::int64_t>(VadManager::chunkSize);
    const std::int64_t minSpeech = secondsToSamples(config.minSpeechDuration, rate);
    const std::int64_t minSilence = secondsToSamples(config.minSilenceDuration, rate);
    const std::int64_t padding = secondsToSamples(config.speechPadding, rate);
    const std::int64_t silenceFloor = secondsToSamples(config.minSilenceAtMaxSpeech, rate);
    // Without a maximum no speech is ever long enough to split.
    std::int64_t maxSpeech = std::numeric_limits<std::int64_t>::max();
    if (!std::isinf(config.maxSpeechDuration)) {
        maxSpeech = std::max<std::int64_t>(0, secondsToSamples(config.maxSpeechDuration, rate) - window - 2 * padding);
    }
    const float negativeThreshold = config.effectiveNegativeThreshold(threshold);

    // Positions are never negative, so -1 marks "no pending silence"; the running minimum is
    // meaningful only while a silence is pending.
    constexpr std::int64_t none = -1;
    const std::size_t count = probabilities.size();
    bool open = false;
    std::int64_t openStart = 0;
    std::int64_t pendingStart = none;
    float runningMin = 1.0f;
    std::vector<CandidateSilence> candidates;
    Ranges ranges;

    for (std::size_t i = 0; i < count; ++i) {
        if (!open) {
            // Outside speech only a window at the threshold does anything: it opens speech.
            while (i < count && !(probabilities[i] >= threshold)) ++i;
            if (i == count) break;
            open = true;
            openStart = static_cast<std::int64_t>(i) * window;
            continue;
        }
        if (pendingStart == none) {
            // Inside speech with nothing pending, windows at or above the negative threshold
            // change nothing until the speech outgrows the maximum.
            const std::int64_t last = maxSpeech >= std::numeric_limits<std::int64_t>::max() - openStart ? maxSpeech : openStart + maxSpeech;
            while (i < count && probabilities[i] >= negativeThreshold && static_cast<std::int64_t>(i) * window <= last) ++i;
            if (i == count) break;
        }
        const std::int64_t p = static_cast<std::int64_t>(i) * window;
        const float q = probabilities[i];
        if (q >= threshold && pendingStart != none) {
            const std::int64_t length = p - pendingStart;
            if (length > silenceFloor) candidates.push_back({pendingStart, length, runningMin});
            pendingStart = none;
        }

        bool closes = false;
        if (p - openStart > maxSpeech) {
            const CandidateSilence* chosen = splitSilence(candidates, config);
            const std::int64_t splitPoint = chosen ? chosen->start : p;
            const bool resumes = chosen && chosen->start + chosen->duration < p;
            const std::int64_t resumeAt = resumes ? chosen->start + chosen->duration : 0;
            finishPair(ranges, openStart, splitPoint, minSpeech, audioLengthSamples);
            candidates.clear();
            pendingStart = none;
            if (!resumes) {
                open = false;
                continue;
            }
            openStart = resumeAt;
            if (q >= negativeThreshold) continue;
            // A silence starts here; it closes the reopened speech at once only without a minimum.
            pendingStart = p;
            runningMin = q;
            closes = minSilence <= 0;
        } else if (q < negativeThreshold) {
            if (pendingStart == none) {
                pendingStart = p;
                runningMin = q;
            } else {
                runningMin = std::min(runningMin, q);
            }
            closes = p - pendingStart >= minSilence;
        }
        if (closes) {
            finishPair(ranges, openStart, pendingStart, minSpeech, audioLengthSamples);
            candidates.clear();
            open = false;
            pendingStart = none;
        }
    }
    if (open) finishPair(ranges, openStart, audioLengthSamples, minSpeech, audioLengthSamples);

    addPadding(ranges, padding, audioLengthSamples);
    return ranges;
}

std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                                  const VadSegmentationConfig& config) const {
    if (results.empty() || totalSamples <= 0) return {};
    std::vector<float> probabilities(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) probabilities[i] = results[i].probability;
    const float threshold = config.speechThreshold(config_.defaultThreshold);

    std::vector<VadSegment> segments;
    for (auto [start, end] : detectSpeechSampleRanges(probabilities, totalSamples, threshold, config)) {
        start = std::clamp<std::int64_t>(start, 0, totalSamples);
        end = std::clamp<std::int64_t>(end, start, totalSamples);
        segments.push_back({static_cast<double>(start) / 16000.0, static_cast<double>(end) / 16000.0});
    }
    return segments;
}

std::vector<VadSegment> VadManager::segmentSpeech(std::span<const float> samples, const VadSegmentationConfig& config) {
    config.validate();
    auto results = process(samples);
    return segmentSpeech(results, static_cast<std::int64_t>(samples.size()), config);
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(std::span<const float> samples, const VadSegmentationConfig& config) {
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<std::vector<float>> slices;
    for (const auto& segment : segmentSpeech(samples, config)) {
        const std::int64_t start = std::clamp<std::int64_t>(segment.startSample(sampleRate), 0, count);
        const std::int64_t end = std::clamp<std::int64_t>(segment.endSample(sampleRate), start, count);
        slices.emplace_back(samples.begin() + start, samples.begin() + end);
    }
    return slices;
}

}  // namespace korvane
