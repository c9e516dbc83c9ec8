#pragma once

#include <vector>

namespace korvane {

// The segmentation of a whole recording: per window, per frame.
struct SegmentationOutput {
    // Powerset log-probabilities of each frame.
    std::vector<std::vector<std::vector<float>>> logProbs;
    // One activity weight per local speaker slot of each frame.
    std::vector<std::vector<std::vector<float>>> speakerWeights;
    int numChunks = 0;
    int numFrames = 0;
    int numSpeakers = 0;
    // Start of each window, in seconds.
    std::vector<double> chunkOffsets;
    double frameDuration = 0;
};

}  // namespace korvane
