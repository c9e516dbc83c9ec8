#pragma once

#include <filesystem>

#include "korvane/tts/magpie/assets/MagpieConstantsBundle.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerWeights.h"

namespace korvane::MagpieLocalTransformerLoader {

// Reads the "local_transformer" subfolder of the constants folder, in a fixed order, stopping at
// the first failure: MagpieError::modelFileNotFound, the NumPy reader's invalidNpyFile (also
// for a wrong shape) or the file system's error.
MagpieLocalTransformerWeights load(const std::filesystem::path& constantsFolder, const MagpieModelConfig& config);

}  // namespace korvane::MagpieLocalTransformerLoader
