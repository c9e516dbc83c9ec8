#pragma once

#include <vector>

namespace korvane {

// One window of the segmentation, as it streams to the embedding stage.
struct SegmentationChunk {
    int chunkIndex = 0;
    double chunkOffsetSeconds = 0;
    double frameDuration = 0;
    // Per frame, the powerset log-probabilities (may be empty).
    std::vector<std::vector<float>> logProbs;
    // Per frame, one weight per local speaker slot.
    std::vector<std::vector<float>> speakerWeights;
};

}  // namespace korvane
