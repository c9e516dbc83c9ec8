#include <gtest/gtest.h>

#include <cmath>

#include "korvane/asr/parakeet/ASRConfig.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/Error.h"
#include "support/ThrownError.h"

using korvane::ASRConfig;
using korvane::ASRError;
using korvane::ASRPerformanceMetrics;
using korvane::ASRResult;
using korvane::DecodingError;
using korvane::TdtConfig;
using korvane::TokenTiming;
namespace ASRConstants = korvane::ASRConstants;

namespace {

template <typename Call>
DecodingError decodingError(Call&& call) {
    return testsupport::thrownError<DecodingError>(call);
}

ASRResult plainResult(std::string text, float confidence, double duration, double processingTime) {
    ASRResult result;
    result.text = std::move(text);
    result.confidence = confidence;
    result.duration = duration;
    result.processingTime = processingTime;
    return result;
}

ASRPerformanceMetrics sampleMetrics(std::optional<float> gpu) { return ASRPerformanceMetrics{0.1234, 1.5, 0.25, 2.0, 41.7f, 512.f, gpu}; }

}  // namespace

TEST(ASRConstants, FrameAndSampleHelpers) {
    struct Case {
        std::int64_t samples;
        std::int64_t frames;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{1280, 1}, Case{1281, 2}, Case{240000, 188}}) {
        EXPECT_EQ(ASRConstants::calculateEncoderFrames(c.samples), c.frames) << c.samples;
    }
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(44100), 13230);
    EXPECT_EQ(ASRConstants::samplesPerEncoderFrame, 1280);
    EXPECT_EQ(ASRConstants::punctuationTokens, (std::array<int, 3>{7883, 7952, 7948}));
    EXPECT_TRUE(ASRConstants::isPunctuationToken(7948));
    EXPECT_FALSE(ASRConstants::isPunctuationToken(8192));
}

TEST(ASRConfig, DefaultsAndTheConcurrencyClamp) {
    const ASRConfig config = ASRConfig::defaultConfig();
    EXPECT_EQ(config.sampleRate, 16000);
    EXPECT_EQ(config.tdtConfig, TdtConfig::defaultConfig());
    EXPECT_EQ(config.encoderHiddenSize, 1024);
    EXPECT_EQ(config.parallelChunkConcurrency, 4);
    EXPECT_TRUE(config.streamingEnabled);
    EXPECT_EQ(config.streamingThreshold, 480000);
    EXPECT_TRUE(config.melChunkContext);
    EXPECT_FALSE(config.dualDecodeArbitration);

    for (auto [given, held] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{1, 1}, std::pair{2, 2}}) {
        const ASRConfig built({.sampleRate = 8000,
                               .tdtConfig = TdtConfig::defaultConfig(),
                               .encoderHiddenSize = 512,
                               .parallelChunkConcurrency = given,
                               .streamingEnabled = false,
                               .streamingThreshold = 10,
                               .melChunkContext = false,
                               .dualDecodeArbitration = true});
        EXPECT_EQ(built.parallelChunkConcurrency, held) << given;
        EXPECT_EQ(built.sampleRate, 8000);
        EXPECT_EQ(built.encoderHiddenSize, 512);
        EXPECT_FALSE(built.streamingEnabled);
        EXPECT_EQ(built.streamingThreshold, 10);
        EXPECT_FALSE(built.melChunkContext);
        EXPECT_TRUE(built.dualDecodeArbitration);
    }
}

TEST(ASRError, DescriptionsOfEveryCase) {
    const auto underlying = std::make_exception_ptr(platform::Error("disk gone"));
    struct Case {
        ASRError error;
        ASRError::Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {ASRError::processingFailed("Invalid encoder output"), ASRError::Kind::processingFailed, "ASR processing failed: Invalid encoder output"},
        {ASRError::unsupportedPlatform("x"), ASRError::Kind::unsupportedPlatform, "x"},
        {ASRError::streamingConversionFailed(underlying), ASRError::Kind::streamingConversionFailed,
         "Streaming audio conversion failed: disk gone"},
        {ASRError::fileAccessFailed("/tmp/a.wav", underlying), ASRError::Kind::fileAccessFailed,
         "Failed to access audio file at /tmp/a.wav: disk gone"},
        {ASRError::notInitialized(), ASRError::Kind::notInitialized, "AsrManager not initialized. Call initialize() first."},
        {ASRError::invalidAudioData(), ASRError::Kind::invalidAudioData, "Invalid audio data provided. Must be at least 300ms of 16kHz audio."},
        {ASRError::modelLoadFailed(), ASRError::Kind::modelLoadFailed, "Failed to load Parakeet CoreML models."},
        {ASRError::modelCompilationFailed(), ASRError::Kind::modelCompilationFailed,
         "CoreML model compilation failed after recovery attempts."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_EQ(platform::describe(c.error), c.text);
    }
    EXPECT_EQ(cases[0].error.message(), "Invalid encoder output");
    EXPECT_EQ(cases[3].error.file(), std::filesystem::path("/tmp/a.wav"));
    EXPECT_EQ(cases[3].error.underlying(), underlying);
}

TEST(ASRResult, RealTimeFactorAndRescoring) {
    ASRResult result = plainResult("helo", 0.8f, 10.0, 0.5);
    result.tokenTimings = std::vector<TokenTiming>{{" helo", 5, 0.0, 0.08, 0.8f}};
    EXPECT_EQ(result.rtfx(), 20.0f);

    const ASRResult rescored = result.withRescoring("hello", std::vector<std::string>{"hello"}, std::nullopt);
    EXPECT_EQ(rescored.text, "hello");
    EXPECT_EQ(rescored.ctcDetectedTerms, std::vector<std::string>{"hello"});
    EXPECT_EQ(rescored.ctcAppliedTerms, std::nullopt);
    EXPECT_EQ(rescored.tokenTimings, result.tokenTimings) << "timings keep the old text's tokens";
    EXPECT_EQ(rescored.confidence, result.confidence);
    EXPECT_EQ(rescored.duration, result.duration);

    result.processingTime = 0;
    EXPECT_TRUE(std::isinf(result.rtfx()));
    result.duration = 0;
    EXPECT_TRUE(std::isnan(result.rtfx()));
}

TEST(ASRResult, WritesOnlyPresentOptionalKeysAndReadsThemBack) {
    const ASRResult minimal = plainResult("hi", 0.9f, 1.5, 0.25);
    EXPECT_EQ(minimal.toJSON(), R"({"text":"hi","confidence":0.9,"duration":1.5,"processingTime":0.25})");
    EXPECT_EQ(ASRResult::fromJSON(minimal.toJSON()), minimal);

    ASRResult full = minimal;
    full.tokenTimings = std::vector<TokenTiming>{{" hi", 42, 0.08, 0.16, 0.75f}};
    full.performanceMetrics = sampleMetrics(12.34f);
    full.ctcDetectedTerms = std::vector<std::string>{"Ravik"};
    full.ctcAppliedTerms = std::vector<std::string>{};
    EXPECT_EQ(full.toJSON(),
              R"({"text":"hi","confidence":0.9,"duration":1.5,"processingTime":0.25,)"
              R"("tokenTimings":[{"token":" hi","tokenId":42,"startTime":0.08,"endTime":0.16,"confidence":0.75}],)"
              R"("performanceMetrics":{"preprocessorTime":0.1234,"encoderTime":1.5,"decoderTime":0.25,"totalProcessingTime":2.0,)"
              R"("rtfx":41.7,"peakMemoryMB":512.0,"gpuUtilization":12.34},"ctcDetectedTerms":["Ravik"],"ctcAppliedTerms":[]})");
    EXPECT_EQ(ASRResult::fromJSON(full.toJSON()), full);
}

TEST(ASRResult, ReadingRequiresTheFourKeysAndTheirTypes) {
    EXPECT_EQ(decodingError([] { ASRResult::fromJSON(R"({"text":"a","confidence":1,"duration":1})"); }).key(), "processingTime");
    const auto mistyped = decodingError([] { ASRResult::fromJSON(R"({"text":1,"confidence":1,"duration":1,"processingTime":1})"); });
    EXPECT_EQ(mistyped.kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(mistyped.key(), "text");
    EXPECT_EQ(decodingError([] { ASRResult::fromJSON("[1]"); }).kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingError([] { ASRResult::fromJSON("{"); }).description(), "The data couldn\u2019t be read because it isn\u2019t in the correct format.");

    // Optional keys may be absent or null; a nested timing needs all five keys.
    const auto withNull = ASRResult::fromJSON(R"({"text":"a","confidence":1,"duration":1,"processingTime":1,"ctcAppliedTerms":null})");
    EXPECT_EQ(withNull.ctcAppliedTerms, std::nullopt);
    const auto missingId = decodingError([] {
        ASRResult::fromJSON(R"({"text":"a","confidence":1,"duration":1,"processingTime":1,)"
                            R"("tokenTimings":[{"token":"a","startTime":0,"endTime":1,"confidence":1}]})");
    });
    EXPECT_EQ(missingId.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missingId.key(), "tokenId");
    EXPECT_EQ(missingId.description(), "The data couldn\u2019t be read because it is missing.");
}

TEST(TokenTiming, KeyedFormNeedsEveryKey) {
    const TokenTiming timing{"\u00e9t\u00e9", -3, 1.25, 1.5, 0.5f};
    EXPECT_EQ(timing.toJSON(), R"({"token":"été","tokenId":-3,"startTime":1.25,"endTime":1.5,"confidence":0.5})");
    EXPECT_EQ(TokenTiming::fromJSON(timing.toJSON()), timing);
    EXPECT_EQ(decodingError([] { TokenTiming::fromJSON(R"({"token":"a","tokenId":1,"startTime":0,"endTime":1})"); }).key(), "confidence");
    EXPECT_EQ(decodingError([] { TokenTiming::fromJSON(R"({"token":"a","tokenId":1.5,"startTime":0,"endTime":1,"confidence":1})"); }).kind(),
              DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodingError([] { TokenTiming::fromJSON(R"({"token":"a","tokenId":4294967296,"startTime":0,"endTime":1,"confidence":1})"); }).kind(),
              DecodingError::Kind::typeMismatch);
}

TEST(ASRPerformanceMetrics, SummaryText) {
    EXPECT_EQ(sampleMetrics(std::nullopt).summary(),
              "Performance Metrics:\n"
              "- Preprocessor: 0.123s\n"
              "- Encoder: 1.500s\n"
              "- Decoder: 0.250s\n"
              "- Total: 2.000s\n"
              "- RTFx: 41.7x real-time\n"
              "- Peak Memory: 512.0 MB\n"
              "- GPU Utilization: N/A");
    const std::string withGpu = sampleMetrics(12.34f).summary();
    EXPECT_EQ(withGpu.substr(withGpu.rfind('\n') + 1), "- GPU Utilization: 12.3%");
}

TEST(ASRPerformanceMetrics, KeyedForm) {
    const auto metrics = sampleMetrics(std::nullopt);
    EXPECT_EQ(metrics.toJSON(),
              R"({"preprocessorTime":0.1234,"encoderTime":1.5,"decoderTime":0.25,"totalProcessingTime":2.0,"rtfx":41.7,"peakMemoryMB":512.0})");
    EXPECT_EQ(ASRPerformanceMetrics::fromJSON(metrics.toJSON()), metrics);
    EXPECT_EQ(ASRPerformanceMetrics::fromJSON(sampleMetrics(7.5f).toJSON()).gpuUtilization, 7.5f);
    const auto noRtfx = decodingError([] {
        ASRPerformanceMetrics::fromJSON(R"({"preprocessorTime":0,"encoderTime":0,"decoderTime":0,"totalProcessingTime":0,"peakMemoryMB":0})");
    });
    EXPECT_EQ(noRtfx.key(), "rtfx");
    EXPECT_EQ(noRtfx.kind(), DecodingError::Kind::keyNotFound);
}
