#pragma once

#include <optional>
#include <string>

#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

// The zeroed arrays a cache-aware streaming encoder starts from, and its updated caches.
class EncoderCacheManager {
public:
    EncoderCacheManager() = delete;

    using Shape = platform::ml::MultiArray::Shape;

    struct CacheConfig {
        Shape channelShape;
        Shape timeShape;
        Shape lenShape;
    };

    struct Caches {
        platform::ml::MultiArray channel;  // float32
        platform::ml::MultiArray time;     // float32
        platform::ml::MultiArray len;      // int32
    };

    struct OutputCaches {
        std::optional<platform::ml::MultiArray> channel;
        std::optional<platform::ml::MultiArray> time;
        std::optional<platform::ml::MultiArray> len;
    };

    // All zero. Throws when an array cannot be had.
    static Caches createInitialCaches(const CacheConfig& config);
    static platform::ml::MultiArray createZeroArray(const Shape& shape, platform::ml::MultiArrayDataType dataType);
    // The output's multi-arrays of those names; nothing where a name is absent or not an array.
    static OutputCaches extractCachesFromOutput(const platform::ml::FeatureProvider& output, const std::string& channelKey,
                                                const std::string& timeKey, const std::string& lenKey);
    // The output's multi-array of that name, if it has one.
    static std::optional<platform::ml::MultiArray> arrayOutput(const platform::ml::FeatureProvider& output, const std::string& name);
};

}  // namespace korvane
