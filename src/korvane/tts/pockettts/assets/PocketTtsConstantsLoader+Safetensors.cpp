#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "platform/text/NumberParsing.h"

namespace korvane::PocketTtsConstantsLoader {

namespace {

using Json = nlohmann::json;  // members are examined in its (sorted) key order

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// The integer value of a JSON number, truncated toward zero; nothing for anything else and for
// values outside 64 bits.
std::optional<std::int64_t> integerValue(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto magnitude = value.get<std::uint64_t>();
        if (magnitude > static_cast<std::uint64_t>(int64Max)) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; everything in [-2^63, 2^63) converts.
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(truncated);
    }
    return std::nullopt;
}

std::string listed(const std::vector<std::int64_t>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

std::int64_t readInt64(std::string_view bytes, std::int64_t at) {
    std::int64_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

std::map<std::string, SafetensorsTensor> parseSafetensors(std::string_view bytes, std::string_view fileLabel) {
    const std::string file = std::string(fileLabel) + ".safetensors: ";
    const auto byteCount = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() < 8) throw LoadError::invalidSize(file + "too small", 8, byteCount);

    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i) headerLength = (headerLength << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if (headerLength > static_cast<std::uint64_t>(int64Max))
        throw LoadError::invalidSize(file + "header length " + std::to_string(headerLength) + " exceeds Int.max", int64Max, byteCount);
    const auto n = static_cast<std::int64_t>(headerLength);
    if (byteCount - 8 < n) throw LoadError::invalidSize(file + "header overflow", byteCount, n);

    const std::string_view headerText = bytes.substr(8, static_cast<std::size_t>(n));
    const Json header = Json::parse(headerText.begin(), headerText.end(), nullptr, false);
    // The platform's JSON reader has one text for every syntax error.
    if (header.is_discarded())
        throw LoadError::malformed(file +
                                   "header JSON parse failed: The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    if (!header.is_object()) throw LoadError::malformed(file + "header is not a JSON object");

    std::map<std::string, SafetensorsTensor> tensors;
    const std::int64_t dataStart = 8 + n;  // at most the byte count
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__" || !entry.is_object()) continue;
        const auto dtype = entry.find("dtype");
        const auto shape = entry.find("shape");
        const auto offsets = entry.find("data_offsets");
        if (dtype == entry.end() || !dtype->is_string() || shape == entry.end() || !shape->is_array() || offsets == entry.end() ||
            !offsets->is_array() || offsets->size() != 2)
            throw LoadError::malformed(file + "malformed entry '" + name + "'");

        SafetensorsTensor tensor;
        tensor.dtype = dtype->get<std::string>();
        for (const Json& size : *shape) {
            const auto value = integerValue(size);
            if (!value || *value < 0) throw LoadError::malformed(file + "bad shape for '" + name + "'");
            tensor.shape.push_back(*value);
        }
        const auto begin = integerValue((*offsets)[0]);
        const auto end = integerValue((*offsets)[1]);
        if (!begin || !end) throw LoadError::malformed(file + "bad offsets for '" + name + "'");
        if (*end < *begin) throw LoadError::invalidSize(file + "negative span for '" + name + "'", *begin, *end);
        if (*begin < 0) throw LoadError::invalidSize(file + "negative offset for '" + name + "'", 0, *begin);
        std::int64_t stop = 0;
        // A sum beyond 64 bits lies past any file: reported as the largest position.
        if (__builtin_add_overflow(dataStart, *end, &stop)) stop = int64Max;
        if (stop > byteCount) throw LoadError::invalidSize(file + "tensor '" + name + "' overflows file", byteCount, stop);
        tensor.byteOffset = dataStart + *begin;
        tensor.byteCount = *end - *begin;
        tensors.emplace(name, std::move(tensor));
    }
    return tensors;
}

PocketTtsVoiceCacheSnapshot voiceSnapshot(std::string_view bytes, std::string_view voiceName) {
    const std::string file = std::string(voiceName) + ".safetensors: ";
    const auto tensors = parseSafetensors(bytes, voiceName);

    // By layer index; an index written two ways ("1", "01") keeps the last tensor examined.
    std::map<std::int64_t, const std::pair<const std::string, SafetensorsTensor>*> caches, offsets;
    constexpr std::string_view prefix = "transformer.layers.";
    for (const auto& tensor : tensors) {
        const std::string_view name = tensor.first;
        if (name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) continue;
        const auto index = platform::text::parseInteger<std::int64_t>(rest.substr(0, dot));
        if (!index) continue;
        const std::string_view suffix = rest.substr(dot);
        if (suffix == ".self_attn/cache")
            caches[*index] = &tensor;
        else if (suffix == ".self_attn/offset")
            offsets[*index] = &tensor;
    }

    if (caches.empty()) throw LoadError::invalidSize(file + "no transformer.layers.*.self_attn/cache entries", 1, 0);
    std::vector<std::int64_t> cacheIndices, offsetIndices;
    for (const auto& [index, tensor] : caches) cacheIndices.push_back(index);
    for (const auto& [index, tensor] : offsets) offsetIndices.push_back(index);
    if (cacheIndices != offsetIndices)
        throw LoadError::malformed(file + "cache/offset layer indices differ (caches: " + listed(cacheIndices) +
                                   ", offsets: " + listed(offsetIndices) + ")");
    for (std::size_t k = 0; k < cacheIndices.size(); ++k)
        if (cacheIndices[k] != static_cast<std::int64_t>(k))
            throw LoadError::invalidSize(file + "layer indices not contiguous (gap at " + std::to_string(k) + ")",
                                         static_cast<std::int64_t>(k), cacheIndices[k]);

    const std::vector<std::int64_t>& firstShape = caches.begin()->second->second.shape;
    if (firstShape.size() != 5 || firstShape[0] != 2 || firstShape[1] != 1 || firstShape[3] != 16 || firstShape[4] != 64)
        throw LoadError::malformed(file + "unexpected cache shape " + listed(firstShape));

    PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = firstShape[2];
    for (std::size_t i = 0; i < cacheIndices.size(); ++i) {
        const auto& [cacheName, cache] = *caches[static_cast<std::int64_t>(i)];
        const auto& [offsetName, offset] = *offsets[static_cast<std::int64_t>(i)];
        const std::string layer = std::to_string(i);
        if (cache.shape != firstShape)
            throw LoadError::malformed(file + "cache shape mismatch at layer " + layer + " (" + listed(cache.shape) + " vs " +
                                       listed(firstShape) + ")");
        if (cache.dtype != "F32") throw LoadError::malformed(file + "layer " + layer + " cache dtype " + cache.dtype + " (want F32)");
        PocketTtsVoiceCacheSnapshot::LayerCache layerCache;
        layerCache.cache.resize(static_cast<std::size_t>(cache.byteCount / 4));
        if (!layerCache.cache.empty())
            std::memcpy(layerCache.cache.data(), bytes.data() + cache.byteOffset, layerCache.cache.size() * sizeof(float));
        if (offset.dtype != "I64" || offset.shape != std::vector<std::int64_t>{1})
            throw LoadError::malformed(file + "layer " + layer + " offset shape/dtype unexpected (" + listed(offset.shape) + ", " +
                                       offset.dtype + ")");
        if (offset.byteCount < 8)
            throw LoadError::invalidSize(file + "offset tensor '" + offsetName + "' shorter than 8 bytes", 8, offset.byteCount);
        layerCache.offset = readInt64(bytes, offset.byteOffset);
        snapshot.layers.push_back(std::move(layerCache));
    }
    return snapshot;
}

}  // namespace korvane::PocketTtsConstantsLoader
