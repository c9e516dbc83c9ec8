// Configuration, errors and the frame arithmetic of the sliding-window recognizer.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"

using korvane::SlidingWindowAsrConfig;
using korvane::SlidingWindowAsrError;
using korvane::TdtConfig;

TEST(SlidingWindowAsrConfig, PresetsAndBuilders) {
    struct Row {
        const char* name;
        SlidingWindowAsrConfig config;
        double chunk, hypothesis, left, right, minContext, threshold;
    };
    const Row rows[] = {
        {"default", SlidingWindowAsrConfig::defaultConfig(), 15.0, 2.0, 10.0, 2.0, 10.0, 0.85},
        {"made without arguments", SlidingWindowAsrConfig(), 15.0, 2.0, 10.0, 2.0, 10.0, 0.85},
        {"streaming", SlidingWindowAsrConfig::streaming(), 11.0, 1.0, 2.0, 2.0, 10.0, 0.8},
        {"custom, hypothesis capped at 1 s", SlidingWindowAsrConfig::custom(4.0, 0.7), 4.0, 1.0, 10.0, 2.0, 10.0, 0.7},
        {"threshold and chunk, hypothesis half the chunk", SlidingWindowAsrConfig(0.6, 1.5), 1.5, 0.75, 10.0, 2.0, 10.0, 0.6},
        {"memberwise", SlidingWindowAsrConfig(1, 2, 3, 4, 5, 6), 1, 2, 3, 4, 5, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.config.chunkSeconds, row.chunk);
        EXPECT_EQ(row.config.hypothesisChunkSeconds, row.hypothesis);
        EXPECT_EQ(row.config.leftContextSeconds, row.left);
        EXPECT_EQ(row.config.rightContextSeconds, row.right);
        EXPECT_EQ(row.config.minContextForConfirmation, row.minContext);
        EXPECT_EQ(row.config.confirmationThreshold, row.threshold);
        EXPECT_EQ(row.config.tdtConfig, std::nullopt);
    }
    const auto notANumber = SlidingWindowAsrConfig::custom(std::nan(""), 0.9);
    EXPECT_TRUE(std::isnan(notANumber.chunkSeconds));
    EXPECT_EQ(notANumber.hypothesisChunkSeconds, 1.0) << "the minimum ignores a not-a-number operand";
}

TEST(SlidingWindowAsrConfig, InnerRecognizerConfiguration) {
    const auto standard = SlidingWindowAsrConfig::streaming().asrConfig();
    EXPECT_EQ(standard, korvane::ASRConfig({.sampleRate = 16000,
                                            .tdtConfig = TdtConfig::defaultConfig(),
                                            .encoderHiddenSize = 1024,
                                            .parallelChunkConcurrency = 4,
                                            .streamingEnabled = true,
                                            .streamingThreshold = 480000,
                                            .melChunkContext = true,
                                            .dualDecodeArbitration = false}));

    TdtConfig tdt;
    tdt.maxSymbolsPerStep = 3;
    tdt.blankId = 1024;
    const auto applied = SlidingWindowAsrConfig::streaming().applying(tdt);
    EXPECT_EQ(applied.tdtConfig, tdt);
    EXPECT_EQ(applied.applying(TdtConfig::defaultConfig()).tdtConfig, TdtConfig::defaultConfig());
    auto durations = applied;
    durations.tdtConfig.reset();
    EXPECT_EQ(durations, SlidingWindowAsrConfig::streaming());
    EXPECT_EQ(applied.asrConfig().tdtConfig, tdt);
}

TEST(SlidingWindowAsrError, Descriptions) {
    const auto inner = std::make_exception_ptr(std::runtime_error("disk gone"));
    struct Row {
        SlidingWindowAsrError error;
        SlidingWindowAsrError::Kind kind;
        const char* description;
    };
    const Row rows[] = {
        {SlidingWindowAsrError::streamAlreadyExists(korvane::AudioSource::system), SlidingWindowAsrError::Kind::streamAlreadyExists,
         "A stream already exists for source: system"},
        {SlidingWindowAsrError::audioBufferProcessingFailed(inner), SlidingWindowAsrError::Kind::audioBufferProcessingFailed,
         "Audio buffer processing failed: disk gone"},
        {SlidingWindowAsrError::audioConversionFailed(inner), SlidingWindowAsrError::Kind::audioConversionFailed,
         "Audio conversion failed: disk gone"},
        {SlidingWindowAsrError::modelProcessingFailed(inner), SlidingWindowAsrError::Kind::modelProcessingFailed,
         "Model processing failed: disk gone"},
        {SlidingWindowAsrError::invalidConfiguration("odd"), SlidingWindowAsrError::Kind::invalidConfiguration,
         "Invalid configuration: odd"},
        {SlidingWindowAsrError::modelsNotLoaded(), SlidingWindowAsrError::Kind::modelsNotLoaded, "ASR models have not been loaded"},
        {SlidingWindowAsrError::bufferOverflow(), SlidingWindowAsrError::Kind::bufferOverflow, "Audio buffer overflow occurred"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(row.error.description(), row.description);
    }
    EXPECT_EQ(SlidingWindowAsrError::modelProcessingFailed(inner).underlying(), inner);
    EXPECT_EQ(SlidingWindowAsrError::streamAlreadyExists(korvane::AudioSource::microphone).source(), korvane::AudioSource::microphone);
}

TEST(SlidingWindowAsrManager, WindowFramesBecomeStreamFramesInWholeFrames) {
    struct Row {
        std::vector<int> frames;
        std::int64_t windowStart;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {{}, 144000, {}},   {{3, 4}, 1279, {3, 4}}, {{3, 4}, 1280, {4, 5}}, {{0, 7}, 144000, {112, 119}},  // 112.5 frames
        {{1}, 80000, {63}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(korvane::SlidingWindowAsrManager::applyGlobalFrameOffset(row.frames, row.windowStart), row.expected) << row.windowStart;
    }
}
