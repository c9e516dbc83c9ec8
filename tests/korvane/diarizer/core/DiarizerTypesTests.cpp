#include <gtest/gtest.h>

#include <limits>

#include "korvane/diarizer/core/AudioValidation.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/diarizer/core/DiarizerTypes.h"
#include "korvane/shared/DecodingError.h"

using namespace korvane;

TEST(DiarizerTypes, ConfigDefaults) {
    EXPECT_EQ(DiarizerConfig::defaultConfig(), (DiarizerConfig{0.7f, 1.0f, 2.0f, 0.5f, -1, 10.0f, false, 10.0f, 0.0f}));
}

TEST(DiarizerTypes, TimingTotalsSharesAndBottleneck) {
    const PipelineTimings timings(1, 0, 2, 3, 4, 0);
    EXPECT_EQ(timings.totalInferenceSeconds(), 9);
    EXPECT_EQ(timings.totalProcessingSeconds(), 10);
    const auto shares = timings.stagePercentages();
    EXPECT_EQ(shares.size(), 6u);
    EXPECT_EQ(shares.at("Speaker Clustering"), 40);
    EXPECT_EQ(shares.at("Audio Loading"), 0);
    EXPECT_EQ(shares.at("Model Compilation"), 10);
    EXPECT_EQ(timings.bottleneckStage(), "Speaker Clustering");

    const PipelineTimings idle(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(idle.stagePercentages().empty());
    EXPECT_EQ(idle.bottleneckStage(), "Model Compilation");
    EXPECT_EQ(PipelineTimings(0, 0, 2, 2, 1, 2).bottleneckStage(), "Segmentation");
    EXPECT_EQ(PipelineTimings(0, 0, 0, 0, 0, 0.5).bottleneckStage(), "Post Processing");
}

TEST(DiarizerTypes, TimingsJson) {
    const PipelineTimings timings(1, 0.5, 2, 3, 4, 0);
    EXPECT_EQ(timings.toJSON(),
              R"({"modelCompilationSeconds":1.0,"audioLoadingSeconds":0.5,"segmentationSeconds":2.0,"embeddingExtractionSeconds":3.0,)"
              R"("speakerClusteringSeconds":4.0,"postProcessingSeconds":0.0,"totalInferenceSeconds":9.0,"totalProcessingSeconds":10.5})");
    EXPECT_EQ(PipelineTimings::fromJSON(timings.toJSON()), timings);

    // Totals are kept as written.
    const auto odd = PipelineTimings::fromJSON(
        R"({"totalProcessingSeconds":99,"modelCompilationSeconds":1,"audioLoadingSeconds":0,"segmentationSeconds":2,)"
        R"("embeddingExtractionSeconds":3,"speakerClusteringSeconds":4,"postProcessingSeconds":0,"totalInferenceSeconds":1})");
    EXPECT_EQ(odd.totalProcessingSeconds(), 99);
    EXPECT_EQ(odd.totalInferenceSeconds(), 1);
    EXPECT_EQ(odd.stagePercentages().at("Speaker Clustering"), 400.0 / 99);

    const char* keys[] = {"modelCompilationSeconds",  "audioLoadingSeconds",   "segmentationSeconds",   "embeddingExtractionSeconds",
                          "speakerClusteringSeconds", "postProcessingSeconds", "totalInferenceSeconds", "totalProcessingSeconds"};
    for (const char* missing : keys) {
        std::string json;
        for (const char* key : keys) {
            if (key != missing) json += std::string(json.empty() ? "{" : ",") + "\"" + key + "\":1";
        }
        EXPECT_THROW(PipelineTimings::fromJSON(json + "}"), DecodingError) << missing;
    }
    EXPECT_THROW(PipelineTimings::fromJSON(R"({"modelCompilationSeconds":"1"})"), DecodingError);
    EXPECT_THROW(PipelineTimings::fromJSON("[1, 2]"), DecodingError);
    EXPECT_THROW(PipelineTimings::fromJSON("{"), DecodingError);
}

TEST(DiarizerTypes, SegmentsDrawNewIds) {
    const TimedSpeakerSegment a("1", {0.5f}, 2, 1, 0.9f);
    const TimedSpeakerSegment b("1", {0.5f}, 2, 1, 0.9f);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.durationSeconds(), -1);
    const TimedSpeakerSegment copy = a;
    EXPECT_EQ(copy.id, a.id);
}

TEST(DiarizerTypes, ErrorTexts) {
    EXPECT_EQ(DiarizerError::processingFailed("bad").description(), "Processing failed: bad");
    EXPECT_EQ(DiarizerError::embeddingExtractionFailed().description(), "Failed to extract speaker embedding from audio.");
}

TEST(AudioValidation, Audio) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool valid;
        float duration;
        std::vector<std::string> issues;
    };
    const std::string tooShort = "Audio too short (minimum 1 second)";
    const std::string quiet = "Audio too quiet or silent";
    const Case cases[] = {
        {"nothing", {}, false, 0, {tooShort, "No audio data", quiet}},
        {"one second of zeros", std::vector<float>(16000, 0.0f), false, 1, {quiet}},
        {"loud but short", std::vector<float>(15999, 0.5f), false, 15999.0f / 16000, {tooShort}},
        {"loud, one second", std::vector<float>(16000, -0.5f), true, 1, {}},
        {"just too quiet", std::vector<float>(32000, 0.0099f), false, 2, {quiet}},
    };
    for (const auto& c : cases) {
        const auto result = AudioValidation().validateAudio(c.samples);
        EXPECT_EQ(result.isValid, c.valid) << c.name;
        EXPECT_EQ(result.durationSeconds, c.duration) << c.name;
        EXPECT_EQ(result.issues, c.issues) << c.name;
    }
}

TEST(AudioValidation, Embeddings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<std::vector<float>, bool> cases[] = {
        {{}, false}, {{0.05f, 0.05f}, false}, {{0.1f}, false}, {{0.2f}, true}, {{0.2f, nan}, false}, {{inf}, false}, {{-0.3f, 0}, true},
    };
    for (const auto& [embedding, valid] : cases) EXPECT_EQ(AudioValidation().validateEmbedding(embedding), valid) << embedding.size();
}
