#pragma once

#include <optional>

#include "korvane/ModelNames.h"

namespace korvane {

// Configuration of the Sortformer streaming diarizer, built memberwise. Chunk,
// context and cache sizes count encoder frames; mel sizes count samples.
struct SortformerConfig {
    std::optional<ModelNames::Sortformer::Variant> modelVariant;
    int numSpeakers = 0;
    int preEncoderDims = 0;
    int subsamplingFactor = 0;
    int chunkLen = 0;
    int chunkLeftContext = 0;
    int chunkRightContext = 0;
    int fifoLen = 0;
    int spkcacheLen = 0;
    int spkcacheUpdatePeriod = 0;
    int spkcacheSilFramesPerSpk = 0;
    bool debugMode = false;
    int sampleRate = 0;
    int melWindow = 0;
    int melStride = 0;
    int melFeatures = 0;
    float silenceThreshold = 0;
    float predScoreThreshold = 0;
    float scoresBoostLatest = 0;
    float strongBoostRate = 0;
    float weakBoostRate = 0;
    float minPosScoresRate = 0;
    int maxIndex = 0;

    bool operator==(const SortformerConfig&) const = default;
};

}  // namespace korvane
