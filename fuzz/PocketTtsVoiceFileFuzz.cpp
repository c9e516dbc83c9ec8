// Links: korvane
// A built-in PocketTTS voice: the attention-cache snapshot in a safetensors file, then, for the
// model's six layers, the attention caches the synthesizer starts from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+KVCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    namespace Loader = korvane::PocketTtsConstantsLoader;
    try {
        // Every tensor the container reports lies inside the file.
        for (const auto& [name, tensor] : Loader::parseSafetensors(bytes, "voice"))
            if (tensor.byteOffset < 0 || tensor.byteCount < 0 || tensor.byteOffset > static_cast<std::int64_t>(size) - tensor.byteCount)
                __builtin_trap();
        const auto snapshot = Loader::voiceSnapshot(bytes, "voice");
        if (snapshot.layers.size() == 6) {
            const auto state = korvane::PocketTtsSynthesizer::kvCacheStateFromSnapshot(snapshot, 6);
            const std::int32_t position = korvane::PocketTtsSynthesizer::kvCachePosition(state);
            // Every position the synthesizer starts from leaves a room of 0 to the whole capacity.
            if (position < 0 || position > korvane::PocketTtsConstants::kvCacheMaxLen) __builtin_trap();
        }
    } catch (const Loader::LoadError&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    } catch (const korvane::PocketTTSError&) {
        // A snapshot the model cannot start from.
    }
    return 0;
}
