#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "korvane/diarizer/offline/OfflineDiarizerManager.h"

namespace korvane {

namespace {

using Rows = std::vector<std::vector<double>>;

// accumulator += scale × row, over the shorter of the two.
void addScaled(std::vector<double>& accumulator, const std::vector<double>& row, double scale) {
    const std::size_t n = std::min(accumulator.size(), row.size());
    for (std::size_t i = 0; i < n; ++i) accumulator[i] += scale * row[i];
}

void scale(std::vector<double>& values, double factor) {
    for (double& value : values) value *= factor;
}

std::vector<double> normalized(std::vector<double> values) {
    const double squared = std::inner_product(values.begin(), values.end(), values.begin(), 0.0);
    if (squared > 0) scale(values, 1.0 / std::sqrt(squared));
    return values;
}

}  // namespace

std::vector<std::size_t> OfflineDiarizerManager::selectTrainingEmbeddings(const std::vector<TimedEmbedding>& timedEmbeddings) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < timedEmbeddings.size(); ++i) {
        const auto& values = timedEmbeddings[i].embedding256;
        if (std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); })) indices.push_back(i);
    }
    if (indices.empty()) {
        indices.resize(timedEmbeddings.size());
        std::iota(indices.begin(), indices.end(), std::size_t{0});
    }
    return indices;
}

OfflineDiarizerManager::Centroids OfflineDiarizerManager::computeCentroids(const Rows& trainingEmbeddings, const VBxOutput& vbxOutput,
                                                                           const std::vector<int>& initialClusters) {
    if (trainingEmbeddings.empty()) return {};
    const std::size_t dimension = trainingEmbeddings.front().size();
    if (vbxOutput.wasAdjusted && !vbxOutput.centroids.empty()) {
        std::map<int, int> mapping;
        for (int i = 0; i < static_cast<int>(vbxOutput.centroids.size()); ++i) mapping[i] = i;
        return {vbxOutput.centroids, mapping};
    }
    if (!vbxOutput.gamma.empty() && !vbxOutput.pi.empty()) {
        Centroids result;
        const std::size_t rows = std::min(trainingEmbeddings.size(), vbxOutput.gamma.size());
        for (std::size_t k = 0; k < vbxOutput.pi.size(); ++k) {
            if (!(vbxOutput.pi[k] > 1e-7)) continue;
            result.second[static_cast<int>(k)] = static_cast<int>(result.first.size());
            std::vector<double> accumulator(dimension, 0.0);
            double weight = 0;
            for (std::size_t j = 0; j < rows; ++j) {
                const auto& gammaRow = vbxOutput.gamma[j];
                const double g = k < gammaRow.size() ? gammaRow[k] : 0.0;
                if (g > 0) {
                    addScaled(accumulator, trainingEmbeddings[j], g);
                    weight += g;
                }
            }
            if (weight > 0) scale(accumulator, 1.0 / weight);  // else it stays zero
            result.first.push_back(std::move(accumulator));
        }
        if (!result.first.empty()) return result;
    }
    return computeCentroidsFromClusters(trainingEmbeddings, initialClusters);
}

OfflineDiarizerManager::Centroids OfflineDiarizerManager::computeCentroidsFromClusters(const Rows& embeddings,
                                                                                       const std::vector<int>& clusters) {
    if (embeddings.empty() || clusters.size() != embeddings.size()) return {};
    std::map<int, std::pair<std::vector<double>, int>> sums;
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        auto& [sum, count] = sums.try_emplace(clusters[i], std::vector<double>(embeddings[i].size(), 0.0), 0).first->second;
        addScaled(sum, embeddings[i], 1.0);
        ++count;
    }
    Centroids result;
    for (auto& [label, entry] : sums) {
        result.second[label] = static_cast<int>(result.first.size());
        scale(entry.first, 1.0 / entry.second);
        result.first.push_back(std::move(entry.first));
    }
    return result;
}

Rows OfflineDiarizerManager::computeFallbackCentroids(const Rows& rows) {
    if (rows.empty()) return {};
    std::vector<double> mean(rows.front().size(), 0.0);
    for (const auto& row : rows) addScaled(mean, row, 1.0);
    scale(mean, 1.0 / static_cast<double>(rows.size()));
    return {std::move(mean)};
}

std::vector<int> OfflineDiarizerManager::assignEmbeddings(const Rows& embeddingFeatures, const Rows& centroids) {
    std::vector<int> assignments(embeddingFeatures.size(), 0);
    if (embeddingFeatures.empty() || centroids.empty()) return assignments;
    Rows units;
    units.reserve(centroids.size());
    for (const auto& centroid : centroids) units.push_back(normalized(centroid));
    for (std::size_t i = 0; i < embeddingFeatures.size(); ++i) {
        const auto row = normalized(embeddingFeatures[i]);
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < units.size(); ++k) {
            const bool comparable = !row.empty() && row.size() == units[k].size();
            const double score = comparable ? std::inner_product(row.begin(), row.end(), units[k].begin(), 0.0) : 0.0;
            if (score > best) {
                best = score;
                assignments[i] = static_cast<int>(k);
            }
        }
    }
    return assignments;
}

std::vector<std::vector<int>> OfflineDiarizerManager::buildChunkAssignments(const SegmentationOutput& segmentation,
                                                                            const std::vector<TimedEmbedding>& timedEmbeddings,
                                                                            const std::vector<int>& assignments, int clusterCount) {
    std::vector<std::vector<int>> grid(std::max(segmentation.numChunks, 0), std::vector<int>(std::max(segmentation.numSpeakers, 0), -2));
    const std::size_t count = std::min(timedEmbeddings.size(), assignments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int c = timedEmbeddings[i].chunkIndex, s = timedEmbeddings[i].speakerIndex, a = assignments[i];
        if (c >= 0 && c < segmentation.numChunks && s >= 0 && s < segmentation.numSpeakers && a >= 0 && a < clusterCount) grid[c][s] = a;
    }
    return grid;
}

}  // namespace korvane
