#include "korvane/asr/parakeet/tdt/decoder/TdtModelInference.h"

#include <cblas.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/ShapeText.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/ASRConstants.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr auto projectionWidth = static_cast<std::size_t>(ASRConstants::decoderHiddenSize);

bool fitsInt32(std::size_t value) { return value <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()); }

std::optional<MultiArray> outputArray(const platform::ml::FeatureProvider& result, const std::string& name) {
    auto value = result.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

int readInt(const MultiArray& array) {
    if (array.dataType() == MultiArrayDataType::int32) return *array.data<const std::int32_t>();
    const double value = array.value(0);
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, double{std::numeric_limits<int>::min()}, double{std::numeric_limits<int>::max()}));
}

float readFloat(const MultiArray& array) {
    if (array.dataType() == MultiArrayDataType::float32) return *array.data<const float>();
    return static_cast<float>(array.value(0));
}

template <typename T>
std::optional<std::vector<T>> readList(const platform::ml::FeatureProvider& result, const std::string& name, MultiArrayDataType type,
                                       const char* typeName) {
    auto array = outputArray(result, name);
    if (!array) return std::nullopt;
    if (array->dataType() != type) {
        throw ASRError::processingFailed(std::string("Expected ") + typeName + " for " + name + ", got " +
                                         std::to_string(static_cast<int>(array->dataType())));
    }
    std::vector<T> values(array->count());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<T>(array->value(i));
    return values;
}

}  // namespace

MultiArray TdtModelInference::normalizeDecoderProjection(const MultiArray& projection, const std::optional<MultiArray>& destination) {
    const auto& shape = projection.shape();
    if (shape.size() != 3) throw ASRError::processingFailed("Invalid decoder projection rank: " + shapetext::list(shape));
    if (shape[0] != 1) throw ASRError::processingFailed("Unsupported decoder batch dimension: " + std::to_string(shape[0]));
    if (projection.dataType() != MultiArrayDataType::float32) {
        throw ASRError::processingFailed("Unsupported decoder projection type: " + std::string(platform::ml::name(projection.dataType())));
    }
    std::size_t hiddenAxis = 0, timeAxis = 0;
    if (shape[2] == projectionWidth) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else if (shape[1] == projectionWidth) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else {
        throw ASRError::processingFailed("Decoder projection hidden size mismatch: " + shapetext::list(shape));
    }
    if (shape[timeAxis] != 1) throw ASRError::processingFailed("Decoder projection time axis must be 1: " + shapetext::list(shape));

    MultiArray target = [&] {
        if (!destination) return ANEMemoryUtils::createAlignedArray({1, projectionWidth, 1}, MultiArrayDataType::float32, true);
        const auto& shape = destination->shape();
        if (destination->dataType() != MultiArrayDataType::float32 || shape.size() != 3 || shape[0] != 1 || shape[1] != projectionWidth ||
            shape[2] != 1) {
            throw ASRError::processingFailed("Prepared decoder step shape mismatch: " + shapetext::dimensions(shape));
        }
        return *destination;
    }();

    const std::size_t sourceStride = projection.strides()[hiddenAxis];
    const std::size_t destinationStride = target.strides()[1];
    if (!fitsInt32(destinationStride)) throw ASRError::processingFailed("Decoder destination stride exceeds supported range");
    if (!fitsInt32(sourceStride)) throw ASRError::processingFailed("Decoder projection stride exceeds supported range");
    cblas_scopy(static_cast<int>(projectionWidth), projection.data<const float>(), static_cast<int>(sourceStride), target.data<float>(),
                static_cast<int>(destinationStride));
    return target;
}

TdtJointDecision TdtModelInference::runJointPrepared(const EncoderFrameView& encoderFrames, int timeIndex, const platform::ml::Model& model,
                                                     const JointStepArrays& arrays, bool needsTopK) {
    const MultiArray& tokenIdBacking = arrays.tokenIdBacking;
    const MultiArray& tokenProbBacking = arrays.tokenProbBacking;
    const MultiArray& durationBacking = arrays.durationBacking;
    encoderFrames.copyFrame(timeIndex, arrays.encoderDestPtr, arrays.encoderDestStride);

    auto& backings = predictionOptions.outputBackings;
    const auto bound = [&](const char* name, const MultiArray& array) {
        auto it = backings.find(name);
        return it != backings.end() && it->second.isSameObject(array);
    };
    if (backings.size() != 3 || !bound("token_id", tokenIdBacking) || !bound("token_prob", tokenProbBacking) ||
        !bound("duration", durationBacking)) {
        backings = {{"token_id", tokenIdBacking}, {"token_prob", tokenProbBacking}, {"duration", durationBacking}};
    }

    const auto result = model.predict(arrays.inputProvider, predictionOptions);
    auto tokenId = outputArray(result, "token_id");
    if (!tokenId) throw ASRError::processingFailed("Joint decision output missing token_id");
    auto tokenProb = outputArray(result, "token_prob");
    if (!tokenProb) throw ASRError::processingFailed("Joint decision output missing token_prob");
    auto duration = outputArray(result, "duration");
    if (!duration) throw ASRError::processingFailed("Joint decision output missing duration");
    if (tokenId->count() != 1 || tokenProb->count() != 1 || duration->count() != 1) {
        throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");
    }

    TdtJointDecision decision;
    decision.token = readInt(*tokenId);
    decision.probability = readFloat(*tokenProb);
    decision.durationBin = readInt(*duration);
    if (!needsTopK) return decision;

    decision.topKIds = readList<int>(result, "top_k_ids", MultiArrayDataType::int32, "Int32");
    decision.topKLogits = readList<float>(result, "top_k_logits", MultiArrayDataType::float32, "Float32");
    if (decision.topKIds.has_value() != decision.topKLogits.has_value()) {
        throw ASRError::processingFailed("Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
    }
    if (decision.topKIds && decision.topKIds->size() != decision.topKLogits->size()) {
        throw ASRError::processingFailed("Joint decision top-K length mismatch: " + std::to_string(decision.topKIds->size()) + " vs " +
                                         std::to_string(decision.topKLogits->size()));
    }
    return decision;
}

}  // namespace korvane
