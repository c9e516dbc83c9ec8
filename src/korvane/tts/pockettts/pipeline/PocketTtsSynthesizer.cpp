#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"

#include <algorithm>
#include <cstring>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "platform/dsp/HalfFloat.h"

namespace korvane::PocketTtsSynthesizer {

namespace ml = platform::ml;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsSynthesizer");
    return instance;
}

std::vector<float> readFloats(const ml::MultiArray& array, std::size_t count, const std::string& label) {
    const auto type = array.dataType();
    const bool floating =
        type == ml::MultiArrayDataType::float16 || type == ml::MultiArrayDataType::float32 || type == ml::MultiArrayDataType::float64;
    if (!floating || array.count() < count) {
        throw PocketTTSError::processingFailed(label + " holds " + std::to_string(array.count()) + " " + std::string(ml::name(type)) +
                                               " values, expected at least " + std::to_string(count) + " floats");
    }
    std::vector<float> values(count);
    if (count == 0) return values;
    if (array.isContiguous() && type == ml::MultiArrayDataType::float32) {
        std::memcpy(values.data(), array.dataPointer(), count * sizeof(float));
    } else if (array.isContiguous() && type == ml::MultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat(array.data<const platform::dsp::Half>(), values.data(), count);
    } else {
        for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(array.value(i));
    }
    return values;
}

std::optional<ml::MultiArray> arrayOutput(const ml::FeatureProvider& result, const std::string& name) {
    const auto value = result.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

ml::MultiArray float32Array(ml::MultiArray::Shape shape, std::span<const float> values) {
    ml::MultiArray array(std::move(shape), ml::MultiArrayDataType::float32);
    const std::size_t count = std::min(values.size(), array.count());
    if (count > 0) std::memcpy(array.dataPointer(), values.data(), count * sizeof(float));
    return array;
}

}  // namespace korvane::PocketTtsSynthesizer
