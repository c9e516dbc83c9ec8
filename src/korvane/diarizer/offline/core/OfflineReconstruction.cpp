#include "korvane/diarizer/offline/core/OfflineReconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace korvane {

namespace {

struct Accumulator {
    double start;
    double end;
    double scoreSum;
    int frameCount;
};

float clampUnit(double value) {
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void sortByStart(std::vector<TimedSpeakerSegment>& segments) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) { return a.startTimeSeconds < b.startTimeSeconds; });
}

}  // namespace

std::vector<TimedSpeakerSegment> OfflineReconstruction::buildSegments(const SegmentationOutput& segmentation,
                                                                      const std::vector<std::vector<int>>& hardClusters,
                                                                      const std::vector<std::vector<double>>& centroids) const {
    const double e = segmentation.frameDuration;
    const int chunkCount = segmentation.numChunks;
    if (chunkCount < 1 || segmentation.numFrames < 1 || !(e > 0)) return {};

    const auto offset = [&](std::size_t j) {
        return j < segmentation.chunkOffsets.size() ? segmentation.chunkOffsets[j] : config.segmentation.windowDurationSeconds * double(j);
    };
    double audioEnd = 0;
    for (int j = 0; j < chunkCount; ++j) audioEnd = std::max(audioEnd, offset(j) + e * segmentation.numFrames);
    const std::size_t clusterCount = std::max<std::size_t>(centroids.size(), 1);
    const std::size_t frameCount = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(audioEnd / e)), 1);
    const double gapThreshold = std::max(config.postProcessing.minGapDurationSeconds, config.segmentation.minDurationOff);

    std::vector<double> sums(frameCount * clusterCount, 0), counts(frameCount * clusterCount, 0);
    std::vector<double> activity(frameCount, 0), contributions(frameCount, 0);
    std::vector<double> peak(clusterCount);
    const std::vector<int> unassigned(std::max(segmentation.numSpeakers, 0), -2);
    for (std::size_t j = 0; j < static_cast<std::size_t>(chunkCount); ++j) {
        if (j >= segmentation.speakerWeights.size() || segmentation.speakerWeights[j].empty()) continue;
        const auto& row = j < hardClusters.size() ? hardClusters[j] : unassigned;
        const auto& frames = segmentation.speakerWeights[j];
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const double position = std::round((offset(j) + e * double(k)) / e);
            const auto g = position > 0 ? static_cast<std::size_t>(std::min(position, double(frameCount - 1))) : std::size_t{0};
            std::fill(peak.begin(), peak.end(), 0.0);
            const auto& weights = frames[k];
            const std::size_t slots = std::min(row.size(), weights.size());
            for (std::size_t l = 0; l < slots; ++l) {
                const int c = row[l];
                if (c >= 0 && static_cast<std::size_t>(c) < clusterCount && peak[c] < weights[l]) peak[c] = weights[l];
            }
            activity[g] += std::accumulate(weights.begin(), weights.end(), 0.0);
            contributions[g] += 1;
            for (std::size_t c = 0; c < clusterCount; ++c) {
                if (peak[c] > 0) {
                    sums[g * clusterCount + c] += peak[c];
                    counts[g * clusterCount + c] += 1;
                }
            }
        }
    }

    // Expected simultaneous speakers per frame, with its histogram for the log.
    const int countLimit = static_cast<int>(std::min<std::size_t>(std::max(segmentation.numSpeakers, 0), clusterCount));
    std::vector<int> speakerCounts(frameCount, 0);
    std::map<int, std::size_t> histogram;
    for (std::size_t g = 0; g < frameCount; ++g) {
        if (contributions[g] == 0) continue;
        const double rounded = std::nearbyint(activity[g] / contributions[g]);  // ties to even
        speakerCounts[g] = static_cast<int>(std::clamp(rounded, 0.0, double(countLimit)));
        ++histogram[speakerCounts[g]];
    }
    if (!histogram.empty()) {
        std::string text = "Speaker-count histogram ";
        for (auto it = histogram.begin(); it != histogram.end(); ++it) {
            if (it != histogram.begin()) text += ", ";
            text += std::to_string(it->first) + ":" + std::to_string(it->second);
        }
        logger.debug(text);
    }

    std::vector<std::vector<float>> embeddings;
    for (const auto& centroid : centroids) embeddings.emplace_back(centroid.begin(), centroid.end());
    if (embeddings.empty()) embeddings.emplace_back();
    std::vector<TimedSpeakerSegment> emitted;
    const auto emit = [&](std::size_t c, const Accumulator& run, double end) {
        const double quality = run.frameCount >= 1 ? run.scoreSum / run.frameCount : run.scoreSum;
        emitted.emplace_back("S" + std::to_string(c + 1), embeddings[c], static_cast<float>(run.start), static_cast<float>(end),
                             clampUnit(quality));
    };

    std::map<std::size_t, Accumulator> open;
    std::vector<std::size_t> order(clusterCount), active;
    for (std::size_t g = 0; g < frameCount; ++g) {
        const double* frameSums = &sums[g * clusterCount];
        active.clear();
        if (speakerCounts[g] > 0) {
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return frameSums[a] > frameSums[b]; });
            // Only clusters with activity here may speak: filling the count with silent clusters
            // would invent speech.
            for (std::size_t i = 0; i < order.size() && active.size() < static_cast<std::size_t>(speakerCounts[g]); ++i) {
                if (frameSums[order[i]] > 0) active.push_back(order[i]);
            }
        }
        const double start = e * double(g), end = e + start;
        const auto isActive = [&](std::size_t c) { return std::find(active.begin(), active.end(), c) != active.end(); };
        for (auto it = open.begin(); it != open.end();) {
            if (isActive(it->first)) {
                ++it;
                continue;
            }
            if (it->second.start < start) emit(it->first, it->second, start);
            it = open.erase(it);
        }
        for (std::size_t c : active) {
            const double count = counts[g * clusterCount + c];
            const double score = count > 0 ? frameSums[c] / count : 0;
            auto [it, inserted] = open.try_emplace(c, Accumulator{start, end, score, 1});
            if (!inserted) {
                it->second.end = end;
                it->second.scoreSum += score;
                it->second.frameCount += 1;
            }
        }
    }
    for (const auto& [c, run] : open) {
        if (run.start < run.end) emit(c, run, run.end);
    }
    return sanitize(mergeSegments(std::move(emitted), gapThreshold));
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::mergeSegments(std::vector<TimedSpeakerSegment> segments,
                                                                      double gapThreshold) const {
    if (segments.empty()) return {};
    sortByStart(segments);
    std::vector<TimedSpeakerSegment> merged;
    TimedSpeakerSegment current = segments.front();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto& s = segments[i];
        if (s.speakerId != current.speakerId || double(s.startTimeSeconds) - double(current.endTimeSeconds) > gapThreshold) {
            merged.push_back(std::move(current));
            current = s;
            continue;
        }
        const double a = current.endTimeSeconds - current.startTimeSeconds;
        const double b = s.endTimeSeconds - s.startTimeSeconds;
        const double quality = a + b > 0 ? (a * current.qualityScore + b * s.qualityScore) / (a + b)
                                         : (double(current.qualityScore) + double(s.qualityScore)) * 0.5;
        current = TimedSpeakerSegment(current.speakerId, current.embedding, current.startTimeSeconds,
                                      std::max(current.endTimeSeconds, s.endTimeSeconds), clampUnit(quality));
    }
    merged.push_back(std::move(current));
    return merged;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::sanitize(std::vector<TimedSpeakerSegment> segments) const {
    sortByStart(segments);
    const float minimum =
        std::max(static_cast<float>(config.embedding.minSegmentDurationSeconds), static_cast<float>(config.segmentation.minDurationOn));
    std::erase_if(segments, [&](const TimedSpeakerSegment& s) { return !(s.endTimeSeconds - s.startTimeSeconds >= minimum); });
    return config.postProcessing.exclusiveSegments ? excludeOverlaps(segments) : segments;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::excludeOverlaps(const std::vector<TimedSpeakerSegment>& segments) const {
    const float minimum = static_cast<float>(config.embedding.minSegmentDurationSeconds);
    std::vector<TimedSpeakerSegment> result;
    for (const auto& s : segments) {
        const float start = result.empty() ? s.startTimeSeconds : std::max(s.startTimeSeconds, result.back().endTimeSeconds);
        if (s.endTimeSeconds <= start || s.endTimeSeconds - start < minimum) continue;
        const float length = s.endTimeSeconds - s.startTimeSeconds;
        const float ratio = length > 0 ? (s.endTimeSeconds - start) / length : 1.0f;
        result.emplace_back(s.speakerId, s.embedding, start, s.endTimeSeconds, std::max(std::min(ratio * s.qualityScore, 1.0f), 0.0f));
    }
    return result;
}

std::map<std::string, std::vector<float>> OfflineReconstruction::buildSpeakerDatabase(
    const std::vector<TimedSpeakerSegment>& segments) const {
    std::map<std::string, std::pair<std::vector<float>, int>> sums;
    for (const auto& segment : segments) {
        auto [it, inserted] = sums.try_emplace(segment.speakerId, segment.embedding, 1);
        if (inserted) continue;
        auto& [sum, count] = it->second;
        if (sum.size() != segment.embedding.size()) {
            logger.warning("Skipping an embedding of " + std::to_string(segment.embedding.size()) + " values for speaker " +
                           segment.speakerId + ", whose embeddings have " + std::to_string(sum.size()));
            continue;
        }
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += segment.embedding[i];
        ++count;
    }
    std::map<std::string, std::vector<float>> database;
    for (auto& [speaker, entry] : sums) {
        const float scale = 1.0f / static_cast<float>(entry.second);
        for (float& value : entry.first) value *= scale;
        database.emplace(speaker, std::move(entry.first));
    }
    return database;
}

}  // namespace korvane
