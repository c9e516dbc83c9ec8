// Links: korvane
// A built-in PocketTTS voice: the attention-cache snapshot in a safetensors file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    namespace Loader = korvane::PocketTtsConstantsLoader;
    try {
        // Every tensor the container reports lies inside the file.
        for (const auto& [name, tensor] : Loader::parseSafetensors(bytes, "voice"))
            if (tensor.byteOffset < 0 || tensor.byteCount < 0 || tensor.byteOffset > static_cast<std::int64_t>(size) - tensor.byteCount)
                __builtin_trap();
        (void)Loader::voiceSnapshot(bytes, "voice");
    } catch (const Loader::LoadError&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
