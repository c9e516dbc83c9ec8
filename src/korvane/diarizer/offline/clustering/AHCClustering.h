#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "korvane/diarizer/offline/core/DiarizationSignposter.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// The first, coarse speaker clustering of the offline pipeline: centroid linkage of the
// unit-length embeddings, cut where centroids lie further apart than a cosine threshold allows.
class AHCClustering {
public:
    explicit AHCClustering(AppLogger logger = AppLogger("OfflineAHC"), platform::log::Signposter signposter = diarizationSignposter())
        : logger(std::move(logger)), signposter(std::move(signposter)) {}

    AppLogger logger;
    platform::log::Signposter signposter;

    // One cluster id per embedding, numbered 0, 1, 2, ... in order of first appearance. Embeddings
    // are expected to share the first one's length; otherwise, or when the linkage fails, every
    // embedding is its own cluster (logged). Never throws.
    std::vector<int> cluster(const std::vector<std::vector<double>>& embeddingFeatures, double threshold) const;

private:
    static std::vector<double> normalizeFeatures(const std::vector<std::vector<double>>& features, std::size_t dimension);
    double convertThresholdToDistance(double threshold) const;
    static std::vector<int> assignmentsFromDendrogram(const std::vector<double>& Z, std::size_t count, double distanceThreshold);
    static std::vector<int> remapClusterIds(const std::vector<int>& labels);
};

}  // namespace korvane
