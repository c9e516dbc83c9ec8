#pragma once

#include <map>
#include <string>
#include <vector>

#include "korvane/diarizer/core/DiarizerTypes.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/core/SegmentationOutput.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// The last offline stage: window-local speaker activity, mapped through each window's cluster
// assignment onto one global frame grid, becomes timed speaker segments, merged over short gaps,
// filtered by length and (by default) made non-overlapping.
struct OfflineReconstruction {
    OfflineDiarizerConfig config;
    AppLogger logger{"OfflineReconstruction"};

    // `hardClusters`: per window, the global cluster of each local slot (negative for none);
    // `centroids`: one per cluster. Sorted by start; never throws.
    std::vector<TimedSpeakerSegment> buildSegments(const SegmentationOutput& segmentation,
                                                   const std::vector<std::vector<int>>& hardClusters,
                                                   const std::vector<std::vector<double>>& centroids) const;
    // Per speaker, the mean of its segments' embeddings, each segment counting once. A segment
    // whose embedding length differs from the speaker's first is left out (logged).
    std::map<std::string, std::vector<float>> buildSpeakerDatabase(const std::vector<TimedSpeakerSegment>& segments) const;

    // The post-processing steps, public for tests.
    std::vector<TimedSpeakerSegment> mergeSegments(std::vector<TimedSpeakerSegment> segments, double gapThreshold) const;
    std::vector<TimedSpeakerSegment> sanitize(std::vector<TimedSpeakerSegment> segments) const;
    std::vector<TimedSpeakerSegment> excludeOverlaps(const std::vector<TimedSpeakerSegment>& segments) const;
};

}  // namespace korvane
