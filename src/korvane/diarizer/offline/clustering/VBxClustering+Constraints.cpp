#include <string>

#include "korvane/diarizer/offline/clustering/KMeansClustering.h"
#include "korvane/diarizer/offline/clustering/VBxClustering.h"

namespace korvane {

VBxOutput VBxClustering::refineWithConstraints(const std::vector<std::vector<double>>& rhoFeatures,
                                               const std::vector<std::vector<double>>& trainingEmbeddings,
                                               const std::vector<int>& initialClusters,
                                               const std::optional<SpeakerCountConstraints>& constraints) const {
    VBxOutput output = refine(rhoFeatures, initialClusters);
    if (!constraints) return output;
    const int count = output.numClusters;
    if (constraints->minSpeakers <= count && count <= constraints->maxSpeakers) return output;

    const int target = count < constraints->minSpeakers ? constraints->minSpeakers : constraints->maxSpeakers;
    logger.info("Speaker count " + std::to_string(count) + " outside bounds [" + std::to_string(constraints->minSpeakers) + ", " +
                std::to_string(constraints->maxSpeakers) + "]; re-clustering to " + std::to_string(target));
    auto [clusters, centroids] = KMeansClustering::clusterWithCentroids(trainingEmbeddings, target, 100, std::nullopt);
    output.hardClusters = {std::move(clusters)};
    output.centroids = std::move(centroids);
    output.numClusters = target;
    output.wasAdjusted = true;
    output.originalClusterCount = count;
    return output;
}

}  // namespace korvane
