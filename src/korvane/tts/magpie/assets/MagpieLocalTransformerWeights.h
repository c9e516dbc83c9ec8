#pragma once

#include <cstdint>
#include <vector>

#include "korvane/tts/magpie/MagpieConstants.h"

namespace korvane {

// The weights of the local transformer: one pre-norm layer with a single attention head.
// Matrices are row-major with rows as output units, as the files store them.
struct MagpieLocalTransformerWeights {
    std::vector<float> inProjWeight;                 // localDim × dModel
    std::vector<float> inProjBias;                   // localDim
    std::vector<float> posEmbedding;                 // maxPositions × localDim
    std::vector<float> norm1Weight;                  // localDim
    std::vector<float> norm2Weight;                  // localDim
    std::vector<float> saQkvWeight;                  // 3·localDim × localDim: queries, keys, values
    std::vector<float> saOWeight;                    // localDim × localDim
    std::vector<float> ffnConv1Weight;               // ffnDim × localDim
    std::vector<float> ffnConv2Weight;               // localDim × ffnDim
    std::vector<std::vector<float>> outProjWeights;  // per codebook numCodesPerCodebook × localDim
    std::vector<std::vector<float>> outProjBiases;   // per codebook numCodesPerCodebook
    std::int64_t localDim = MagpieConstants::localTransformerDim;
    std::int64_t dModel = MagpieConstants::dModel;
    std::int64_t ffnDim = MagpieConstants::localTransformerFfnDim;
    std::int64_t maxPositions = MagpieConstants::localTransformerMaxPositions;
    std::int64_t numCodebooks = MagpieConstants::numCodebooks;
    std::int64_t numCodesPerCodebook = MagpieConstants::numCodesPerCodebook;
};

}  // namespace korvane
