#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvane {

// The transformer's attention caches after a built-in voice's prompt, as its voice file holds
// them.
struct PocketTtsVoiceCacheSnapshot {
    struct LayerCache {
        // Shape [2, 1, cacheSeqLen, 16, 64], row-major; the count is as the file gave it.
        std::vector<float> cache;
        // The layer's position counter.
        std::int64_t offset = 0;

        bool operator==(const LayerCache&) const = default;
    };

    std::vector<LayerCache> layers;  // layer 0 first
    std::int64_t cacheSeqLen = 0;    // cached positions, the same for every layer

    bool operator==(const PocketTtsVoiceCacheSnapshot&) const = default;
};

// A voice: the prompt frames of a cloned voice, or the cache snapshot of a built-in one.
struct PocketTtsVoiceData {
    PocketTtsVoiceData(std::vector<float> audioPrompt, std::int64_t promptLength, std::optional<PocketTtsVoiceCacheSnapshot> cacheSnapshot)
        : audioPrompt(std::move(audioPrompt)), promptLength(promptLength), cacheSnapshot(std::move(cacheSnapshot)) {}

    std::vector<float> audioPrompt;  // promptLength rows of 1024 values; empty for a built-in voice
    std::int64_t promptLength = 0;
    std::optional<PocketTtsVoiceCacheSnapshot> cacheSnapshot;  // absent for a cloned voice

    bool operator==(const PocketTtsVoiceData&) const = default;
};

}  // namespace korvane
