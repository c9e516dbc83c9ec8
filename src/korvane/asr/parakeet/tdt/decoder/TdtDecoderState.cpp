#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"

#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MultiArray+Helpers.h"

namespace korvane {

namespace {

platform::ml::MultiArray zeroedStateArray(int decoderLayers) {
    const platform::ml::MultiArray::Shape shape{static_cast<std::size_t>(decoderLayers), 1,
                                                static_cast<std::size_t>(ASRConstants::decoderHiddenSize)};
    auto array = ANEMemoryUtils::createAlignedArray(shape, platform::ml::MultiArrayDataType::float32, true);
    zeroElements(array);
    return array;
}

}  // namespace

TdtDecoderState::TdtDecoderState(int decoderLayers)
    : hiddenState(zeroedStateArray(decoderLayers)), cellState(zeroedStateArray(decoderLayers)) {}

TdtDecoderState TdtDecoderState::make(int decoderLayers) {
    try {
        return TdtDecoderState(decoderLayers);
    } catch (const std::exception& error) {
        AppLogger("TDT").fault("Failed to allocate decoder state: " + platform::describe(error));
        throw;
    }
}

void TdtDecoderState::reset() {
    zeroElements(hiddenState);
    zeroElements(cellState);
    lastToken.reset();
    predictorOutput.reset();
    timeJump.reset();
}

void TdtDecoderState::update(const platform::ml::FeatureProvider& output) {
    if (auto value = output.featureValue("h_out")) {
        if (auto array = value->multiArrayValue()) hiddenState = *array;
    }
    if (auto value = output.featureValue("c_out")) {
        if (auto array = value->multiArrayValue()) cellState = *array;
    }
}

}  // namespace korvane
