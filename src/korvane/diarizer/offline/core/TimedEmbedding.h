#pragma once

#include <vector>

namespace korvane {

// One speaker embedding of one window.
struct TimedEmbedding {
    int chunkIndex = 0;
    int speakerIndex = 0;
    // First and last frame where the speaker's mask exceeds 0.001 (0 and startFrame without any).
    int startFrame = 0;
    int endFrame = 0;
    // The mask that produced the embedding, one value per segmentation frame.
    std::vector<float> frameWeights;
    double startTime = 0;  // seconds
    double endTime = 0;    // seconds, after endFrame
    std::vector<float> embedding256;
    std::vector<double> rho128;  // in PLDA space
};

}  // namespace korvane
