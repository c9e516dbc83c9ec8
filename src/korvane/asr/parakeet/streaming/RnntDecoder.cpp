#include "korvane/asr/parakeet/streaming/RnntDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronChunkPipeline.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

MultiArray requiredOutput(const platform::ml::FeatureProvider& output, const std::string& name) {
    auto array = EncoderCacheManager::arrayOutput(output, name);
    if (!array) throw RnntDecoderError::missingOutput(name);
    return *array;
}

// Element 0 as a 32-bit integer, whatever the array's element type (NaN reads as 0).
std::int32_t firstElement(const MultiArray& array) {
    if (array.count() == 0) throw ASRError::processingFailed("Joint output \"token_id\" holds no element");
    const double value = array.value(0);
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(
        std::clamp(value, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max())));
}

MultiArray intArray(std::int32_t value, MultiArray::Shape shape) {
    MultiArray array(std::move(shape), MultiArrayDataType::int32);
    array.data<std::int32_t>()[0] = value;
    return array;
}

}  // namespace

RnntDecoderError RnntDecoderError::missingOutput(const std::string& name) {
    return RnntDecoderError(Kind::missingOutput, "RNNT decoder missing expected output: " + name, name);
}

RnntDecoder::RnntDecoder(std::shared_ptr<const platform::ml::Model> decoderModel, std::shared_ptr<const platform::ml::Model> jointModel)
    : decoderModel_(std::move(decoderModel)),
      jointModel_(std::move(jointModel)),
      hState_({layers, 1, hiddenSize}, MultiArrayDataType::float32),
      cState_({layers, 1, hiddenSize}, MultiArrayDataType::float32) {
    resetState();
}

void RnntDecoder::resetState() {
    // Fresh arrays: the old ones may be shared with a prediction output.
    hState_ = MultiArray({layers, 1, hiddenSize}, MultiArrayDataType::float32);
    cState_ = MultiArray({layers, 1, hiddenSize}, MultiArrayDataType::float32);
    lastToken_ = blankId;
}

MultiArray RnntDecoder::extractEncoderStep(const MultiArray& encoderOutput, std::size_t timeIndex) {
    return NemotronChunkPipeline::extractEncoderStep(encoderOutput, timeIndex);
}

DictionaryFeatureProvider RnntDecoder::prepareDecoderInput(std::int32_t lastToken, const MultiArray& h, const MultiArray& c) const {
    return DictionaryFeatureProvider(
        {{"targets", intArray(lastToken, {1, 1})}, {"target_length", intArray(1, {1})}, {"h_in", h}, {"c_in", c}});
}

MultiArray RnntDecoder::sliceDecoderStep(const MultiArray& decoderOutput) {
    const auto& shape = decoderOutput.shape();
    if (shape.size() != 3 || shape[2] <= 1) return decoderOutput;
    NemotronChunkPipeline::requireFrames(decoderOutput, 1, "Decoder output \"decoder\"");
    // The prediction for the newest target is the last time step.
    return NemotronChunkPipeline::extractEncoderStep(decoderOutput, shape[2] - 1);
}

RnntDecoder::DecodeResult RnntDecoder::decodeWithEOU(const MultiArray& encoderOutput, int /*timeOffset*/, int skipFrames,
                                                     std::optional<int> validOutLen) {
    NemotronChunkPipeline::requireFrames(encoderOutput, 1, "Encoder output \"encoded_output\"");
    const auto frames = static_cast<long long>(encoderOutput.shape()[2]);
    const long long end = validOutLen ? std::min<long long>(frames, *validOutLen) : frames;
    const long long start = std::max(skipFrames, 0);

    DecodeResult result;
    for (long long t = start; t < end; ++t) {
        const MultiArray encoderStep = extractEncoderStep(encoderOutput, static_cast<std::size_t>(t));
        for (int symbol = 0; symbol < maxSymbolsPerStep; ++symbol) {
            const auto prediction = decoderModel_->predict(prepareDecoderInput(lastToken_, hState_, cState_));
            const MultiArray decoderStep = sliceDecoderStep(requiredOutput(prediction, "decoder"));
            const auto joint =
                jointModel_->predict(DictionaryFeatureProvider({{"encoder_step", encoderStep}, {"decoder_step", decoderStep}}));
            const std::int32_t token = firstElement(requiredOutput(joint, "token_id"));
            if (token == eouId) {
                result.eouDetected = true;
                return result;
            }
            // A blank or an end of utterance leaves the prediction network where it was.
            if (token == blankId) break;
            MultiArray h = requiredOutput(prediction, "h_out");
            MultiArray c = requiredOutput(prediction, "c_out");
            result.tokenIds.push_back(token);
            result.tokenFrames.push_back(static_cast<int>(t));
            lastToken_ = token;
            hState_ = std::move(h);
            cState_ = std::move(c);
        }
    }
    return result;
}

}  // namespace korvane
