#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"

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
    return korvane::readFloats(array, count);
}

std::optional<ml::MultiArray> arrayOutput(const ml::FeatureProvider& result, const std::string& name) {
    const auto value = result.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

}  // namespace korvane::PocketTtsSynthesizer
