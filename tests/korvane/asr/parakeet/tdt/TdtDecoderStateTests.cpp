#include <gtest/gtest.h>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtConfig.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDurationMapping.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "support/CapturingLog.h"
#include "support/ml/TinyBundle.h"

using korvane::ASRError;
using korvane::TdtConfig;
using korvane::TdtDecoderState;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

namespace {

bool allZero(const MultiArray& array) {
    for (std::size_t i = 0; i < array.count(); ++i) {
        if (array[i] != 0) return false;
    }
    return true;
}

// No token, predictor output or time jump carried over from an earlier chunk.
void expectNothingCarried(const TdtDecoderState& state) {
    EXPECT_EQ(state.lastToken, std::nullopt);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
    EXPECT_EQ(state.timeJump, std::nullopt);
}

}  // namespace

TEST(TdtConfig, Defaults) {
    const TdtConfig config = TdtConfig::defaultConfig();
    EXPECT_TRUE(config.includeTokenDuration);
    EXPECT_EQ(config.maxSymbolsPerStep, 10);
    EXPECT_EQ(config.durationBins, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(config.blankId, 8192);
    EXPECT_EQ(config.boundarySearchFrames, 20);
    EXPECT_EQ(config.maxTokensPerChunk, 150);
    EXPECT_EQ(config.consecutiveBlankLimit, 5);
}

TEST(TdtDecoderState, StartsZeroedWithPaddedAlignedArrays) {
    for (int layers : {1, 2}) {
        TdtDecoderState state(layers);
        for (const MultiArray* array : {&state.hiddenState, &state.cellState}) {
            EXPECT_EQ(array->dataType(), Type::float32);
            EXPECT_EQ(array->shape(), (MultiArray::Shape{static_cast<std::size_t>(layers), 1, 640}));
            EXPECT_EQ(array->strides(), (MultiArray::Strides{640, 640, 1}));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
            EXPECT_TRUE(allZero(*array));
        }
        EXPECT_FALSE(state.hiddenState.isSameObject(state.cellState));
        expectNothingCarried(state);
    }
}

TEST(TdtDecoderState, ResetZeroesTheSharedArraysInPlace) {
    TdtDecoderState state(2);
    TdtDecoderState copy = state;
    state.hiddenState.setValue(5, 1.5);
    state.cellState.setValue(1279, -2);
    EXPECT_EQ(copy.hiddenState[5], 1.5) << "copies share the arrays";

    state.lastToken = 7;
    state.predictorOutput = MultiArray({1, 1, 640}, Type::float32);
    state.timeJump = 3;
    state.reset();

    EXPECT_TRUE(allZero(copy.hiddenState));
    EXPECT_TRUE(allZero(copy.cellState));
    EXPECT_TRUE(state.hiddenState.isSameObject(copy.hiddenState));
    expectNothingCarried(state);
}

TEST(TdtDecoderState, UpdateTakesOnlyTheArraysTheOutputHas) {
    TdtDecoderState state(2);
    const MultiArray oldCell = state.cellState;
    const MultiArray newHidden({2, 1, 640}, Type::float32);
    state.update(testsupport::features({{"h_out", newHidden}}));
    EXPECT_TRUE(state.hiddenState.isSameObject(newHidden));
    EXPECT_TRUE(state.cellState.isSameObject(oldCell));

    platform::ml::DictionaryFeatureProvider notArrays(
        std::map<std::string, platform::ml::FeatureValue>{{"h_out", platform::ml::FeatureValue::fromDouble(1)}});
    state.update(notArrays);
    EXPECT_TRUE(state.hiddenState.isSameObject(newHidden));
}

TEST(TdtDecoderState, AllocationFailuresAreThrownAndMakeLogsThem) {
    EXPECT_THROW(TdtDecoderState(-1), korvane::ANEMemoryUtils::ANEMemoryError);
    testsupport::CapturingLog log;
    EXPECT_THROW(TdtDecoderState::make(-1), korvane::ANEMemoryUtils::ANEMemoryError);
    EXPECT_TRUE(log.contains("Failed to allocate decoder state: "));
    EXPECT_EQ(TdtDecoderState::make(1).hiddenState.shape()[0], 1u);
}

TEST(TdtDurationMapping, MapsClassesInsideTheTableOnly) {
    const std::vector<int> bins{0, 1, 2, 3, 4};
    EXPECT_EQ(korvane::TdtDurationMapping::mapDurationBin(4, bins), 4);
    EXPECT_EQ(korvane::TdtDurationMapping::mapDurationBin(0, {7, 9}), 7);
    for (int index : {5, -1}) {
        try {
            korvane::TdtDurationMapping::mapDurationBin(index, bins);
            FAIL() << index;
        } catch (const ASRError& error) {
            EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
            EXPECT_EQ(error.description(), "ASR processing failed: Duration bin index out of range: " + std::to_string(index));
        }
    }
}
