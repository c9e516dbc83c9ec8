#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"

#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace {

constexpr std::array<NemotronChunkSize, 4> allSizes{NemotronChunkSize::ms1120, NemotronChunkSize::ms560, NemotronChunkSize::ms160,
                                                    NemotronChunkSize::ms80};

// The most elements one array of the pipeline may hold (a quarter of a gigabyte of floats);
// the real model's largest cache has 1.7 million.
constexpr std::int64_t maximumElements = std::int64_t{1} << 26;
constexpr std::size_t maximumRank = 8;

// The integer members, in the order of the record.
constexpr std::pair<const char*, std::int64_t NemotronStreamingConfig::*> integerKeys[] = {
    {"sample_rate", &NemotronStreamingConfig::sampleRate},
    {"mel_features", &NemotronStreamingConfig::melFeatures},
    {"chunk_mel_frames", &NemotronStreamingConfig::chunkMelFrames},
    {"chunk_ms", &NemotronStreamingConfig::chunkMs},
    {"pre_encode_cache", &NemotronStreamingConfig::preEncodeCache},
    {"total_mel_frames", &NemotronStreamingConfig::totalMelFrames},
    {"vocab_size", &NemotronStreamingConfig::vocabSize},
    {"blank_idx", &NemotronStreamingConfig::blankIdx},
    {"encoder_dim", &NemotronStreamingConfig::encoderDim},
    {"decoder_hidden", &NemotronStreamingConfig::decoderHidden},
    {"decoder_layers", &NemotronStreamingConfig::decoderLayers},
};

// A JSON number with no fractional part that fits 64 bits.
std::optional<std::int64_t> exactInteger(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself does not fit.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

void readInteger(const nlohmann::json& document, const char* key, std::int64_t& field) {
    auto member = document.find(key);
    if (member == document.end()) return;
    if (auto value = exactInteger(*member)) field = *value;
}

void readShape(const nlohmann::json& document, const char* key, std::vector<std::int64_t>& field) {
    auto member = document.find(key);
    if (member == document.end() || !member->is_array()) return;
    std::vector<std::int64_t> shape;
    for (const auto& element : *member) {
        auto value = exactInteger(element);
        if (!value) return;
        shape.push_back(*value);
    }
    field = std::move(shape);
}

[[noreturn]] void invalid(const char* key, const std::string& value, const std::string& allowed) {
    throw ASRError::processingFailed("Invalid metadata.json value for \"" + std::string(key) + "\": " + value + " (" + allowed + ")");
}

void requireRange(const char* key, std::int64_t value, std::int64_t lowest, std::int64_t highest) {
    if (value < lowest || value > highest)
        invalid(key, std::to_string(value), "allowed: " + std::to_string(lowest) + " to " + std::to_string(highest));
}

void requireShape(const char* key, const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    text += "]";
    const std::string allowed =
        "allowed: 1 to " + std::to_string(maximumRank) + " positive dimensions, at most " + std::to_string(maximumElements) + " elements";
    if (shape.empty() || shape.size() > maximumRank) invalid(key, text, allowed);
    std::int64_t elements = 1;
    for (std::int64_t dimension : shape) {
        if (dimension < 1 || dimension > maximumElements) invalid(key, text, allowed);
        elements *= dimension;  // both factors are at most 2^26 here
        if (elements > maximumElements) invalid(key, text, allowed);
    }
}

// The pipeline sizes arrays and loops from these values, so a damaged file must not reach it.
void validate(const NemotronStreamingConfig& c) {
    requireRange("mel_features", c.melFeatures, 1, maximumElements);
    requireRange("total_mel_frames", c.totalMelFrames, 1, maximumElements / c.melFeatures);
    requireRange("pre_encode_cache", c.preEncodeCache, 0, c.totalMelFrames);
    requireRange("chunk_mel_frames", c.chunkMelFrames, 1, maximumElements / NemotronStreamingConfig::melHopSamples);
    requireRange("decoder_layers", c.decoderLayers, 1, maximumElements);
    requireRange("decoder_hidden", c.decoderHidden, 1, maximumElements / c.decoderLayers);
    requireRange("blank_idx", c.blankIdx, 0, std::numeric_limits<std::int32_t>::max());
    requireShape("cache_channel_shape", c.cacheChannelShape);
    requireShape("cache_time_shape", c.cacheTimeShape);
}

}  // namespace

int rawValue(NemotronChunkSize size) {
    return static_cast<int>(size);
}

std::optional<NemotronChunkSize> nemotronChunkSizeFromRawValue(int value) {
    for (auto size : allSizes)
        if (rawValue(size) == value) return size;
    return std::nullopt;
}

std::span<const NemotronChunkSize> allNemotronChunkSizes() {
    return allSizes;
}

Repo repo(NemotronChunkSize size) {
    switch (size) {
        case NemotronChunkSize::ms560:
            return Repo::nemotronStreaming560;
        case NemotronChunkSize::ms160:
            return Repo::nemotronStreaming160;
        case NemotronChunkSize::ms80:
            return Repo::nemotronStreaming80;
        case NemotronChunkSize::ms1120:
            break;
    }
    return Repo::nemotronStreaming1120;
}

std::string subdirectory(NemotronChunkSize size) {
    return "nemotron_coreml_" + std::to_string(rawValue(size)) + "ms";
}

NemotronStreamingConfig::NemotronStreamingConfig(const std::filesystem::path& metadataFile) {
    const std::string text = platform::sys::readFile(metadataFile);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw ASRError::processingFailed("Invalid metadata.json format");

    for (const auto& [key, field] : integerKeys) readInteger(document, key, this->*field);
    readShape(document, "cache_channel_shape", cacheChannelShape);
    readShape(document, "cache_time_shape", cacheTimeShape);
    validate(*this);
}

}  // namespace korvane
