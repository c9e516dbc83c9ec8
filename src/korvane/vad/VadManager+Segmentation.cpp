#include <algorithm>
#include <cmath>

#include "korvane/vad/VadManager.h"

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

Ranges VadManager::detectSpeechSampleRanges(const std::vector<float>& probabilities, std::int64_t audioLengthSamples, float threshold,
                                            const VadSegmentationConfig& config) const {
    config.validate();
    const double rate = sampleRate;
    const std::int64_t minSpeech = secondsToSamples(config.minSpeechDuration, rate);
    const std::int64_t minSilence = secondsToSamples(config.minSilenceDuration, rate);
    const std::int64_t padding = secondsToSamples(config.speechPadding, rate);
    const std::int64_t silenceFloor = secondsToSamples(config.minSilenceAtMaxSpeech, rate);
    std::optional<std::int64_t> maxSpeech;
    if (!std::isinf(config.maxSpeechDuration)) {
        maxSpeech = std::max<std::int64_t>(
            0, secondsToSamples(config.maxSpeechDuration, rate) - static_cast<std::int64_t>(chunkSize) - 2 * padding);
    }
    const float negativeThreshold = config.effectiveNegativeThreshold(threshold);
    if (probabilities.empty()) return {};

    bool open = false;
    std::int64_t openStart = 0;
    std::optional<std::int64_t> pendingStart;
    std::optional<float> runningMin;
    std::vector<CandidateSilence> candidates;
    Ranges ranges;

    auto finish = [&](std::int64_t end) {
        if (openStart < end && end - openStart >= minSpeech) ranges.emplace_back(openStart, std::min(end, audioLengthSamples));
    };
    auto closeAt = [&](std::int64_t end) {
        finish(end);
        candidates.clear();
        open = false;
        pendingStart.reset();
        runningMin.reset();
    };
    // A silence below the negative threshold: it ends the speech once it is long enough.
    auto silence = [&](std::int64_t position, float q) {
        if (!pendingStart) pendingStart = position;
        runningMin = std::min(runningMin.value_or(q), q);
        if (position - *pendingStart >= minSilence) closeAt(*pendingStart);
    };

    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        const std::int64_t p = static_cast<std::int64_t>(i) * static_cast<std::int64_t>(chunkSize);
        const float q = probabilities[i];
        if (q >= threshold) {
            if (pendingStart) {
                const std::int64_t length = p - *pendingStart;
                if (length > silenceFloor) candidates.push_back({*pendingStart, length, runningMin.value_or(1.0f)});
            }
            pendingStart.reset();
            runningMin.reset();
            if (!open) {
                open = true;
                openStart = p;
                continue;
            }
        } else if (!open) {
            continue;
        }

        if (maxSpeech && p - openStart > *maxSpeech) {
            const CandidateSilence* chosen = splitSilence(candidates, config);
            const std::int64_t splitPoint = chosen ? chosen->start : p;
            const std::optional<std::int64_t> resume =
                chosen && chosen->start + chosen->duration < p ? std::optional(chosen->start + chosen->duration) : std::nullopt;
            finish(splitPoint);
            candidates.clear();
            pendingStart.reset();
            runningMin.reset();
            if (resume) {
                openStart = *resume;
                if (q < negativeThreshold) silence(p, q);
            } else {
                open = false;
            }
            continue;
        }
        if (q < negativeThreshold) silence(p, q);
    }
    if (open) finish(audioLengthSamples);

    addPadding(ranges, padding, audioLengthSamples);
    return ranges;
}

std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                                  const VadSegmentationConfig& config) const {
    if (results.empty() || totalSamples <= 0) return {};
    std::vector<float> probabilities;
    probabilities.reserve(results.size());
    for (const auto& result : results) probabilities.push_back(result.probability);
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
