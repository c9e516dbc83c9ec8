#pragma once

#include <cstdint>
#include <vector>

#include "korvane/tts/magpie/MagpieConstants.h"

namespace korvane {

// The model's run-time configuration ("constants.json"); every field falls back to its
// built-in default by itself.
struct MagpieModelConfig {
    std::int64_t dModel = MagpieConstants::dModel;
    std::int64_t numDecoderLayers = MagpieConstants::numDecoderLayers;
    std::int64_t numHeads = MagpieConstants::numHeads;
    std::int64_t headDim = MagpieConstants::headDim;
    std::int64_t numCodebooks = MagpieConstants::numCodebooks;
    std::int64_t numCodesPerCodebook = MagpieConstants::numCodesPerCodebook;
    std::int64_t maxCacheLength = MagpieConstants::maxCacheLength;
    std::int64_t maxTextLength = MagpieConstants::maxTextLength;
    std::int32_t audioBosId = MagpieConstants::audioBosId;
    std::int32_t audioEosId = MagpieConstants::audioEosId;
    std::int64_t speakerContextLength = MagpieConstants::speakerContextLength;

    bool operator==(const MagpieModelConfig&) const = default;
};

// Everything the synthesizer reads from the repository's "constants" folder.
struct MagpieConstantsBundle {
    MagpieModelConfig config;
    // numSpeakers entries, speaker 0 first: speakerContextLength × dModel values, row-major.
    std::vector<std::vector<float>> speakerEmbeddings;
    // numCodebooks entries, codebook 0 first: numCodesPerCodebook × dModel values, row-major.
    std::vector<std::vector<float>> audioEmbeddings;
    // 0 when the tokenizer metadata gives none.
    std::int32_t textEosId = 0;
};

}  // namespace korvane
