#include <gtest/gtest.h>

#include <limits>

#include "korvane/ModelNames.h"
#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/diarizer/sortformer/SortformerStreamingState.h"
#include "korvane/diarizer/sortformer/StreamingUpdateResult.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "support/ThrownError.h"

using namespace korvane;
using Variant = ModelNames::Sortformer::Variant;
using testsupport::thrownError;

TEST(SortformerConfig, PresetsMatchTheirBundles) {
    struct Row {
        SortformerConfig preset;
        Variant variant;
        const char* bundle;
        int chunkLen, rightContext, fifoLen, updatePeriod;
        std::int64_t chunkMelFrames, coreFrames;
    };
    const Row rows[] = {
        {SortformerConfig::fastV2(), Variant::fastV2, "Sortformer_v2.mlmodelc", 6, 7, 40, 31, 112, 48},
        {SortformerConfig::fastV2_1(), Variant::fastV2_1, "Sortformer_v2.1.mlmodelc", 6, 7, 40, 31, 112, 48},
        {SortformerConfig::balancedV2(), Variant::balancedV2, "SortformerNvidiaLow_v2.mlmodelc", 6, 7, 188, 144, 112, 48},
        {SortformerConfig::balancedV2_1(), Variant::balancedV2_1, "SortformerNvidiaLow_v2.1.mlmodelc", 6, 7, 188, 144, 112, 48},
        {SortformerConfig::highContextV2(), Variant::highContextV2, "SortformerNvidiaHigh_v2.mlmodelc", 340, 40, 40, 340, 3048, 2720},
        {SortformerConfig::highContextV2_1(), Variant::highContextV2_1, "SortformerNvidiaHigh_v2.1.mlmodelc", 340, 40, 40, 340, 3048, 2720},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bundle);
        const auto& c = row.preset;
        EXPECT_EQ(c.modelVariant, row.variant);
        EXPECT_EQ(ModelNames::Sortformer::defaultConfiguration(row.variant), c);
        EXPECT_EQ(ModelNames::Sortformer::fileName(row.variant), row.bundle);
        EXPECT_EQ(std::tie(c.chunkLen, c.chunkLeftContext, c.chunkRightContext, c.fifoLen, c.spkcacheLen, c.spkcacheUpdatePeriod,
                           c.spkcacheSilFramesPerSpk),
                  std::make_tuple(row.chunkLen, 1, row.rightContext, row.fifoLen, 188, row.updatePeriod, 3));
        EXPECT_EQ(std::tie(c.numSpeakers, c.preEncoderDims, c.subsamplingFactor, c.sampleRate, c.melWindow, c.melStride, c.melFeatures,
                           c.maxIndex),
                  std::make_tuple(4, 512, 8, 16000, 400, 160, 128, 99999));
        EXPECT_EQ(
            std::tie(c.silenceThreshold, c.predScoreThreshold, c.scoresBoostLatest, c.strongBoostRate, c.weakBoostRate, c.minPosScoresRate),
            std::make_tuple(0.2f, 0.25f, 0.05f, 0.75f, 1.5f, 0.5f));
        EXPECT_FALSE(c.debugMode);
        EXPECT_EQ(c.frameDurationSeconds(), 0.08f);
        EXPECT_EQ(c.chunkMelFrames(), row.chunkMelFrames);
        EXPECT_EQ(c.coreFrames(), row.coreFrames);
        EXPECT_TRUE(ModelNames::Sortformer::isCompatible(row.variant, c));
        EXPECT_NO_THROW(c.validate());
    }
    EXPECT_EQ(SortformerConfig::defaultConfig(), SortformerConfig::fastV2_1());
    auto renamed = SortformerConfig::fastV2();
    renamed.modelVariant = Variant::fastV2_1;
    EXPECT_EQ(renamed, SortformerConfig::fastV2_1());
    EXPECT_EQ(SortformerConfig().modelVariant, std::nullopt);

    EXPECT_TRUE(SortformerConfig::fastV2().isCompatible(SortformerConfig::fastV2_1()));
    EXPECT_FALSE(SortformerConfig::fastV2().isCompatible(SortformerConfig::balancedV2()));     // FIFO
    EXPECT_FALSE(SortformerConfig::fastV2().isCompatible(SortformerConfig::highContextV2()));  // input window
}

TEST(SortformerConfig, InitializerNormalisesChunkCacheAndPeriod) {
    struct Case {
        int chunkLen, fifoLen, spkcacheLen, period, silenceFrames;
        int storedChunk, storedCache, storedPeriod;
    };
    const Case cases[] = {
        {0, 40, 188, 31, 3, 1, 188, 31},   // chunk at least 1
        {-5, 40, 188, 31, 3, 1, 188, 31},  //
        {6, 40, 10, 31, 3, 6, 16, 31},     // cache holds the silence slots of 4 speakers
        {6, 40, 10, 31, 0, 6, 10, 31},     //
        {6, 40, 188, 500, 3, 6, 188, 46},  // period at most FIFO + chunk
        {6, 40, 188, 2, 3, 6, 188, 6},     // period at least the chunk
        {0, 40, 188, 0, 3, 1, 188, 1},     // the normalised chunk bounds the period
        {6, std::numeric_limits<int>::max(), 188, 500, 3, 6, 188, 500},
        {6, 40, 188, 31, std::numeric_limits<int>::max(), 6, std::numeric_limits<int>::max(), 31},
    };
    for (const auto& c : cases) {
        const SortformerConfig config({.chunkLen = c.chunkLen,
                                       .fifoLen = c.fifoLen,
                                       .spkcacheLen = c.spkcacheLen,
                                       .spkcacheUpdatePeriod = c.period,
                                       .spkcacheSilFramesPerSpk = c.silenceFrames});
        EXPECT_EQ(config.chunkLen, c.storedChunk) << c.chunkLen;
        EXPECT_EQ(config.spkcacheLen, c.storedCache) << c.spkcacheLen;
        EXPECT_EQ(config.spkcacheUpdatePeriod, c.storedPeriod) << c.period;
    }
    const SortformerConfig custom({.modelVariant = Variant::balancedV2,
                                   .chunkLen = 6,
                                   .chunkLeftContext = 2,
                                   .chunkRightContext = 3,
                                   .fifoLen = 50,
                                   .spkcacheLen = 200,
                                   .spkcacheUpdatePeriod = 40,
                                   .silenceThreshold = 0.3f,
                                   .spkcacheSilFramesPerSpk = 2,
                                   .predScoreThreshold = 0.4f,
                                   .scoresBoostLatest = 0.1f,
                                   .strongBoostRate = 0.5f,
                                   .weakBoostRate = 1.0f,
                                   .minPosScoresRate = 0.25f,
                                   .debugMode = true});
    EXPECT_EQ(std::tie(custom.chunkLeftContext, custom.chunkRightContext, custom.fifoLen, custom.spkcacheSilFramesPerSpk),
              std::make_tuple(2, 3, 50, 2));
    EXPECT_EQ(std::tie(custom.silenceThreshold, custom.predScoreThreshold, custom.scoresBoostLatest, custom.strongBoostRate,
                       custom.weakBoostRate, custom.minPosScoresRate, custom.debugMode),
              std::make_tuple(0.3f, 0.4f, 0.1f, 0.5f, 1.0f, 0.25f, true));
    EXPECT_EQ(custom.chunkMelFrames(), 88);
}

TEST(SortformerConfig, ValidationRefusesWhatNoModelCanRun) {
    const auto problem = [](auto change) {
        auto config = SortformerConfig::defaultConfig();
        change(config);
        return thrownError<SortformerError>([&] { config.validate(); });
    };
    EXPECT_EQ(problem([](auto& c) { c.chunkLeftContext = -1; }).description(), "Configuration error: chunk contexts must not be negative");
    EXPECT_EQ(problem([](auto& c) { c.fifoLen = -1; }).kind(), SortformerError::Kind::configurationError);
    // Set after construction, past the initializer's normalisation: compression would keep a
    // negative number of frames per speaker.
    EXPECT_EQ(problem([](auto& c) { c.spkcacheSilFramesPerSpk = 47; }).description(),
              "Configuration error: spkcacheLen 188 leaves no frame per speaker besides 47 silence frames for each of 4 speakers; it "
              "must be at least 192");
    EXPECT_EQ(problem([](auto& c) { c.melFeatures = 80; }).kind(), SortformerError::Kind::configurationError);
    EXPECT_EQ(problem([](auto& c) { c.predScoreThreshold = 1.5f; }).kind(), SortformerError::Kind::configurationError);
    EXPECT_EQ(problem([](auto& c) { c.spkcacheLen = std::numeric_limits<int>::max(); }).description(),
              "Configuration error: the speaker cache, FIFO and chunk (2147483732 frames of 512 preEncoderDims) hold 1099511670784 "
              "values, above the limit of 16777216");
    EXPECT_EQ(problem([](auto& c) { c.preEncoderDims = 1 << 16; }).description(),
              "Configuration error: the speaker cache, FIFO and chunk (273 frames of 65536 preEncoderDims) hold 17891328 values, above "
              "the limit of 16777216");
    EXPECT_EQ(problem([](auto& c) { c.subsamplingFactor = 1 << 14; }).description(),
              "Configuration error: a chunk's 229376 mel frames hold 29360128 values, above the limit of 16777216");
    for (auto variant : {SortformerConfig::Variant::highContextV2_1, SortformerConfig::Variant::balancedV2_1})
        EXPECT_NO_THROW(SortformerConfig::preset(variant).validate());
    EXPECT_EQ(problem([](auto& c) { c.subsamplingFactor = std::numeric_limits<int>::max(); }).kind(),
              SortformerError::Kind::configurationError);
}

TEST(SortformerError, Descriptions) {
    const std::pair<SortformerError, const char*> cases[] = {
        {SortformerError::modelLoadFailed("x"), "Failed to load Sortformer model: x"},
        {SortformerError::preprocessorFailed("x"), "Preprocessor failed: x"},
        {SortformerError::inferenceFailed("x"), "Inference failed: x"},
        {SortformerError::invalidState("x"), "Invalid state: x"},
        {SortformerError::configurationError("x"), "Configuration error: x"},
        {SortformerError::insufficientChunkLength("x"), "Insufficient chunk length: x"},
        {SortformerError::insufficientPredsLength("x"), "Insufficient preds length: x"},
        {SortformerError::notInitialized(), "Sortformer diarizer not initialized. Call initialize() first."},
        {SortformerError::invalidAudioData(), "Invalid audio data provided."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
    EXPECT_EQ(SortformerError::modelLoadFailed("x").message(), "x");
    EXPECT_EQ(SortformerError::notInitialized().message(), "");
}

TEST(SortformerStreamingState, FreshAndCleanedUp) {
    SortformerStreamingState state(SortformerConfig::defaultConfig());
    EXPECT_TRUE(state.spkcache.empty() && state.fifo.empty());
    EXPECT_EQ(state.spkcacheLength + state.fifoLength + state.silenceFrameCount, 0);
    EXPECT_FALSE(state.spkcachePreds || state.fifoPreds);
    EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(512, 0.0f));
    state.fifo = {1, 2};
    state.fifoLength = 1;
    state.fifoPreds = std::vector<float>{0.5f};
    state.cleanup();
    EXPECT_TRUE(state.fifo.empty() && state.meanSilenceEmbedding.empty());
    EXPECT_EQ(state.fifoLength, 0);
    EXPECT_FALSE(state.fifoPreds);

    const StreamingUpdateResult result{std::vector<float>(24, 0.5f), std::vector<float>(28, 0.5f), 4};
    EXPECT_EQ(result.confirmedFrameCount(), 6);
    EXPECT_EQ(result.tentativeFrameCount(), 7);
}

TEST(SortformerFeatureLoader, ChunksOfTenSeconds) {
    std::vector<float> audio(160000);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>((i * 7919) % 2001) / 2000.0f - 0.5f;
    const auto features = SortformerFeatureLoader::makeMelSpectrogram()->computeFlatTransposed(audio);
    ASSERT_EQ(features.melLength, 1001);

    SortformerFeatureLoader loader(SortformerConfig::defaultConfig(), audio);
    EXPECT_EQ(loader.numChunks(), 19);
    std::int64_t start = 0, chunks = 0;
    while (auto chunk = loader.next()) {
        SCOPED_TRACE(chunks);
        const std::int64_t left = chunks == 0 ? 0 : 8;
        EXPECT_EQ(chunk->leftOffset, left);
        EXPECT_EQ(chunk->rightOffset, 56);
        EXPECT_EQ(chunk->chunkLength, left + 48 + 56);
        ASSERT_EQ(chunk->chunkFeatures.size(), static_cast<std::size_t>(chunk->chunkLength * 128));
        // The window is the recording's own frames, from the left context on.
        const auto first = features.mel.begin() + (start - left) * 128;
        EXPECT_TRUE(std::equal(chunk->chunkFeatures.begin(), chunk->chunkFeatures.end(), first));
        start += 48;
        ++chunks;
    }
    EXPECT_EQ(chunks, 19);
    // The last 89 frames never lie in a core; the first 56 of them were the last right context.
    EXPECT_EQ(1001 - start, 89);
    EXPECT_FALSE(loader.next());
}

TEST(SortformerFeatureLoader, TooLittleAudioGivesNoChunk) {
    // (N + 112) / 160 + 1 mel frames: 103 for N = 16367, 104 (one chunk) for 16368.
    for (std::size_t samples : {std::size_t{0}, std::size_t{400}, std::size_t{16367}}) {
        SortformerFeatureLoader loader(SortformerConfig::defaultConfig(), std::vector<float>(samples, 0.25f));
        EXPECT_EQ(loader.numChunks(), 0) << samples;
        EXPECT_FALSE(loader.next()) << samples;
    }
    SortformerFeatureLoader loader(SortformerConfig::defaultConfig(), std::vector<float>(16368, 0.25f));
    EXPECT_EQ(loader.numChunks(), 1);
    EXPECT_TRUE(loader.next());
    EXPECT_FALSE(loader.next());
}
