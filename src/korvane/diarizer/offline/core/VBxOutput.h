#pragma once

#include <optional>
#include <vector>

namespace korvane {

// The result of VBx refinement and of the speaker-count constraints.
struct VBxOutput {
    // Per training embedding, the responsibility of each cluster.
    std::vector<std::vector<double>> gamma;
    // Mixture weight of each cluster.
    std::vector<double> pi;
    // Label rows; the VBx stages give one row with a label per training embedding.
    std::vector<std::vector<int>> hardClusters;
    // Centroids when the stage computed them, else empty.
    std::vector<std::vector<double>> centroids;
    int numClusters = 0;
    // Evidence lower bound after each iteration.
    std::vector<double> elbos;
    // Whether the speaker-count constraints changed the cluster count, and the count before.
    bool wasAdjusted = false;
    std::optional<int> originalClusterCount;
};

}  // namespace korvane
