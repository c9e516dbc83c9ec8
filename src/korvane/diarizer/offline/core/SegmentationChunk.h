#pragma once

#include "korvane/diarizer/offline/core/FrameMatrix.h"

namespace korvane {

// One window of the segmentation, as it streams to the embedding stage.
struct SegmentationChunk {
    int chunkIndex = 0;
    double chunkOffsetSeconds = 0;
    double frameDuration = 0;
    // Per frame, the powerset log-probabilities (may be empty).
    FrameMatrix logProbs;
    // Per frame, one weight per local speaker slot.
    FrameMatrix speakerWeights;
};

}  // namespace korvane
