#include "korvane/diarizer/offline/clustering/AHCClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "fastclusterwrapper/FastClusterWrapper.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

std::vector<int> ownClusters(std::size_t count) {
    std::vector<int> ids(count);
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

// A child id of row `parent` read from Z, or nothing when it is not a node below the parent.
bool childNode(double value, std::size_t parent, std::size_t& node) {
    if (!(value >= 0) || value >= static_cast<double>(parent) || value != std::floor(value)) return false;
    node = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

std::vector<int> AHCClustering::cluster(const std::vector<std::vector<double>>& embeddingFeatures, double threshold) const {
    const std::size_t n = embeddingFeatures.size();
    if (n == 0) return {};
    const std::size_t dimension = embeddingFeatures[0].size();
    if (dimension == 0) return std::vector<int>(n, 0);
    if (n == 1) return {0};

    const auto interval = signposter.beginInterval("Agglomerative Hierarchical Clustering");
    for (std::size_t i = 1; i < n; ++i) {
        if (embeddingFeatures[i].size() != dimension) {
            logger.error("Embedding " + std::to_string(i) + " has " + std::to_string(embeddingFeatures[i].size()) + " values, expected " +
                         std::to_string(dimension) + "; every embedding stays its own cluster");
            return ownClusters(n);
        }
    }
    const std::vector<double> features = normalizeFeatures(embeddingFeatures, dimension);
    std::vector<double> Z(4 * n - 4, 0.0);
    const std::uint32_t status = fastcluster_compute_centroid_linkage(features.data(), n, dimension, Z.data(), Z.size());
    if (status != 0) {
        logger.error("fastcluster failed with status " + std::to_string(status));
        return ownClusters(n);
    }
    return remapClusterIds(assignmentsFromDendrogram(Z, n, convertThresholdToDistance(threshold)));
}

std::vector<double> AHCClustering::normalizeFeatures(const std::vector<std::vector<double>>& features, std::size_t dimension) {
    std::vector<double> flat(features.size() * dimension);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const double* row = features[i].data();
        double sumOfSquares = 0;
        for (std::size_t k = 0; k < dimension; ++k) sumOfSquares += row[k] * row[k];
        // A NaN or infinite sum scales by 0 too, which leaves NaN where the row held NaN or ±inf.
        const double scale = sumOfSquares > 0 ? 1.0 / std::sqrt(sumOfSquares) : 0.0;
        double* target = flat.data() + i * dimension;
        for (std::size_t k = 0; k < dimension; ++k) target[k] = row[k] * scale;
    }
    return flat;
}

double AHCClustering::convertThresholdToDistance(double threshold) const {
    if (std::isnan(threshold)) return std::numeric_limits<double>::infinity();
    if (std::abs(threshold) > 1) {
        logger.debug("Clustering threshold " + platform::text::shortestDescription(threshold) +
                     " outside cosine range; clamping to [-1, 1]");
    }
    // The distance between two unit vectors whose cosine is the threshold.
    const double squared = threshold < 1 ? 2 - 2 * std::max(threshold, -1.0) : 0.0;
    return std::sqrt(std::max(squared, 0.0));
}

std::vector<int> AHCClustering::assignmentsFromDendrogram(const std::vector<double>& Z, std::size_t count, double distanceThreshold) {
    if (count < 1) return {};
    if (count == 1) return {0};
    std::vector<int> labels(count, -1);
    int next = 0;
    const std::size_t root = 2 * count - 2;
    std::vector<std::size_t> stack{root};
    std::vector<std::size_t> below;
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        if (node < count) {
            if (labels[node] < 0) labels[node] = next++;
            continue;
        }
        const double* row = Z.data() + 4 * (node - count);
        std::size_t left = 0, right = 0;
        const bool hasLeft = childNode(row[0], node, left), hasRight = childNode(row[1], node, right);
        if (row[2] <= distanceThreshold) {
            // The whole subtree is one cluster, whatever the heights further down.
            const int label = next++;
            below.assign({node});
            while (!below.empty()) {
                const std::size_t inner = below.back();
                below.pop_back();
                if (inner < count) {
                    labels[inner] = label;
                    continue;
                }
                const double* innerRow = Z.data() + 4 * (inner - count);
                std::size_t child = 0;
                if (childNode(innerRow[0], inner, child)) below.push_back(child);
                if (childNode(innerRow[1], inner, child)) below.push_back(child);
            }
            continue;
        }
        if (hasLeft) stack.push_back(left);
        if (hasRight) stack.push_back(right);
    }
    for (int& label : labels) {
        if (label < 0) label = next++;
    }
    return labels;
}

std::vector<int> AHCClustering::remapClusterIds(const std::vector<int>& labels) {
    std::vector<int> ids(labels.size());
    std::vector<int> assigned;
    int next = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto label = static_cast<std::size_t>(labels[i]);
        if (label >= assigned.size()) assigned.resize(label + 1, -1);
        if (assigned[label] < 0) assigned[label] = next++;
        ids[i] = assigned[label];
    }
    return ids;
}

}  // namespace korvane
