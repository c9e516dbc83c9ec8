#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

namespace korvane {
class AppLogger;
}

// The PocketTTS synthesizer: static operations over the loaded step models. This header holds
// what its parts share.
namespace korvane::PocketTtsSynthesizer {

// One latent audio frame: the flow decoder's result and the Mimi decoder's input.
using Latent = std::array<float, PocketTtsConstants::latentDim>;

// Category "PocketTtsSynthesizer".
const AppLogger& logger();

// The first `count` elements in logical order (through the array's strides; halves widened
// exactly). Fewer elements or a non-float type is PocketTTSError::processingFailed naming
// `label` and the array's count.
std::vector<float> readFloats(const platform::ml::MultiArray& array, std::size_t count, const std::string& label);

// The named output when it is a multi-array.
std::optional<platform::ml::MultiArray> arrayOutput(const platform::ml::FeatureProvider& result, const std::string& name);

}  // namespace korvane::PocketTtsSynthesizer
