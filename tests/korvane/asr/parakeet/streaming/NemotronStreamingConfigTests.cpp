#include <gtest/gtest.h>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "korvane/shared/DecodingError.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::NemotronChunkSize;
using korvane::NemotronStreamingConfig;

namespace {

NemotronStreamingConfig read(const std::string& json) {
    testsupport::TemporaryDirectory folder;
    return NemotronStreamingConfig(folder.write("metadata.json", json));
}

korvane::ASRError failure(const std::string& json) {
    return testsupport::thrownError<korvane::ASRError>([&] { read(json); });
}

}  // namespace

TEST(NemotronChunkSize, Table) {
    struct Row {
        NemotronChunkSize size;
        int ms;
        korvane::Repo repo;
        const char* subdirectory;
        const char* folder;
    };
    const Row rows[] = {
        {NemotronChunkSize::ms1120, 1120, korvane::Repo::nemotronStreaming1120, "nemotron_coreml_1120ms", "nemotron-streaming/1120ms"},
        {NemotronChunkSize::ms560, 560, korvane::Repo::nemotronStreaming560, "nemotron_coreml_560ms", "nemotron-streaming/560ms"},
        {NemotronChunkSize::ms160, 160, korvane::Repo::nemotronStreaming160, "nemotron_coreml_160ms", "nemotron-streaming/160ms"},
        {NemotronChunkSize::ms80, 80, korvane::Repo::nemotronStreaming80, "nemotron_coreml_80ms", "nemotron-streaming/80ms"},
    };
    ASSERT_EQ(korvane::allNemotronChunkSizes().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(korvane::allNemotronChunkSizes()[i], row.size);
        EXPECT_EQ(korvane::rawValue(row.size), row.ms);
        EXPECT_EQ(korvane::nemotronChunkSizeFromRawValue(row.ms), row.size);
        EXPECT_EQ(korvane::repo(row.size), row.repo);
        EXPECT_EQ(korvane::subdirectory(row.size), row.subdirectory);
        EXPECT_EQ(korvane::subPath(row.repo), row.subdirectory);
        EXPECT_EQ(korvane::folderName(row.repo), row.folder);
        EXPECT_EQ(korvane::remotePath(row.repo), "Tessaly/nemotron-speech-streaming-en-0.6b-coreml");
    }
    EXPECT_EQ(korvane::nemotronChunkSizeFromRawValue(320), std::nullopt);
}

TEST(NemotronStreamingConfig, DefaultsDescribeThe1120msModel) {
    const NemotronStreamingConfig config;
    EXPECT_EQ(config.chunkSamples(), 17920);
    EXPECT_EQ(config.preEncodeCache + config.chunkMelFrames, config.totalMelFrames);
    EXPECT_EQ(config.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
    EXPECT_EQ(config.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
    EXPECT_EQ(read("{}"), config);
}

TEST(NemotronStreamingConfig, ReadsEveryKey) {
    const NemotronStreamingConfig config = read(R"({"sample_rate": 8000, "mel_features": 80, "chunk_mel_frames": 56, "chunk_ms": 560,
        "pre_encode_cache": 16, "total_mel_frames": 72, "vocab_size": 512, "blank_idx": 512, "encoder_dim": 256,
        "decoder_hidden": 320, "decoder_layers": 1, "cache_channel_shape": [1, 2, 3, 4], "cache_time_shape": [5, 6.0],
        "unknown": true})");
    NemotronStreamingConfig expected;
    expected.sampleRate = 8000;
    expected.melFeatures = 80;
    expected.chunkMelFrames = 56;
    expected.chunkMs = 560;
    expected.preEncodeCache = 16;
    expected.totalMelFrames = 72;
    expected.vocabSize = 512;
    expected.blankIdx = 512;
    expected.encoderDim = 256;
    expected.decoderHidden = 320;
    expected.decoderLayers = 1;
    expected.cacheChannelShape = {1, 2, 3, 4};
    expected.cacheTimeShape = {5, 6};
    EXPECT_EQ(config, expected);
    EXPECT_EQ(config.chunkSamples(), 8960);
}

TEST(NemotronStreamingConfig, MembersOfAnotherTypeKeepTheirDefaults) {
    NemotronStreamingConfig partial;
    partial.chunkMelFrames = 56;
    partial.chunkMs = 560;
    EXPECT_EQ(read(R"({"chunk_mel_frames": 56, "chunk_ms": 560})"), partial);

    const NemotronStreamingConfig defaults;
    for (const char* json :
         {R"({"blank_idx": "1000"})", R"({"blank_idx": 10.5})", R"({"blank_idx": null})", R"({"blank_idx": true})", R"({"blank_idx": [5]})",
          R"({"blank_idx": 1e30})", R"({"blank_idx": 18446744073709551615})", R"({"cache_time_shape": [1, 24, 1024.5, 8]})",
          R"({"cache_time_shape": [1, "24"]})", R"({"cache_time_shape": 4})", R"({"cache_channel_shape": {"0": 1}})"}) {
        EXPECT_EQ(read(json), defaults) << json;
    }
    EXPECT_EQ(read(R"({"blank_idx": 1000.0})").blankIdx, 1000);
}

TEST(NemotronStreamingConfig, DocumentsThatAreNotAnObjectFail) {
    for (const char* json : {"[1]", "3", "\"metadata\"", "null"}) {
        const auto error = failure(json);
        EXPECT_EQ(error.kind(), korvane::ASRError::Kind::processingFailed) << json;
        EXPECT_EQ(error.message(), "Invalid metadata.json format") << json;
    }
    testsupport::thrownError<korvane::DecodingError>([] { read("{\"chunk_ms\": "); });
    testsupport::TemporaryDirectory folder;
    testsupport::thrownError<platform::SystemError>([&] { NemotronStreamingConfig(folder / "metadata.json"); });
}

// Sizes the pipeline allocates or loops by are refused instead of taken.
TEST(NemotronStreamingConfig, UnusableSizesFail) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"chunk_mel_frames": 0})", R"(Invalid metadata.json value for "chunk_mel_frames": 0 (allowed: 1 to 419430))"},
        {R"({"chunk_mel_frames": 57646075230342349})",
         R"(Invalid metadata.json value for "chunk_mel_frames": 57646075230342349 (allowed: 1 to 419430))"},
        {R"({"mel_features": -128})", R"(Invalid metadata.json value for "mel_features": -128 (allowed: 1 to 67108864))"},
        {R"({"total_mel_frames": 0})", R"(Invalid metadata.json value for "total_mel_frames": 0 (allowed: 1 to 524288))"},
        {R"({"mel_features": 65536, "total_mel_frames": 65536})",
         R"(Invalid metadata.json value for "total_mel_frames": 65536 (allowed: 1 to 1024))"},
        {R"({"pre_encode_cache": 122})", R"(Invalid metadata.json value for "pre_encode_cache": 122 (allowed: 0 to 121))"},
        {R"({"pre_encode_cache": -1})", R"(Invalid metadata.json value for "pre_encode_cache": -1 (allowed: 0 to 121))"},
        {R"({"decoder_layers": 0})", R"(Invalid metadata.json value for "decoder_layers": 0 (allowed: 1 to 67108864))"},
        {R"({"decoder_hidden": 0})", R"(Invalid metadata.json value for "decoder_hidden": 0 (allowed: 1 to 33554432))"},
        {R"({"blank_idx": -1})", R"(Invalid metadata.json value for "blank_idx": -1 (allowed: 0 to 2147483647))"},
        {R"({"blank_idx": 2147483648})", R"(Invalid metadata.json value for "blank_idx": 2147483648 (allowed: 0 to 2147483647))"},
        {R"({"cache_channel_shape": []})",
         R"(Invalid metadata.json value for "cache_channel_shape": [] (allowed: 1 to 8 positive dimensions, at most 67108864 elements))"},
        {R"({"cache_channel_shape": [1, 0, 70]})",
         R"(Invalid metadata.json value for "cache_channel_shape": [1, 0, 70] (allowed: 1 to 8 positive dimensions, at most 67108864 elements))"},
        {R"({"cache_time_shape": [65536, 65536, 65536, 65536]})",
         R"(Invalid metadata.json value for "cache_time_shape": [65536, 65536, 65536, 65536] (allowed: 1 to 8 positive dimensions, at most 67108864 elements))"},
        {R"({"cache_time_shape": [1, 1, 1, 1, 1, 1, 1, 1, 1]})",
         R"(Invalid metadata.json value for "cache_time_shape": [1, 1, 1, 1, 1, 1, 1, 1, 1] (allowed: 1 to 8 positive dimensions, at most 67108864 elements))"},
    };
    for (const auto& c : cases) {
        const auto error = failure(c.json);
        EXPECT_EQ(error.kind(), korvane::ASRError::Kind::processingFailed) << c.json;
        EXPECT_EQ(error.message(), c.message) << c.json;
    }
    // Zero frames of carried context is a usable model.
    EXPECT_EQ(read(R"({"pre_encode_cache": 0})").preEncodeCache, 0);
}
