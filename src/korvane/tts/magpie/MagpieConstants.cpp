#include "korvane/tts/magpie/MagpieConstants.h"

namespace korvane::MagpieConstants::Files {

std::string speakerEmbedding(std::int64_t index) {
    return "speaker_" + std::to_string(index) + ".npy";
}

std::string audioEmbedding(std::int64_t codebook) {
    return "audio_embedding_" + std::to_string(codebook) + ".npy";
}

namespace LocalTransformer {

std::string outProjWeight(std::int64_t codebook) {
    return "out_proj_" + std::to_string(codebook) + "_weight.npy";
}

std::string outProjBias(std::int64_t codebook) {
    return "out_proj_" + std::to_string(codebook) + "_bias.npy";
}

}  // namespace LocalTransformer

}  // namespace korvane::MagpieConstants::Files
