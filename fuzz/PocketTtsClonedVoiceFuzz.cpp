// Links: korvane
// A cloned-voice file: headerless little-endian floats, 1024 to a frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    namespace Cloner = korvane::PocketTtsVoiceCloner;
    try {
        const auto voice = Cloner::decodeVoiceFile(bytes);
        // Whole frames of the file, no more, and they write back as the same bytes.
        const auto values = voice.audioPrompt.size();
        if (values == 0 || values % 1024 != 0 || values / 1024 != static_cast<std::size_t>(voice.promptLength) ||
            voice.promptLength > Cloner::maxVoiceFrames || size - values * 4 > 3)
            __builtin_trap();
        const auto written = Cloner::encodeVoiceFile(voice);
        if (written.size() != values * 4 || std::memcmp(written.data(), data, written.size()) != 0) __builtin_trap();
    } catch (const korvane::PocketTTSError&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
