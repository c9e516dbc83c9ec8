#pragma once

#include <vector>

#include "korvane/diarizer/DiarizerChunkResult.h"
#include "korvane/diarizer/DiarizerSegment.h"

namespace korvane {

// What a timeline returns for one block of output.
struct DiarizerTimelineUpdate {
    // The segments this block committed, ordered by slot, then time.
    std::vector<DiarizerSegment> finalizedSegments;
    // The whole tentative view after this block; it replaces the previous block's view.
    std::vector<DiarizerSegment> tentativeSegments;
    // The block as given to addChunk() or as built by addPredictions().
    DiarizerChunkResult chunkResult;
};

}  // namespace korvane
