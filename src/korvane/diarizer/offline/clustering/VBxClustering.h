#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "korvane/diarizer/offline/clustering/SpeakerCountConstraints.h"
#include "korvane/diarizer/offline/core/DiarizationSignposter.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/core/VBxOutput.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// Variational Bayes refinement of a warm-start clustering in PLDA space, without speaker
// transitions, and the speaker-count adjustment on top of it.
class VBxClustering {
public:
    VBxClustering(OfflineDiarizerConfig config, PLDATransform pldaTransform, AppLogger logger = AppLogger("OfflineVBx"),
                  platform::log::Signposter signposter = diarizationSignposter())
        : config(std::move(config)),
          pldaTransform(std::move(pldaTransform)),
          logger(std::move(logger)),
          signposter(std::move(signposter)) {}

    OfflineDiarizerConfig config;
    PLDATransform pldaTransform;
    AppLogger logger;
    platform::log::Signposter signposter;

    // Responsibilities, weights and hard labels for the rho vectors (all of the first one's
    // length), starting from one warm-start label per vector. numClusters is the number of distinct
    // warm-start labels. Degenerate input (shorter rows, more labels than rows) gives the starting
    // assignment, logged. Never throws.
    VBxOutput refine(const std::vector<std::vector<double>>& rhoFeatures, const std::vector<int>& initialClusters) const;

    // refine, then, when the warm-start cluster count lies outside the constraints, the training
    // embeddings re-clustered by k-means to the nearest allowed count. Never throws.
    VBxOutput refineWithConstraints(const std::vector<std::vector<double>>& rhoFeatures,
                                    const std::vector<std::vector<double>>& trainingEmbeddings, const std::vector<int>& initialClusters,
                                    const std::optional<SpeakerCountConstraints>& constraints) const;

private:
    friend struct VBxClusteringTesting;

    // The matrix routines take 32-bit sizes; tests lower the limit.
    static constexpr std::int64_t blasSizeLimit = std::numeric_limits<std::int32_t>::max();

    VBxOutput refine(const std::vector<std::vector<double>>& rhoFeatures, const std::vector<int>& initialClusters,
                     std::int64_t sizeLimit) const;
};

}  // namespace korvane
