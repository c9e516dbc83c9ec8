#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Context.h"

namespace korvane::PocketTtsSynthesizer {

namespace {
thread_local PocketTtsModelStore* boundStore = nullptr;
}

ModelStoreScope::ModelStoreScope(PocketTtsModelStore& store) : previous_(std::exchange(boundStore, &store)) {}

ModelStoreScope::~ModelStoreScope() {
    boundStore = previous_;
}

PocketTtsModelStore& currentModelStore() {
    if (!boundStore) throw PocketTTSError::processingFailed("PocketTtsSynthesizer requires a model store context.");
    return *boundStore;
}

}  // namespace korvane::PocketTtsSynthesizer
