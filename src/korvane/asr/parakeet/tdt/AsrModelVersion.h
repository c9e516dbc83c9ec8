#pragma once

#include <string_view>

#include "korvane/Repo.h"

namespace korvane {

// The Parakeet model versions the batch recognizer knows.
enum class AsrModelVersion { v2, v3, tdtCtc110m, ctcZhCn, tdtJa };

// The case name, as messages print it ("v2", "tdtCtc110m", ...).
std::string_view name(AsrModelVersion version);
// Layers of the prediction network's recurrent state: 1 for tdtCtc110m, 2 otherwise.
int decoderLayers(AsrModelVersion version);
int blankId(AsrModelVersion version);
int encoderHiddenSize(AsrModelVersion version);
// The preprocessor model also holds the encoder.
bool hasFusedEncoder(AsrModelVersion version);
// No transducer decoder: not loadable as a batch model set.
bool isCtcOnly(AsrModelVersion version);
Repo repo(AsrModelVersion version);

}  // namespace korvane
