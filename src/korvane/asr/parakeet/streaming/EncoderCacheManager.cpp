#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

EncoderCacheManager::Caches EncoderCacheManager::createInitialCaches(const CacheConfig& config) {
    MultiArray channel = createZeroArray(config.channelShape, MultiArrayDataType::float32);
    MultiArray time = createZeroArray(config.timeShape, MultiArrayDataType::float32);
    MultiArray len = createZeroArray(config.lenShape, MultiArrayDataType::int32);
    return Caches{std::move(channel), std::move(time), std::move(len)};
}

MultiArray EncoderCacheManager::createZeroArray(const Shape& shape, MultiArrayDataType dataType) {
    // New arrays come zero-filled.
    return MultiArray(shape, dataType);
}

EncoderCacheManager::OutputCaches EncoderCacheManager::extractCachesFromOutput(const platform::ml::FeatureProvider& output,
                                                                               const std::string& channelKey, const std::string& timeKey,
                                                                               const std::string& lenKey) {
    return OutputCaches{arrayOutput(output, channelKey), arrayOutput(output, timeKey), arrayOutput(output, lenKey)};
}

std::optional<MultiArray> EncoderCacheManager::arrayOutput(const platform::ml::FeatureProvider& output, const std::string& name) {
    auto value = output.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

}  // namespace korvane
