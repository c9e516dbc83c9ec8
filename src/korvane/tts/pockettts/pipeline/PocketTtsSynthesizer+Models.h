#pragma once

#include <filesystem>
#include <memory>

#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"

namespace platform::ml {
class Model;
}

namespace korvane {
struct PocketTtsConstantsBundle;
}

namespace korvane::PocketTtsSynthesizer {

// What every chunk of a stream or session runs with, taken from the store when it is made.
struct SynthesisModels {
    using Model = std::shared_ptr<const platform::ml::Model>;

    std::shared_ptr<const PocketTtsConstantsBundle> constants;
    Model condStep;
    Model flowlmStep;
    Model flowDecoder;
    Model mimiDecoder;
    PocketTtsLayerKeys condLayerKeys;
    PocketTtsLayerKeys flowlmLayerKeys;
    PocketTtsMimiKeys mimiKeys;
    std::filesystem::path repoDir;
};

// Refuses a set that lacks the constants, a model or the repository folder, first missing first,
// with PocketTTSError::modelNotFound and the store's text for it ("PocketTTS constants not
// loaded", "PocketTTS cond_step model not loaded", ...): a set made by hand once ran into a null
// model.
void requireLoaded(const SynthesisModels& models);

// Asks the store in a fixed order, so the first missing piece names itself.
template <typename Store>
SynthesisModels takeModels(const Store& store) {
    SynthesisModels models;
    models.constants = store.constants();
    models.condStep = store.condStep();
    models.flowlmStep = store.flowlmStep();
    models.flowDecoder = store.flowDecoder();
    models.mimiDecoder = store.mimiDecoder();
    models.condLayerKeys = store.condStepLayerKeys();
    models.flowlmLayerKeys = store.flowLMStepLayerKeys();
    models.mimiKeys = store.mimiDecoderKeys();
    models.repoDir = store.repoDir();
    return models;
}

}  // namespace korvane::PocketTtsSynthesizer
