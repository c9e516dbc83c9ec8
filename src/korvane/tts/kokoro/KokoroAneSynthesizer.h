#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/kokoro/KokoroAneSynthesisResult.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class KokoroAneModelStore;

// Drives one utterance through the seven stage models: token ids and a voice style become
// 24 kHz samples. Holds no state; concurrent calls share the store's models.
namespace KokoroAneSynthesizer {

// A stage's loaded model; throws KokoroAneError::modelNotLoaded when there is none.
using ModelLookup = std::function<std::shared_ptr<platform::ml::Model>(KokoroAneStage)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// `inputIds` as the vocabulary encodes them (boundary ids included, at most 512); `styleS` and
// `styleTimbre` the two 128-value halves of one voice-pack row (another length is a caller
// error: std::invalid_argument before anything runs); `speed` goes to the model as it is.
// Throws KokoroAneError (modelNotLoaded, predictionFailed, unexpectedOutputShape,
// acousticFramesExceedCap) and the runtime's array errors. `clock` (steady_clock by default)
// times the predictions.
KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed, const KokoroAneModelStore& store,
                                    const Clock& clock = {});
// The same with the models from `models`.
KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed, const ModelLookup& models, const Clock& clock = {});

}  // namespace KokoroAneSynthesizer

}  // namespace korvane
