#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport::pockettts {

struct SafetensorsEntry {
    std::string name;
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::string data;
};

// A safetensors file whose tensors' bytes follow one another in the order given.
std::string safetensorsFile(const std::vector<SafetensorsEntry>& entries);
// The header text as given (its length in the first 8 bytes), then the data.
std::string safetensorsFile(std::string_view headerJson, std::string_view data = {});

std::string floatBytes(const std::vector<float>& values);
std::string int64Bytes(std::int64_t value);

// Value `index` of layer `layer`'s cache in voiceFile(): distinct across layers and positions.
float voiceCacheValue(std::size_t layer, std::size_t index);

// The tensors of a consistent voice snapshot: one layer per offset, each with a [2, 1, seqLen,
// 16, 64] F32 cache of voiceCacheValue() and an I64 [1] offset.
std::vector<SafetensorsEntry> voiceEntries(const std::vector<std::int64_t>& offsets, std::int64_t seqLen);
std::string voiceFile(const std::vector<std::int64_t>& offsets, std::int64_t seqLen);

}  // namespace testsupport::pockettts
