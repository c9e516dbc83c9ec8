#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"

// The voice file reader on bytes already in memory: used by the loader and by its fuzz harness.
namespace korvane::PocketTtsConstantsLoader {

struct SafetensorsTensor {
    std::string dtype;  // as written
    std::vector<std::int64_t> shape;
    std::int64_t byteOffset = 0;  // of the first byte, from the start of the file
    std::int64_t byteCount = 0;
};

// The tensors of a safetensors file by name. Every message starts with fileLabel + ".safetensors";
// throws LoadError. A tensor never reaches outside the bytes.
std::map<std::string, SafetensorsTensor> parseSafetensors(std::string_view bytes, std::string_view fileLabel);

// The attention-cache snapshot a voice file holds; throws LoadError.
PocketTtsVoiceCacheSnapshot voiceSnapshot(std::string_view bytes, std::string_view voiceName);

}  // namespace korvane::PocketTtsConstantsLoader
