#include "support/pockettts/VoiceFiles.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace testsupport::pockettts {

std::string safetensorsFile(const std::vector<SafetensorsEntry>& entries) {
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    std::string data;
    for (const auto& entry : entries) {
        header[entry.name] = {
            {"dtype", entry.dtype}, {"shape", entry.shape}, {"data_offsets", {data.size(), data.size() + entry.data.size()}}};
        data += entry.data;
    }
    return safetensorsFile(header.dump(), data);
}

std::string safetensorsFile(std::string_view headerJson, std::string_view data) {
    std::string out;
    const std::uint64_t length = headerJson.size();
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    out += headerJson;
    out += data;
    return out;
}

std::string floatBytes(const std::vector<float>& values) {
    std::string out(values.size() * 4, '\0');
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string int64Bytes(std::int64_t value) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &value, 8);
    return out;
}

float voiceCacheValue(std::size_t layer, std::size_t index) {
    return static_cast<float>(layer) * 1000.0f + static_cast<float>(index % 997) * 0.5f;
}

std::vector<SafetensorsEntry> voiceEntries(const std::vector<std::int64_t>& offsets, std::int64_t seqLen) {
    std::vector<SafetensorsEntry> entries;
    const auto count = static_cast<std::size_t>(2 * seqLen * 16 * 64);
    for (std::size_t layer = 0; layer < offsets.size(); ++layer) {
        std::vector<float> cache(count);
        for (std::size_t i = 0; i < count; ++i) cache[i] = voiceCacheValue(layer, i);
        const std::string prefix = "transformer.layers." + std::to_string(layer) + ".self_attn/";
        entries.push_back({prefix + "cache", "F32", {2, 1, seqLen, 16, 64}, floatBytes(cache)});
        entries.push_back({prefix + "offset", "I64", {1}, int64Bytes(offsets[layer])});
    }
    return entries;
}

std::string voiceFile(const std::vector<std::int64_t>& offsets, std::int64_t seqLen) {
    return safetensorsFile(voiceEntries(offsets, seqLen));
}

}  // namespace testsupport::pockettts
