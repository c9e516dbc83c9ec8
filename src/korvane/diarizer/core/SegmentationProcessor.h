#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AppLogger.h"
#include "platform/ml/DictionaryFeatureProvider.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// Runs the speaker segmentation model on one chunk and turns its per-frame powerset scores into
// 0-or-1 activity for three local speakers.
class SegmentationProcessor {
public:
    // [batch][frame][speaker] or [batch][frame][class].
    using Activity = std::vector<std::vector<std::vector<float>>>;
    struct Segments {
        Activity segments;
        platform::ml::DictionaryFeatureProvider featureProvider;
    };

    SegmentationProcessor();

    // The chunk is cut or zero-padded to chunkSize samples. A "segments" output that is missing or
    // not [batch, frames, 7] with at least one frame throws DiarizerError::processingFailed.
    Segments getSegments(std::span<const float> audioChunk, const platform::ml::Model& segmentationModel, std::size_t chunkSize) const;

    // Per frame the best class (the lowest index on a tie) marks its speakers.
    static Activity powersetConversion(const Activity& scores);

private:
    AppLogger logger_;
    ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace korvane
