#pragma once

#include <utility>

namespace korvane {
class PocketTtsModelStore;
}

// The model store that synthesis entry points use, bound per thread for the length of one call.
// Streams and sessions take their models when they are made, so their threads need none.
namespace korvane::PocketTtsSynthesizer {

// Binds the store on this thread while alive and restores the previous binding after.
class ModelStoreScope {
public:
    explicit ModelStoreScope(PocketTtsModelStore& store);
    ~ModelStoreScope();
    ModelStoreScope(const ModelStoreScope&) = delete;
    ModelStoreScope& operator=(const ModelStoreScope&) = delete;

private:
    PocketTtsModelStore* previous_;
};

// The operation's value with the store bound; its exception passes through unchanged.
template <typename Operation>
decltype(auto) withModelStore(PocketTtsModelStore& store, Operation&& operation) {
    const ModelStoreScope scope(store);
    return std::forward<Operation>(operation)();
}

// The bound store; without one, PocketTTSError::processingFailed
// ("PocketTtsSynthesizer requires a model store context.").
PocketTtsModelStore& currentModelStore();

}  // namespace korvane::PocketTtsSynthesizer
