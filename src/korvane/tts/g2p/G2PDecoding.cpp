#include "korvane/tts/g2p/G2PDecoding.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "platform/ml/Model.h"
#include "platform/sys/Environment.h"
#include "platform/sys/Error.h"

namespace korvane::G2PDecoding {

std::filesystem::path modelsFolder() {
    return TtsCacheDirectory::ensure() / "Models" / "kokoro";
}

bool runningInCI() {
    return platform::sys::environmentValue("CI").has_value();
}

bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

platform::ml::MultiArray int32Row(std::span<const std::int32_t> values) {
    platform::ml::MultiArray array({1, values.size()}, platform::ml::MultiArrayDataType::int32);
    std::copy(values.begin(), values.end(), array.data<std::int32_t>());
    return array;
}

std::optional<platform::ml::MultiArray> predictOutput(const platform::ml::Model& model, const platform::ml::FeatureProvider& input,
                                                      const std::string& output, const AppLogger& logger) {
    try {
        const auto result = model.predict(input);
        const auto value = result.featureValue(output);
        if (!value) return std::nullopt;
        return value->multiArrayValue();
    } catch (const std::exception& error) {
        logger.debug("Prediction failed: " + platform::describe(error));
        return std::nullopt;
    }
}

std::optional<std::int32_t> greedyToken(const platform::ml::MultiArray& logits, std::size_t row) {
    const auto& shape = logits.shape();
    if (shape.size() != 3 || shape[0] < 1 || row >= shape[1]) return std::nullopt;
    const std::size_t vocabulary = shape[2];
    const std::size_t first = row * vocabulary;  // logical index of logits[0, row, 0]
    float best = -std::numeric_limits<float>::infinity();
    std::size_t token = 0;
    for (std::size_t j = 0; j < vocabulary; ++j) {
        const auto value = static_cast<float>(logits.value(first + j));
        if (value > best) {
            best = value;
            token = j;
        }
    }
    if (token > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(token);
}

}  // namespace korvane::G2PDecoding
