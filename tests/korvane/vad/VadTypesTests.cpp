#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "korvane/vad/VadError.h"
#include "korvane/vad/VadTypes.h"

using namespace korvane;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(VadTypes, DefaultsAndInitialValues) {
    EXPECT_FLOAT_EQ(VadConfig::defaultConfig().defaultThreshold, 0.85f);
    EXPECT_FALSE(VadConfig::defaultConfig().debugMode);
    EXPECT_EQ(VadConfig::defaultConfig().computeUnits, platform::ml::ComputeUnits::cpuAndNeuralEngine);
    const VadSegmentationConfig expected(0.15, 0.75, 14.0, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true);
    EXPECT_EQ(VadSegmentationConfig::defaultConfig(), expected);

    const auto state = VadState::initial();
    EXPECT_EQ(state.hiddenState, std::vector<float>(128, 0.0f));
    EXPECT_EQ(state.cellState, std::vector<float>(128, 0.0f));
    EXPECT_EQ(state.context, std::vector<float>(64, 0.0f));
    EXPECT_EQ(VadStreamState::initial(), (VadStreamState{VadState::initial(), false, std::nullopt, 0}));

    EXPECT_TRUE((VadStreamEvent{VadStreamEvent::Kind::speechStart, 0, {}}).isStart());
    EXPECT_FALSE((VadStreamEvent{VadStreamEvent::Kind::speechStart, 0, {}}).isEnd());
    EXPECT_TRUE((VadStreamEvent{VadStreamEvent::Kind::speechEnd, 0, {}}).isEnd());
}

TEST(VadTypes, NegativeThreshold) {
    VadSegmentationConfig config;
    EXPECT_NEAR(config.effectiveNegativeThreshold(0.85f), 0.7f, 1e-6);
    EXPECT_EQ(config.effectiveNegativeThreshold(0.1f), 0.01f);
    EXPECT_EQ(config.effectiveNegativeThreshold(0.16f), 0.01f);  // 0.01 and below are raised to 0.01
    config.negativeThreshold = 0.4f;
    for (float base : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(config.effectiveNegativeThreshold(base), 0.4f);
    EXPECT_NEAR(config.speechThreshold(0.85f), 0.55f, 1e-6);
    config.negativeThreshold = 0.95f;
    EXPECT_EQ(config.speechThreshold(0.85f), 1.0f);
}

TEST(VadTypes, SegmentSamplesTruncate) {
    const VadSegment segment{1.0, 2.5};
    EXPECT_EQ(segment.startSample(16000), 16000);
    EXPECT_EQ(segment.endSample(16000), 40000);
    EXPECT_EQ(segment.sampleCount(16000), 24000);
    EXPECT_DOUBLE_EQ(segment.duration(), 1.5);
    EXPECT_EQ((VadSegment{0.00006, 1}).startSample(16000), 0);
    EXPECT_EQ((VadSegment{-0.00006, 1}).startSample(16000), 0);  // toward zero
    // Truncating each end apart can differ by one from truncating the duration.
    const VadSegment odd{1.7 / 16000, 3.2 / 16000};  // a duration of 1.5 samples
    EXPECT_EQ(odd.sampleCount(16000), 2);

    for (double bad : {notANumber, inf, -inf, 1e300, 6e14}) {
        EXPECT_THROW((VadSegment{bad, 1}).startSample(16000), std::invalid_argument) << bad;
        EXPECT_THROW((VadSegment{0, bad}).sampleCount(16000), std::invalid_argument) << bad;
    }
    EXPECT_NO_THROW((VadSegment{5e14, 0}).startSample(16000));
}

TEST(VadTypes, SegmentationConfigRejectsValuesOutsideTheirRanges) {
    using Change = std::function<void(VadSegmentationConfig&)>;
    const std::pair<const char*, Change> cases[] = {
        {"split threshold below 0", [](auto& c) { c.silenceThresholdForSplit = -0.1f; }},
        {"split threshold above 1", [](auto& c) { c.silenceThresholdForSplit = 1.5f; }},
        {"split threshold NaN", [](auto& c) { c.silenceThresholdForSplit = NAN; }},
        {"negative min speech", [](auto& c) { c.minSpeechDuration = -1; }},
        {"NaN min silence", [](auto& c) { c.minSilenceDuration = notANumber; }},
        {"zero max speech", [](auto& c) { c.maxSpeechDuration = 0; }},
        {"NaN max speech", [](auto& c) { c.maxSpeechDuration = notANumber; }},
        {"negative padding", [](auto& c) { c.speechPadding = -0.1; }},
        {"negative threshold above 1", [](auto& c) { c.negativeThreshold = 1.01f; }},
        {"negative threshold NaN", [](auto& c) { c.negativeThreshold = NAN; }},
        {"negative offset", [](auto& c) { c.negativeThresholdOffset = -0.01f; }},
        {"negative floor", [](auto& c) { c.minSilenceAtMaxSpeech = -1; }},
    };
    auto construct = [](const VadSegmentationConfig& c) {
        return VadSegmentationConfig(c.minSpeechDuration, c.minSilenceDuration, c.maxSpeechDuration, c.speechPadding,
                                     c.silenceThresholdForSplit, c.negativeThreshold, c.negativeThresholdOffset, c.minSilenceAtMaxSpeech,
                                     c.useMaxPossibleSilenceAtMaxSpeech);
    };
    for (const auto& [name, change] : cases) {
        VadSegmentationConfig config;
        change(config);
        EXPECT_THROW(construct(config), std::invalid_argument) << name;
        EXPECT_THROW(config.validate(), std::invalid_argument) << name;
    }
    EXPECT_NO_THROW(VadSegmentationConfig(0, 0, inf, 0, 0, 0.0f, 0, 0, false));
    EXPECT_NO_THROW(VadSegmentationConfig(0, 0, 1e-9, 0, 1, 1.0f, 0, 0, false));
}

TEST(VadTypes, ErrorTexts) {
    EXPECT_EQ(VadError::modelProcessingFailed("No VAD output").description(), "Model processing failed: No VAD output");
    EXPECT_EQ(VadError::notInitialized().description(), "VAD system not initialized");
    EXPECT_EQ(VadError::modelLoadingFailed().description(), "Failed to load VAD model");
    EXPECT_EQ(VadError::modelProcessingFailed("x").kind(), VadError::Kind::modelProcessingFailed);
}
