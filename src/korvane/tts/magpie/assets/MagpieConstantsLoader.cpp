#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/shared/NpyReader.h"
#include "platform/sys/FileIO.h"

namespace korvane::MagpieConstantsLoader {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const AppLogger& logger() {
    static const AppLogger instance("MagpieConstantsLoader");
    return instance;
}

template <typename T>
std::optional<T> integerField(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(value);
    }
    if (!found->is_number_integer()) return std::nullopt;
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(value);
}

template <typename T>
void decode(const Json& object, const char* key, T& field) {
    if (const auto value = integerField<T>(object, key)) field = *value;
}

[[noreturn]] void refuse(const std::string& key, std::int64_t value, const char* side, std::int64_t limit) {
    throw MagpieError::invalidConstants("constants.json: " + key + " is " + std::to_string(value) + ", " + side + " the limit " +
                                        std::to_string(limit));
}

// Sizes that would read past the embeddings, name caches that do not exist or allocate without
// bound are refused here, before anything is sized by them.
void checkRunnable(const MagpieModelConfig& c) {
    const std::pair<const char*, std::int64_t> fields[] = {
        {"d_model", c.dModel},
        {"num_decoder_layers", c.numDecoderLayers},
        {"num_heads", c.numHeads},
        {"head_dim", c.headDim},
        {"num_codebooks", c.numCodebooks},
        {"num_codes_per_codebook", c.numCodesPerCodebook},
        {"max_cache_length", c.maxCacheLength},
        {"max_text_length", c.maxTextLength},
        {"audio_bos_id", c.audioBosId},
        {"audio_eos_id", c.audioEosId},
        {"speaker_context_length", c.speakerContextLength},
    };
    for (const auto& [key, value] : fields) {
        if (value < 0) refuse(key, value, "below", 0);
    }
    if (c.numDecoderLayers > maxDecoderLayers) refuse("num_decoder_layers", c.numDecoderLayers, "above", maxDecoderLayers);
    if (c.numCodebooks > maxCodebooks) refuse("num_codebooks", c.numCodebooks, "above", maxCodebooks);
    if (c.audioBosId >= c.numCodesPerCodebook) refuse("audio_bos_id", c.audioBosId, "above", c.numCodesPerCodebook - 1);
    if (c.audioEosId >= c.numCodesPerCodebook) refuse("audio_eos_id", c.audioEosId, "above", c.numCodesPerCodebook - 1);
    // The speaker context fills the first cache rows; every audio frame takes one of the others.
    if (c.speakerContextLength >= c.maxCacheLength) {
        throw MagpieError::invalidConstants("constants.json: speaker_context_length is " + std::to_string(c.speakerContextLength) +
                                            ", leaving no row for audio frames in max_cache_length " + std::to_string(c.maxCacheLength));
    }
    std::int64_t elements = 0;
    const bool overflow =
        __builtin_mul_overflow(c.maxCacheLength, c.numHeads, &elements) || __builtin_mul_overflow(elements, c.headDim, &elements);
    if (overflow || elements > maxCacheElements) {
        throw MagpieError::invalidConstants("constants.json: max_cache_length \u00D7 num_heads \u00D7 head_dim is " +
                                            (overflow ? std::string("beyond 64 bits") : std::to_string(elements)) + ", above the limit " +
                                            std::to_string(maxCacheElements));
    }
}

std::vector<float> embedding(const fs::path& folder, const std::string& name, const std::vector<std::int64_t>& shape) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) throw MagpieError::modelFileNotFound(name);
    auto array = NpyReader::read(path);
    array.assertShape(shape, name);
    return std::move(array.data);
}

}  // namespace

MagpieModelConfig loadConfig(const fs::path& folder) {
    const fs::path path = folder / MagpieConstants::Files::constantsJson;
    if (!fs::exists(path)) {
        logger().warning("constants.json missing; falling back to built-in defaults");
        return {};
    }
    Json object;
    try {
        object = Json::parse(platform::sys::readFile(path));
    } catch (const std::exception& error) {
        throw MagpieError::invalidConstants("constants.json: " + platform::describe(error));
    }
    if (!object.is_object()) throw MagpieError::invalidConstants("constants.json: the top level is not an object");
    MagpieModelConfig config;
    decode(object, "d_model", config.dModel);
    decode(object, "num_decoder_layers", config.numDecoderLayers);
    decode(object, "num_heads", config.numHeads);
    decode(object, "head_dim", config.headDim);
    decode(object, "num_codebooks", config.numCodebooks);
    decode(object, "num_codes_per_codebook", config.numCodesPerCodebook);
    decode(object, "max_cache_length", config.maxCacheLength);
    decode(object, "max_text_length", config.maxTextLength);
    decode(object, "audio_bos_id", config.audioBosId);
    decode(object, "audio_eos_id", config.audioEosId);
    decode(object, "speaker_context_length", config.speakerContextLength);
    checkRunnable(config);
    return config;
}

std::int32_t loadTextEosId(const fs::path& folder) {
    const fs::path path = folder / MagpieConstants::Files::tokenizerMetadataJson;
    if (!fs::exists(path)) return 0;
    Json object;
    try {
        object = Json::parse(platform::sys::readFile(path), nullptr, false);
    } catch (const std::exception&) {
        return 0;  // unreadable metadata only loses the id
    }
    if (!object.is_object()) return 0;
    // An id outside 32 bits is no id: the next key is tried.
    if (const auto id = integerField<std::int32_t>(object, "eos_token_id")) return *id;
    if (const auto id = integerField<std::int32_t>(object, "text_eos_id")) return *id;
    return 0;
}

MagpieConstantsBundle load(const fs::path& folder) {
    MagpieConstantsBundle bundle;
    bundle.config = loadConfig(folder);
    const MagpieModelConfig& c = bundle.config;
    for (std::int64_t i = 0; i < MagpieConstants::numSpeakers; ++i) {
        bundle.speakerEmbeddings.push_back(
            embedding(folder, MagpieConstants::Files::speakerEmbedding(i), {c.speakerContextLength, c.dModel}));
    }
    for (std::int64_t codebook = 0; codebook < c.numCodebooks; ++codebook) {
        bundle.audioEmbeddings.push_back(
            embedding(folder, MagpieConstants::Files::audioEmbedding(codebook), {c.numCodesPerCodebook, c.dModel}));
    }
    bundle.textEosId = loadTextEosId(folder);
    logger().info("Loaded Magpie constants: " + std::to_string(bundle.speakerEmbeddings.size()) + " speakers \u00D7 " +
                  std::to_string(c.speakerContextLength) + "\u00D7" + std::to_string(c.dModel) + ", " +
                  std::to_string(bundle.audioEmbeddings.size()) + " codebooks \u00D7 " + std::to_string(c.numCodesPerCodebook) + "\u00D7" +
                  std::to_string(c.dModel) + ", textEosId=" + std::to_string(bundle.textEosId));
    return bundle;
}

}  // namespace korvane::MagpieConstantsLoader
