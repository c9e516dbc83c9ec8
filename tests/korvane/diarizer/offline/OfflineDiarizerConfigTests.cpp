#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "support/ThrownError.h"

using korvane::OfflineDiarizationError;
using Config = korvane::OfflineDiarizerConfig;
using Kind = OfflineDiarizationError::Kind;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The error validate() throws for the configuration, or nothing when it passes.
std::optional<OfflineDiarizationError> validationError(const Config& config) {
    try {
        config.validate();
    } catch (const OfflineDiarizationError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

TEST(OfflineDiarizerConfig, DefaultsAreTheCommunityPresetsAndPass) {
    const Config config = Config::defaultConfig();
    EXPECT_EQ(config, Config(Config::Segmentation::community(), Config::Embedding::community(), Config::Clustering::community(),
                             Config::VBx::community(), Config::PostProcessing::community(), Config::Export::none()));
    EXPECT_EQ(config.segmentation.windowDurationSeconds, 10.0);
    EXPECT_EQ(config.segmentation.sampleRate, 16000);
    EXPECT_EQ(config.segmentation.stepRatio, 0.2);
    EXPECT_EQ(config.segmentation.speechOnsetThreshold, 0.5f);
    EXPECT_EQ(config.segmentation.speechOffsetThreshold, 0.5f);
    EXPECT_EQ(config.embedding.batchSize, 32);
    EXPECT_TRUE(config.embedding.excludeOverlap);
    EXPECT_EQ(config.embedding.minSegmentDurationSeconds, 1.0);
    EXPECT_EQ(config.embedding.skipStrategy.kind(), Config::EmbeddingSkipStrategy::Kind::none);
    EXPECT_EQ(config.clustering.threshold, 0.6);
    EXPECT_EQ(config.clustering.warmStartFa, 0.07);
    EXPECT_EQ(config.clustering.warmStartFb, 0.8);
    EXPECT_FALSE(config.clustering.minSpeakers || config.clustering.maxSpeakers || config.clustering.numSpeakers);
    EXPECT_EQ(config.vbx.maxIterations, 20);
    EXPECT_EQ(config.vbx.convergenceTolerance, 0.0001);
    EXPECT_EQ(config.postProcessing.minGapDurationSeconds, 0.1);
    EXPECT_TRUE(config.postProcessing.exclusiveSegments);
    EXPECT_FALSE(config.export_.embeddingsPath);
    EXPECT_EQ(validationError(config), std::nullopt);
    EXPECT_EQ(config.samplesPerWindow(), 160000);
    EXPECT_EQ(config.samplesPerStep(), 32000);
}

TEST(OfflineDiarizerConfig, FlatFormReachesEverySectionField) {
    const auto skip = Config::EmbeddingSkipStrategy::maskSimilarity(0.9f);
    Config config(Config::FlatParameters{.clusteringThreshold = 0.7,
                                         .Fa = 0.1,
                                         .Fb = 0.9,
                                         .windowDuration = 5,
                                         .sampleRate = 8000,
                                         .segmentationStepRatio = 0.5,
                                         .embeddingBatchSize = 8,
                                         .embeddingExcludeOverlap = false,
                                         .embeddingSkipStrategy = skip,
                                         .minSegmentDuration = 2,
                                         .minGapDuration = 0.3,
                                         .exclusiveSegments = false,
                                         .speechOnsetThreshold = 0.6f,
                                         .speechOffsetThreshold = 0.4f,
                                         .segmentationMinDurationOn = 0.25,
                                         .segmentationMinDurationOff = 0.75,
                                         .maxVBxIterations = 5,
                                         .convergenceTolerance = 0.01,
                                         .embeddingExportPath = "/tmp/e.json"});
    const Config expected(Config::Segmentation{5, 8000, 0.25, 0.75, 0.5, 0.6f, 0.4f}, Config::Embedding{8, false, 2, skip},
                          Config::Clustering{0.7, 0.1, 0.9}, Config::VBx{5, 0.01}, Config::PostProcessing{0.3, false},
                          Config::Export{"/tmp/e.json"});
    EXPECT_EQ(config, expected);
    EXPECT_EQ(config.embeddingSkipStrategy().threshold(), 0.9f);

    // Each flat property reads and writes its one field.
    Config edited;
    edited.setClusteringThreshold(config.clusteringThreshold());
    edited.setFa(config.Fa());
    edited.setFb(config.Fb());
    edited.setWindowDuration(config.windowDuration());
    edited.setSampleRate(config.sampleRate());
    edited.setSegmentationStepRatio(config.segmentationStepRatio());
    edited.setSegmentationMinDurationOn(config.segmentationMinDurationOn());
    edited.setSegmentationMinDurationOff(config.segmentationMinDurationOff());
    edited.setSpeechOnsetThreshold(config.speechOnsetThreshold());
    edited.setSpeechOffsetThreshold(config.speechOffsetThreshold());
    edited.setEmbeddingBatchSize(config.embeddingBatchSize());
    edited.setEmbeddingExcludeOverlap(config.embeddingExcludeOverlap());
    edited.setEmbeddingSkipStrategy(config.embeddingSkipStrategy());
    edited.setMinSegmentDuration(config.minSegmentDuration());
    edited.setMaxVBxIterations(config.maxVBxIterations());
    edited.setConvergenceTolerance(config.convergenceTolerance());
    edited.setMinGapDuration(config.minGapDuration());
    edited.setExclusiveSegments(config.exclusiveSegments());
    edited.setEmbeddingExportPath(config.embeddingExportPath());
    EXPECT_EQ(edited, expected);
}

TEST(OfflineDiarizerConfig, ValidationRulesWithTheirMessagesAndBoundaries) {
    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        std::optional<Kind> kind;  // nothing: passes
        const char* message = "";
    };
    const std::string onsetRange = "speechOnsetThreshold must be within [0, 1], got ";
    const std::string offsetRange = "speechOffsetThreshold must be within [0, speechOnsetThreshold], got ";
    const Case cases[] = {
        {"threshold sqrt(2)", [](Config& c) { c.clustering.threshold = 1.4142135623730951; }, {}},
        {"threshold above sqrt(2)", [](Config& c) { c.clustering.threshold = 1.4142135623730954; }, Kind::invalidConfiguration,
         "clustering.threshold must be within (0, sqrt(2)], got 1.4142135623730954"},
        {"threshold 0", [](Config& c) { c.clustering.threshold = 0; }, Kind::invalidConfiguration,
         "clustering.threshold must be within (0, sqrt(2)], got 0.0"},
        {"threshold NaN", [](Config& c) { c.clustering.threshold = notANumber; }, Kind::invalidConfiguration,
         "clustering.threshold must be within (0, sqrt(2)], got nan"},
        {"Fa 0", [](Config& c) { c.clustering.warmStartFa = 0; }, Kind::invalidConfiguration,
         "clustering warm-start Fa/Fb must be positive (Fa=0.0, Fb=0.8)"},
        {"Fb NaN", [](Config& c) { c.clustering.warmStartFb = notANumber; }, Kind::invalidConfiguration,
         "clustering warm-start Fa/Fb must be positive (Fa=0.07, Fb=nan)"},
        {"window 0", [](Config& c) { c.segmentation.windowDurationSeconds = 0; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds must be positive, got 0.0"},
        {"window NaN", [](Config& c) { c.segmentation.windowDurationSeconds = notANumber; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds must be positive, got nan"},
        {"window infinite", [](Config& c) { c.segmentation.windowDurationSeconds = inf; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate must be a finite 64-bit sample count, got inf"},
        {"window too long for 64 bits", [](Config& c) { c.segmentation.windowDurationSeconds = 1e15; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate must be a finite 64-bit sample count, got 1000000000000000.0"},
        {"window rules before the sample rate",
         [](Config& c) { c.segmentation.windowDurationSeconds = inf, c.segmentation.sampleRate = 0; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate must be a finite 64-bit sample count, got inf"},
        {"sample rate 0", [](Config& c) { c.segmentation.sampleRate = 0; }, Kind::invalidConfiguration, "sampleRate must be positive"},
        {"sample rate negative", [](Config& c) { c.segmentation.sampleRate = -16000; }, Kind::invalidConfiguration,
         "sampleRate must be positive"},
        // A finite window of any length once sized the window buffers and model inputs.
        {"window at the limit", [](Config& c) { c.segmentation.windowDurationSeconds = 65.536; }, {}},
        {"window past the limit", [](Config& c) { c.segmentation.windowDurationSeconds = 66; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate is 1056000 samples, above the limit of 1048576"},
        {"rate past the limit", [](Config& c) { c.segmentation.sampleRate = 1 << 30; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate is 10737418240 samples, above the limit of 1048576"},
        {"window under one sample", [](Config& c) { c.segmentation.windowDurationSeconds = 1e-5; }, Kind::invalidConfiguration,
         "segmentation.windowDurationSeconds * sampleRate is 0 samples; a window needs at least 1, got 1e-05 s at 16000 Hz"},
        {"window of one sample", [](Config& c) { c.segmentation.windowDurationSeconds = 1e-4; }, {}},
        {"step ratio 1", [](Config& c) { c.segmentation.stepRatio = 1; }, {}},
        {"step ratio 0", [](Config& c) { c.segmentation.stepRatio = 0; }, Kind::invalidConfiguration,
         "segmentation.stepRatio must be within (0, 1], got 0.0"},
        {"step ratio above 1", [](Config& c) { c.segmentation.stepRatio = 1.5; }, Kind::invalidConfiguration,
         "segmentation.stepRatio must be within (0, 1], got 1.5"},
        {"batch size 1", [](Config& c) { c.embedding.batchSize = 1; }, {}},
        {"batch size 0", [](Config& c) { c.embedding.batchSize = 0; }, Kind::invalidBatchSize, "embeddingBatchSize must be > 0"},
        {"batch size 33", [](Config& c) { c.embedding.batchSize = 33; }, Kind::invalidBatchSize,
         "embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
        {"iterations 0", [](Config& c) { c.vbx.maxIterations = 0; }, Kind::invalidConfiguration, "maxVBxIterations must be > 0, got 0"},
        {"tolerance 0", [](Config& c) { c.vbx.convergenceTolerance = 0; }, Kind::invalidConfiguration,
         "convergenceTolerance must be positive"},
        {"min segment negative", [](Config& c) { c.embedding.minSegmentDurationSeconds = -0.5; }, Kind::invalidConfiguration,
         "embedding.minSegmentDuration must be >= 0"},
        {"min gap NaN", [](Config& c) { c.postProcessing.minGapDurationSeconds = notANumber; }, Kind::invalidConfiguration,
         "minGapDuration must be >= 0"},
        {"min duration on negative", [](Config& c) { c.segmentation.minDurationOn = -1; }, Kind::invalidConfiguration,
         "segmentation.minDurationOn must be >= 0"},
        {"min duration off negative", [](Config& c) { c.segmentation.minDurationOff = -1; }, Kind::invalidConfiguration,
         "segmentation.minDurationOff must be >= 0"},
        {"zero durations", [](Config& c) { c.embedding.minSegmentDurationSeconds = c.postProcessing.minGapDurationSeconds = 0; }, {}},
        {"onset above 1 before the offset",
         [](Config& c) { c.segmentation.speechOnsetThreshold = 1.5f, c.segmentation.speechOffsetThreshold = 2; },
         Kind::invalidConfiguration, "speechOnsetThreshold must be within [0, 1], got 1.5"},
        {"offset equal to onset", [](Config& c) { c.segmentation.speechOnsetThreshold = c.segmentation.speechOffsetThreshold = 0.3f; }, {}},
        {"offset above onset", [](Config& c) { c.segmentation.speechOffsetThreshold = 0.6f; }, Kind::invalidConfiguration,
         "speechOffsetThreshold must be within [0, speechOnsetThreshold], got 0.6"},
        {"offset negative", [](Config& c) { c.segmentation.speechOffsetThreshold = -0.1f; }, Kind::invalidConfiguration,
         "speechOffsetThreshold must be within [0, speechOnsetThreshold], got -0.1"},
        {"threshold before batch size", [](Config& c) { c.clustering.threshold = 2, c.embedding.batchSize = 33; },
         Kind::invalidConfiguration, "clustering.threshold must be within (0, sqrt(2)], got 2.0"},
        {"batch size before tolerance", [](Config& c) { c.embedding.batchSize = 0, c.vbx.convergenceTolerance = -1; },
         Kind::invalidBatchSize, "embeddingBatchSize must be > 0"},
        {"speaker counts, skip threshold and path unchecked",
         [](Config& c) {
             c.clustering.numSpeakers = -3, c.clustering.minSpeakers = 9, c.clustering.maxSpeakers = 1;
             c.embedding.skipStrategy = Config::EmbeddingSkipStrategy::maskSimilarity(-7), c.export_.embeddingsPath = "";
         },
         {}},
    };
    for (const Case& c : cases) {
        Config config;
        c.change(config);
        const auto error = validationError(config);
        if (!c.kind) {
            EXPECT_EQ(error, std::nullopt) << c.name << ": " << error->description();
            continue;
        }
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), *c.kind) << c.name;
        EXPECT_EQ(error->message(), c.message) << c.name;
    }
}

TEST(OfflineDiarizerConfig, SampleCountsTruncateInOrderAndNeverConvertNonFiniteValues) {
    Config config;
    config.segmentation.windowDurationSeconds = 1.25;
    config.segmentation.sampleRate = 10;
    config.segmentation.stepRatio = 0.9;
    // 12.5 samples give 12; the step comes from the truncated 12 (10.8), not from 12.5 (11.25).
    EXPECT_EQ(config.samplesPerWindow(), 12);
    EXPECT_EQ(config.samplesPerStep(), 10);

    config = Config();
    config.segmentation.stepRatio = 1e-9;
    EXPECT_EQ(config.samplesPerStep(), 1);

    config.segmentation.windowDurationSeconds = inf;
    EXPECT_EQ(config.samplesPerWindow(), std::numeric_limits<std::int64_t>::max());
    config.segmentation.stepRatio = notANumber;
    EXPECT_EQ(config.samplesPerStep(), 1);
    config.segmentation.windowDurationSeconds = notANumber;
    EXPECT_EQ(config.samplesPerWindow(), 0);
    config.segmentation.windowDurationSeconds = -inf;
    EXPECT_EQ(config.samplesPerWindow(), std::numeric_limits<std::int64_t>::min());
}

TEST(OfflineDiarizerConfig, WithSpeakersSetsBoundsOrAnExactCount) {
    const Config bounded = Config().withSpeakers(2, 5);
    const Config exact = bounded.withSpeakers(3);
    EXPECT_EQ(exact.clustering.numSpeakers, 3);
    EXPECT_EQ(exact.clustering.minSpeakers, std::nullopt);
    EXPECT_EQ(exact.clustering.maxSpeakers, std::nullopt);
    EXPECT_EQ(bounded.clustering.minSpeakers, 2) << "the original is a separate copy";

    Config changed = exact;
    changed.clustering.threshold = 0.3;
    const Config rebounded = changed.withSpeakers(2, std::nullopt);
    EXPECT_EQ(rebounded.clustering.minSpeakers, 2);
    EXPECT_EQ(rebounded.clustering.maxSpeakers, std::nullopt);
    EXPECT_EQ(rebounded.clustering.numSpeakers, std::nullopt);
    Config expected = changed;
    expected.clustering.minSpeakers = 2;
    expected.clustering.numSpeakers = std::nullopt;
    EXPECT_EQ(rebounded, expected) << "nothing else changes";
    EXPECT_EQ(Config().withSpeakers(-1, -2).clustering.maxSpeakers, -2) << "nothing is checked";
}

TEST(OfflineDiarizationError, Descriptions) {
    const struct {
        OfflineDiarizationError error;
        Kind kind;
        const char* description;
    } cases[] = {
        {OfflineDiarizationError::modelNotLoaded("FBank"), Kind::modelNotLoaded, "Model not loaded: FBank"},
        {OfflineDiarizationError::invalidConfiguration("x"), Kind::invalidConfiguration, "Invalid configuration: x"},
        {OfflineDiarizationError::invalidBatchSize("x"), Kind::invalidBatchSize, "Invalid batch size: x"},
        {OfflineDiarizationError::processingFailed("x"), Kind::processingFailed, "Processing failed: x"},
        {OfflineDiarizationError::exportFailed("x"), Kind::exportFailed, "Failed to export data: x"},
        {OfflineDiarizationError::noSpeechDetected(), Kind::noSpeechDetected, "No speech detected in audio"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
    }
}
