#include "korvane/tts/supertonic3/Supertonic3Config.h"

#include "korvane/shared/DecodingError.h"
#include "korvane/shared/KeyedCoding.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"

namespace korvane {

namespace {

constexpr std::int64_t maximumSampleRate = 384000;
constexpr std::int64_t maximumFrameSize = std::int64_t{1} << 20;
// The latent holds latent_dim × sample_rate / base_chunk_size values per second of speech (2067
// for the real model) for up to ten minutes: 2^15 keeps it below 80 MB.
constexpr std::int64_t maximumLatentValuesPerSecond = std::int64_t{1} << 15;

const nlohmann::json& object(const nlohmann::json& record, const std::string& key) {
    const auto& value = KeyedCoding::required(record, key);
    if (!value.is_object()) throw DecodingError::typeMismatch(key);
    return value;
}

std::int64_t positive(const nlohmann::json& record, const std::string& key) {
    const std::int64_t value = KeyedCoding::toInt64(KeyedCoding::required(record, key), key);
    if (value <= 0) throw Supertonic3Error::configLoadFailed(key + " must be positive, not " + std::to_string(value));
    return value;
}

void requireAtMost(std::int64_t value, std::int64_t limit, const std::string& what) {
    if (value > limit) throw Supertonic3Error::configLoadFailed(what + " " + std::to_string(value) + " is above " + std::to_string(limit));
}

}  // namespace

Supertonic3Config Supertonic3Config::decode(std::string_view json) {
    const auto record = KeyedCoding::parseRecord(json);
    const auto& ae = object(record, "ae");
    const auto& ttl = object(record, "ttl");
    Supertonic3Config config;
    config.ae.sampleRate = positive(ae, "sample_rate");
    config.ae.baseChunkSize = positive(ae, "base_chunk_size");
    config.ttl.chunkCompressFactor = positive(ttl, "chunk_compress_factor");
    config.ttl.latentDim = positive(ttl, "latent_dim");

    requireAtMost(config.ae.sampleRate, maximumSampleRate, "sample_rate");
    // Each factor is bounded before the products so that they cannot overflow.
    requireAtMost(config.ae.baseChunkSize, maximumFrameSize, "base_chunk_size");
    requireAtMost(config.ttl.chunkCompressFactor, maximumFrameSize, "chunk_compress_factor");
    requireAtMost(config.ttl.latentDim, maximumFrameSize, "latent_dim");
    requireAtMost(config.ae.baseChunkSize * config.ttl.chunkCompressFactor, maximumFrameSize, "chunk size");
    requireAtMost(config.ttl.latentDim * config.ttl.chunkCompressFactor, maximumFrameSize, "channel count");
    // Channels × latent frames per second, each frame base_chunk_size × chunk_compress_factor samples.
    const std::int64_t chunkSize = config.ae.baseChunkSize * config.ttl.chunkCompressFactor;
    const std::int64_t channels = config.ttl.latentDim * config.ttl.chunkCompressFactor;
    requireAtMost(channels * ((config.ae.sampleRate + chunkSize - 1) / chunkSize), maximumLatentValuesPerSecond,
                  "latent values per second");
    return config;
}

std::string Supertonic3Config::encode() const {
    nlohmann::ordered_json record;
    record["ae"]["sample_rate"] = ae.sampleRate;
    record["ae"]["base_chunk_size"] = ae.baseChunkSize;
    record["ttl"]["chunk_compress_factor"] = ttl.chunkCompressFactor;
    record["ttl"]["latent_dim"] = ttl.latentDim;
    return record.dump();
}

}  // namespace korvane
