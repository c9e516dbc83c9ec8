#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {
struct PocketTtsMimiKeys;
}

// The streaming Mimi decoder: one latent frame to 1920 samples, its history carried in state
// tensors from call to call.
namespace korvane::PocketTtsSynthesizer {

struct MimiState {
    std::map<std::string, platform::ml::MultiArray> tensors;  // by state-input name
};

// A Float32 array per state input of the keys, zero unless
// <packFolder>/constants_bin/mimi_init_state/<name>.bin holds exactly its elements as
// little-endian floats. A file of another size is ignored with a warning; errors reading one
// of the right size pass through.
MimiState loadMimiInitialState(const std::filesystem::path& packFolder, const PocketTtsMimiKeys& mimiKeys);

// The frame's 1920 samples; the state's paired tensors are replaced by the decoder's outputs.
std::vector<float> runMimiDecoder(const Latent& latent, MimiState& state, const platform::ml::Model& model,
                                  const PocketTtsMimiKeys& mimiKeys);

}  // namespace korvane::PocketTtsSynthesizer
