#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "OfflineFixtures.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"
#include "korvane/diarizer/offline/extraction/WeightInterpolation.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AudioSampleSource.h"
#include "platform/concurrency/Cancellation.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

using korvane::ArrayAudioSampleSource;
using korvane::FrameMatrix;
using korvane::OfflineDiarizationError;
using korvane::OfflineDiarizerConfig;
using korvane::OfflineEmbeddingExtractor;
using korvane::PLDATransform;
using korvane::SegmentationChunk;
using korvane::TimedEmbedding;
using korvane::WeightInterpolation::InterpolationCoefficients;
using offlinetests::ramp;
using platform::ml::FeatureType;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using testsupport::thrownError;
using Rows = std::vector<std::vector<float>>;
using Stream = platform::concurrency::Channel<SegmentationChunk>;

namespace {

// Ten frames; each listed speaker is active (1) from its first frame up to, not including, its last.
FrameMatrix activity(const std::vector<std::pair<int, int>>& speakers, std::size_t frames = 10) {
    FrameMatrix rows(frames, 3);
    for (std::size_t s = 0; s < speakers.size(); ++s) {
        for (int f = speakers[s].first; f < speakers[s].second; ++f) rows.row(f)[s] = 1.0f;
    }
    return rows;
}

std::vector<float> ones(int from, int to, std::size_t frames = 10) {
    std::vector<float> mask(frames, 0.0f);
    std::fill(mask.begin() + from, mask.begin() + to, 1.0f);
    return mask;
}

MultiArray array(const std::vector<std::size_t>& shape, const std::vector<float>& values) {
    MultiArray result(shape, platform::ml::MultiArrayDataType::float32);
    for (std::size_t i = 0; i < values.size(); ++i) result.setValue(i, values[i]);
    return result;
}

std::vector<float> values(const MultiArray& a) {
    std::vector<float> result;
    for (double v : testsupport::elements(a)) result.push_back(static_cast<float>(v));
    return result;
}

}  // namespace

// Scripted stand-ins for the three models, logging every call in order: "F" per filter-bank input,
// "E" per embedding run, "P<rows>" per PLDA prediction (each transform starts with a warm-up row).
// The filter bank passes the window's samples on; the embedding is the weights, then those
// samples, then zeros, so every result shows what reached the models.
class OfflineEmbeddingTest : public ::testing::Test {
protected:
    OfflineEmbeddingTest() { makeModels(offlinetests::tinyFrames); }

    void makeModels(std::size_t weightFrames) {
        fbank = offlinetests::scriptedModel({{"audio", offlinetests::constraint({std::nullopt, 160}, {{1, 32}, {160, 160}})}},
                                            {{"fbank_features", FeatureType::multiArray}},
                                            [this](const platform::ml::FeatureProvider& input) -> std::map<std::string, FeatureValue> {
                                                if (record("F") == omitFbankAt) return {};
                                                return {{"fbank_features", array({1, 160}, values(input.multiArray("audio")))}};
                                            });
        embedding = offlinetests::scriptedModel(
            {{"fbank_features", offlinetests::constraint({1, 160})}, {"weights", offlinetests::constraint({1, weightFrames})}},
            {{"embedding", FeatureType::multiArray}},
            [this](const platform::ml::FeatureProvider& input) -> std::map<std::string, FeatureValue> {
                if (record("E") == omitEmbeddingAt) return {};
                std::vector<float> e = values(input.multiArray("weights"));
                const auto samples = values(input.multiArray("fbank_features"));
                e.insert(e.end(), samples.begin(), samples.end());
                e.resize(embeddingSize, 0.0f);
                return {{"embedding", array({1, embeddingSize}, e)}};
            });
        plda = offlinetests::scriptedModel(
            {{"embedding", offlinetests::constraint({std::nullopt, 256}, {{1, 32}, {256, 256}})}}, {{"rho", FeatureType::multiArray}},
            [this](const platform::ml::FeatureProvider& input) -> std::map<std::string, FeatureValue> {
                const MultiArray e = input.multiArray("embedding");
                const std::size_t rows = e.shape()[0];
                record("P" + std::to_string(rows));
                MultiArray rho({rows, 128}, platform::ml::MultiArrayDataType::float32);
                for (std::size_t r = 0; r < rows; ++r) {
                    for (std::size_t k = 0; k < 128; ++k)
                        rho.setValue(r * 128 + k, float(e.value(r * 256 + k)) - float(e.value(r * 256 + k + 128)));
                }
                return {{"rho", rho}};
            });
    }

    // Counts the calls of this kind so far, this one included minus one.
    int record(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        return static_cast<int>(std::count(calls.begin(), calls.end(), call)) - 1;
    }

    OfflineEmbeddingExtractor extractor(const OfflineDiarizerConfig& config, OfflineEmbeddingExtractor::Clock clock = {}) const {
        return OfflineEmbeddingExtractor(fbank, embedding, PLDATransform(plda, {1.0}), config, std::move(clock));
    }

    std::vector<TimedEmbedding> extract(const std::vector<SegmentationChunk>& chunks, const OfflineDiarizerConfig& config,
                                        std::vector<float> samples = ramp(2000)) {
        Stream stream;
        for (const auto& chunk : chunks) stream.send(chunk);
        stream.finish();
        return extractor(config).extractEmbeddings(ArrayAudioSampleSource(std::move(samples)), stream);
    }

    std::vector<std::string> callsAfterWarmup() { return std::vector<std::string>(calls.begin() + 2, calls.end()); }

    std::string loggedStartingWith(const std::string& prefix) const {
        for (const auto& message : log.messages()) {
            if (message.rfind(prefix, 0) == 0) return message;
        }
        return "";
    }

    testsupport::CapturingLog log;
    std::shared_ptr<platform::ml::FunctionModel> fbank, embedding, plda;
    std::mutex mutex;
    std::vector<std::string> calls;
    int omitFbankAt = -1, omitEmbeddingAt = -1;
    std::size_t embeddingSize = 256;
};

TEST_F(OfflineEmbeddingTest, InputShapesComeFromTheDescriptionsOrTheirFallbacks) {
    using platform::ml::MultiArrayConstraint;
    using Shape = std::vector<std::size_t>;
    const auto enumerated = [](MultiArrayConstraint c, std::vector<Shape> shapes) {
        c.enumeratedShapes = std::move(shapes);
        return c;
    };
    struct Case {
        std::string name;
        MultiArrayConstraint audio, weights;
        std::size_t audioSamples;
        Shape fbankShape;
        int weightFrames;
        Shape weightShape;
    };
    const auto c = offlinetests::constraint;
    const std::vector<Case> cases = {
        {"fixed shapes", c({1, 160}, {}), c({1, 10}, {}), 160, {1, 160}, 10, {1, 10}},
        {"the window caps the samples", c({std::nullopt, 1, 400}, {}), c({std::nullopt, 589}, {}), 160, {1, 1, 400}, 589, {1, 589}},
        {"flexible last dimensions", c({1, std::nullopt}, {}), c({std::nullopt, std::nullopt}, {}), 1, {1, 1}, 589, {1, 589}},
        {"enumerated shapes",
         enumerated(c({std::nullopt, std::nullopt}, {}), {{2, 120}, {4, 120}}),
         enumerated(c({1, std::nullopt}, {}), {{1, 7}}),
         160,
         {2, 120},
         1,
         {1, 7}},
        {"ranges only", c({}, {{1, 32}, {0, std::nullopt}}), c({}, {{1, 1}, {5, 20}}), 160, {1, 1}, 589, {1, 5}},
        {"nothing declared", c({}, {}), c({}, {}), 160, {1, 1, 160}, 589, {1, 589}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto fbankModel = offlinetests::scriptedModel({{"audio", k.audio}}, {{"fbank_features", FeatureType::multiArray}}, {});
        const auto embeddingModel = offlinetests::scriptedModel({{"fbank_features", c({1}, {})}, {"weights", k.weights}},
                                                                {{"embedding", FeatureType::multiArray}}, {});
        const OfflineEmbeddingExtractor made(fbankModel, embeddingModel, PLDATransform(plda, {}), offlinetests::tinyConfig());
        EXPECT_EQ(made.audioSampleCount(), k.audioSamples);
        EXPECT_EQ(made.fbankInputShape(), k.fbankShape);
        EXPECT_EQ(made.weightFrameCount(), k.weightFrames);
        EXPECT_EQ(made.weightInputShape(), k.weightShape);
    }
    EXPECT_EQ(loggedStartingWith("Offline embedding configured"),
              "Offline embedding configured with FBANK input audio[1×160] → fbank_features; embedding consumes fbank_features + "
              "weights[1×10] (frames=10), maxBatch=32, output=embedding");

    for (const auto& [batchSize, limit] : std::vector<std::pair<int, int>>{{0, 1}, {7, 7}, {32, 32}, {40, 32}}) {
        auto config = offlinetests::tinyConfig();
        config.embedding.batchSize = batchSize;
        EXPECT_EQ(extractor(config).modelBatchLimit(), limit);
    }
}

TEST_F(OfflineEmbeddingTest, ModelsWithoutARequiredFeatureOrWithHugeInputsAreRefused) {
    const auto c = offlinetests::constraint;
    const auto model = [](const std::string& input, const std::string& output) {
        return offlinetests::scriptedModel({{input, offlinetests::constraint({1, 160}, {})}}, {{output, FeatureType::multiArray}}, {});
    };
    const auto embeddingWith = [&](const std::string& features, const std::string& weights, const std::string& output) {
        return offlinetests::scriptedModel({{features, c({1, 160}, {})}, {weights, c({1, 10}, {})}}, {{output, FeatureType::multiArray}},
                                           {});
    };
    const auto goodFbank = model("audio", "fbank_features");
    const auto goodEmbedding = embeddingWith("fbank_features", "weights", "embedding");
    const auto numberOutput = offlinetests::scriptedModel({{"audio", c({1, 160}, {})}}, {{"fbank_features", FeatureType::double_}}, {});
    // Inputs declared larger than any model's once sized an array for every window.
    const auto hugeFbank =
        offlinetests::scriptedModel({{"audio", c({64, std::size_t{1} << 20}, {})}}, {{"fbank_features", FeatureType::multiArray}}, {});
    const auto hugeWeights = offlinetests::scriptedModel({{"fbank_features", c({1, 160}, {})}, {"weights", c({4096, 4096}, {})}},
                                                         {{"embedding", FeatureType::multiArray}}, {});
    struct Case {
        std::shared_ptr<platform::ml::FunctionModel> fbank, embedding;
        std::string message;
    };
    for (const Case& k : std::vector<Case>{
             {model("wave", "fbank_features"), goodEmbedding,
              "FBANK model is missing `audio` multiarray input; required for offline pipeline"},
             {model("audio", "features"), goodEmbedding, "FBANK model missing `fbank_features` multiarray output"},
             {numberOutput, goodEmbedding, "FBANK model missing `fbank_features` multiarray output"},
             {goodFbank, embeddingWith("fbank", "weights", "embedding"), "Embedding model missing `fbank_features` multiarray input"},
             {goodFbank, embeddingWith("fbank_features", "mask", "embedding"), "Embedding model missing `weights` multiarray input"},
             {goodFbank, embeddingWith("fbank_features", "weights", "speaker"), "Embedding model missing `embedding` multiarray output"},
             {hugeFbank, goodEmbedding,
              "FBANK model's `audio` input of shape 64×1048576 holds 67108864 values, above the limit of 4194304"},
             {goodFbank, hugeWeights,
              "Embedding model's `weights` input of shape 4096×4096 holds 16777216 values, above the limit of 4194304"},
         }) {
        log.clear();
        const auto error = thrownError<OfflineDiarizationError>(
            [&] { OfflineEmbeddingExtractor(k.fbank, k.embedding, PLDATransform(plda, {}), offlinetests::tinyConfig()); });
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::processingFailed);
        EXPECT_EQ(error.message(), k.message);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].type, platform::log::OsLogType::error);
        EXPECT_EQ(entries[0].category, "OfflineEmbedding");
        EXPECT_EQ(entries[0].message, k.message);
    }
}

TEST_F(OfflineEmbeddingTest, FilterBankAndPldaWorkInBatchesAndResultsKeepStreamOrder) {
    // 35 windows of two speakers: 70 embeddings.
    std::vector<SegmentationChunk> chunks;
    for (int i = 0; i < 35; ++i) chunks.push_back({i, i * 0.25, 0.1, {}, activity({{0, 5}, {5, 10}})});
    const auto results = extract(chunks, offlinetests::tinyConfig());

    // The filter bank takes 32 windows, then the last 3 once the stream ends; PLDA runs whenever 32
    // embeddings wait, and on the last 6 at the end.
    std::vector<std::string> expected;
    const auto add = [&](int count, const std::string& call) { expected.insert(expected.end(), count, call); };
    add(32, "F");
    for (int window = 0; window < 32; ++window) {
        add(2, "E");
        if (window % 16 == 15) expected.insert(expected.end(), {"P1", "P32"});
    }
    add(3, "F");
    add(6, "E");
    expected.insert(expected.end(), {"P1", "P6"});
    EXPECT_EQ(callsAfterWarmup(), expected);

    ASSERT_EQ(results.size(), 70u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TimedEmbedding& r = results[i];
        const int window = static_cast<int>(i / 2), speaker = static_cast<int>(i % 2);
        SCOPED_TRACE(i);
        EXPECT_EQ(r.chunkIndex, window);
        EXPECT_EQ(r.speakerIndex, speaker);
        EXPECT_EQ(r.frameWeights, speaker ? ones(5, 10) : ones(0, 5));
        EXPECT_EQ(std::vector<float>(r.embedding256.begin(), r.embedding256.begin() + 10), r.frameWeights);
        EXPECT_EQ(r.embedding256[10], window * 40 + 1.0f);  // the window's first sample
        EXPECT_EQ(r.rho128, offlinetests::expectedRho(r.embedding256));
    }
    EXPECT_NE(loggedStartingWith("Embedding timings:").find("batches(fbank=2, plda=3)"), std::string::npos);
}

TEST_F(OfflineEmbeddingTest, MasksAreCleanedOfOverlapOrFallBackOrCountAsEmpty) {
    struct Case {
        std::string name;
        bool excludeOverlap;
        FrameMatrix weights;
        std::vector<std::tuple<int, std::vector<float>, int, int>> results;  // speaker, mask, first and last frame
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"overlap removed",
         true,
         activity({{0, 10}, {6, 10}}),
         {{0, ones(0, 6), 0, 5}},
         "Embedding masks generated: 1 (meanActiveFrames=6.00, fallbackMasks=0, emptyMasks=2)"},
        {"everything overlapped", true, activity({{0, 10}, {0, 10}, {0, 10}}), {}, "Embedding extractor produced no valid speaker masks"},
        {"too little left but not under a fifth",
         true,
         activity({{0, 6}, {3, 10}}),
         {{0, ones(0, 6), 0, 5}, {1, ones(3, 10), 3, 9}},
         "Embedding masks generated: 2 (meanActiveFrames=6.50, fallbackMasks=2, emptyMasks=1)"},
        {"overlap kept",
         false,
         activity({{0, 3}, {0, 10}}),
         {{0, ones(0, 3), 0, 2}, {1, ones(0, 10), 0, 9}},
         "Embedding masks generated: 2 (meanActiveFrames=6.50, fallbackMasks=1, emptyMasks=1)"},
        {"a fifth of the frames is enough",
         false,
         activity({{0, 1}, {4, 6}}),
         {{1, ones(4, 6), 4, 5}},
         "Embedding masks generated: 1 (meanActiveFrames=2.00, fallbackMasks=1, emptyMasks=2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto config = offlinetests::tinyConfig();
        config.embedding.excludeOverlap = c.excludeOverlap;
        const auto results = extract({{0, 0, 0.1, {}, c.weights}}, config);
        ASSERT_EQ(results.size(), c.results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            const auto& [speaker, mask, first, last] = c.results[i];
            EXPECT_EQ(results[i].speakerIndex, speaker);
            EXPECT_EQ(results[i].frameWeights, mask);
            EXPECT_EQ(std::vector<float>(results[i].embedding256.begin(), results[i].embedding256.begin() + 10), mask);
            EXPECT_EQ(results[i].startFrame, first);
            EXPECT_EQ(results[i].endFrame, last);
        }
        EXPECT_EQ(loggedStartingWith("Embedding "), c.summary);
    }
}

TEST_F(OfflineEmbeddingTest, RaggedRowsAndHugeMinimumDurationsAreHandled) {
    // The first row sets the speaker count: a shorter row reads as zeros, a longer one is cut.
    Rows ragged = activity({{0, 10}, {0, 4}}).rows();
    ragged[1] = {1};
    ragged[2] = {1, 1, 0, 1, 1};
    auto config = offlinetests::tinyConfig();
    config.embedding.excludeOverlap = false;
    // A minimum no frame count reaches: every usable mask falls back to its raw form.
    config.embedding.minSegmentDurationSeconds = 1e300;
    const auto results = extract({{0, 0, 0.1, {}, FrameMatrix::fromRows(ragged)}}, config);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].frameWeights, ones(0, 10));
    std::vector<float> second = ones(0, 4);
    second[1] = 0;
    EXPECT_EQ(results[1].frameWeights, second);
    EXPECT_EQ(loggedStartingWith("Embedding masks"), "Embedding masks generated: 2 (meanActiveFrames=6.50, fallbackMasks=2, emptyMasks=1)");
}

TEST_F(OfflineEmbeddingTest, InterpolationCoefficientsFollowSinglePrecisionArithmetic) {
    const InterpolationCoefficients up(2, 4);
    EXPECT_EQ(up.lowerIndices, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(up.upperIndices, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(up.lowerWeights, (std::vector<float>{1, 0.75f, 0.25f, 1}));
    EXPECT_EQ(up.upperWeights, (std::vector<float>{0, 0.25f, 0.75f, 0}));
    EXPECT_EQ(up.maxIndex, 1);
    EXPECT_EQ(up.outputLength, 4);
    EXPECT_EQ(up.interpolate(std::vector<float>{2, 6}), (std::vector<float>{2, 3, 5, 6}));
    EXPECT_EQ(InterpolationCoefficients(4, 2).interpolate(std::vector<float>{0, 1, 2, 3}), (std::vector<float>{0.5f, 2.5f}));

    const InterpolationCoefficients single(1, 3);
    EXPECT_EQ(single.lowerIndices, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(single.upperIndices, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(single.lowerWeights, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(single.upperWeights, (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(single.interpolate({}).empty());

    // 589 → 13, where the same formula in double precision gives other weights.
    const InterpolationCoefficients down(589, 13);
    EXPECT_EQ(down.lowerIndices, (std::vector<int>{22, 67, 112, 158, 203, 248, 294, 339, 384, 429, 475, 520, 565}));
    EXPECT_EQ(down.upperWeights, (std::vector<float>{0x1.3b14p-3f, 0x1.d89ep-2f, 0x1.89d8p-1f, 0x1.3b1p-4f, 0x1.89d8p-2f, 0x1.6276p-1f, 0,
                                                     0x1.3b1p-2f, 0x1.3b14p-1f, 0x1.d89cp-1f, 0x1.d8ap-3f, 0x1.13bp-1f, 0x1.b138p-1f}));
    EXPECT_EQ(down.maxIndex, 566);

    EXPECT_THROW(InterpolationCoefficients(0, 3), OfflineDiarizationError);
    EXPECT_THROW(down.interpolate(std::vector<float>(100, 1.0f)), OfflineDiarizationError);
}

TEST_F(OfflineEmbeddingTest, MasksOfAnotherFrameCountAreResampledForTheEmbeddingModel) {
    makeModels(13);
    const auto results = extract({{0, 0, 0.1, {}, activity({{0, 7}})}}, offlinetests::tinyConfig());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameWeights, ones(0, 7));  // the mask itself
    // Two single-precision products and their sum per position.
    EXPECT_EQ(std::vector<float>(results[0].embedding256.begin(), results[0].embedding256.begin() + 13),
              (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 0x1.ec4ecp-1f, 0x1.89d88p-3f, 0, 0, 0}));
}

TEST_F(OfflineEmbeddingTest, SimilarMasksOfOneFilterBankBatchReuseTheirEmbedding) {
    using Strategy = OfflineDiarizerConfig::EmbeddingSkipStrategy;
    // Batches of three windows: three in the first (the last with 12 frames), one in the second.
    const std::vector<SegmentationChunk> chunks = {{0, 0, 0.1, {}, activity({{0, 6}})},
                                                   {1, 1, 0.1, {}, activity({{0, 7}})},
                                                   {2, 2, 0.1, {}, activity({{0, 6}}, 12)},
                                                   {3, 3, 0.1, {}, activity({{0, 6}})}};
    struct Case {
        std::string name;
        Strategy strategy;
        std::vector<int> runFor;      // windows whose embedding came from the model
        std::vector<int> reusedFrom;  // per window, the window whose embedding it carries
        std::string skipped;
    };
    for (const Case& c : std::vector<Case>{
             {"none", Strategy::none(), {0, 1, 2, 3}, {0, 1, 2, 3}, ""},
             {"threshold 0 reuses whatever is cached", Strategy::maskSimilarity(0), {0, 3}, {0, 0, 0, 3}, ", skipped=2/4"},
             {"threshold 2 reuses nothing", Strategy::maskSimilarity(2), {0, 1, 2, 3}, {0, 1, 2, 3}, ""},
             {"threshold 0.9 reuses the similar mask only", Strategy::maskSimilarity(0.9f), {0, 2, 3}, {0, 0, 2, 3}, ", skipped=1/4"},
         }) {
        SCOPED_TRACE(c.name);
        log.clear();
        calls.clear();
        auto config = offlinetests::tinyConfig();
        config.embedding.batchSize = 3;
        config.embedding.skipStrategy = c.strategy;
        const auto results = extract(chunks, config);

        EXPECT_EQ(std::count(calls.begin(), calls.end(), "E"), static_cast<long>(c.runFor.size()) + 1);  // with the warm-up
        ASSERT_EQ(results.size(), 4u);
        for (int w = 0; w < 4; ++w) {
            // A reused embedding still belongs to its own window: its mask, frames and times.
            EXPECT_EQ(results[w].chunkIndex, w);
            EXPECT_EQ(results[w].endFrame, w == 1 ? 6 : 5);
            EXPECT_EQ(results[w].startTime, w);
            EXPECT_EQ(results[w].embedding256[10], c.reusedFrom[w] * 160 + 1.0f);  // the first sample the model saw
        }
        const std::string timings = loggedStartingWith("Embedding timings:");
        EXPECT_EQ(timings.substr(timings.find(")", timings.find("batches(")) + 1), c.skipped);
    }
}

TEST_F(OfflineEmbeddingTest, WindowsFindTheirAudioAndFramesTheirTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FrameMatrix long589(589, 3);
    for (int f = 10; f <= 300; ++f) long589.row(f)[0] = 1.0f;
    const std::vector<SegmentationChunk> chunks = {
        {0, 20.0, 0.0169, {}, long589},           // the frame-time example
        {3, nan, 0.1, {}, activity({{0, 10}})},   // no offset: index × window
        {4, 1.0, 0, {}, activity({{2, 10}})},     // no frame duration: window / frames
        {5, 22.0, 0.1, {}, activity({{0, 10}})},  // runs past the end: zeros there
        {6, 22.5, 0.1, {}, activity({{0, 10}})},  // starts at the end: skipped
        {7, 30.0, 0.1, {}, activity({{0, 10}})},  // starts past the end: skipped
        {8, -1.0, 0.1, {}, activity({{0, 10}})},  // before the start: from sample 0
        {9, 0.0, 0.1, {}, {}},                    // no frames: skipped
    };
    const auto results = extract(chunks, offlinetests::tinyConfig(), ramp(3600));
    ASSERT_EQ(results.size(), 5u);

    EXPECT_EQ(results[0].startFrame, 10);
    EXPECT_EQ(results[0].endFrame, 300);
    EXPECT_EQ(results[0].startTime, 20.0 + 0.0169 * 10);
    EXPECT_EQ(results[0].endTime, 20.0 + 0.0169 * 301);
    EXPECT_NEAR(results[0].endTime, 25.0869, 1e-12);
    EXPECT_EQ(results[0].embedding256[10], 3201.0f);

    EXPECT_EQ(results[1].chunkIndex, 3);
    EXPECT_EQ(results[1].startTime, 3.0);
    EXPECT_EQ(results[1].embedding256[10], 481.0f);

    EXPECT_EQ(results[2].startTime, 1.0 + 0.1 * 2);
    EXPECT_EQ(results[2].endTime, 1.0 + 0.1 * 10);

    EXPECT_EQ(results[3].chunkIndex, 5);
    EXPECT_EQ(results[3].embedding256[10 + 79], 3600.0f);
    EXPECT_EQ(results[3].embedding256[10 + 80], 0.0f);

    EXPECT_EQ(results[4].chunkIndex, 8);
    EXPECT_EQ(results[4].startTime, -1.0);  // times keep the window's own offset
    EXPECT_EQ(results[4].embedding256[10], 1.0f);
    // Skipped windows are not counted.
    EXPECT_NE(loggedStartingWith("Embedding timings:").find("batches(fbank=1, plda=1)"), std::string::npos);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "F"), 6);  // the warm-up and five windows
}

TEST_F(OfflineEmbeddingTest, TheSummaryLinesCountMasksAndTimeEveryStage) {
    int ticks = 0;
    const auto clock = [&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ticks++)); };
    Stream stream;
    stream.send({0, 0, 0.1, {}, activity({{0, 5}, {5, 10}})});
    stream.finish();
    const auto timed = extractor(offlinetests::tinyConfig(), clock);
    timed.extractEmbeddings(ArrayAudioSampleSource(ramp(160)), stream);

    const std::string timings =
        "Embedding timings: fbankTotal=1.00ms (perWindow=1.000ms), maskPrepTotal=3.00ms (perEval=1.000ms), resampleTotal=2.00ms "
        "(perValid=1.000ms), embeddingTotal=2.00ms (perValid=1.000ms), pldaTotal=1.00ms (perValid=0.500ms), batches(fbank=1, plda=1)";
    const auto messages = log.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
              (std::vector<std::string>{"Embedding masks generated: 2 (meanActiveFrames=5.00, fallbackMasks=0, emptyMasks=1)", timings}));
    EXPECT_EQ(log.stderrLines(), std::vector<std::string>{"[Profiling] " + timings + "\n"});
    // The window's masks came from the two pooled buffers of its shape.
    auto& pool = timed.memoryOptimizer();
    ASSERT_EQ(pool.pooledBufferCount(), 2u);
    pool.getPooledBuffer("offline_embedding_row_major_10_3", {10, 3}, platform::ml::MultiArrayDataType::float32);
    pool.getPooledBuffer("offline_embedding_transposed_3_10", {3, 10}, platform::ml::MultiArrayDataType::float32);
    EXPECT_EQ(pool.pooledBufferCount(), 2u);

    // An empty stream: no masks, and nothing timed.
    log.clear();
    Stream empty;
    empty.finish();
    EXPECT_TRUE(extractor(offlinetests::tinyConfig()).extractEmbeddings(ArrayAudioSampleSource(ramp(160)), empty).empty());
    EXPECT_EQ(log.messages().back(), "Embedding extractor produced no valid speaker masks");
    EXPECT_EQ(loggedStartingWith("Embedding timings"), "");
    EXPECT_TRUE(log.stderrLines().empty());
}

TEST_F(OfflineEmbeddingTest, FailuresPassThroughAndNothingPartialIsReturned) {
    const std::vector<SegmentationChunk> two = {{0, 0, 0.1, {}, activity({{0, 10}})}, {1, 1, 0.1, {}, activity({{0, 10}})}};
    const auto processingError = [&](const std::function<void()>& setUp) {
        calls.clear();
        omitFbankAt = omitEmbeddingAt = -1;
        embeddingSize = 256;
        setUp();
        return thrownError<OfflineDiarizationError>([&] { extract(two, offlinetests::tinyConfig()); }).description();
    };
    // The warm-up is the first call of each model.
    EXPECT_EQ(processingError([&] { omitFbankAt = 2; }), "Processing failed: FBANK model missing fbank_features output at batch index 1");
    EXPECT_EQ(processingError([&] { omitEmbeddingAt = 1; }), "Processing failed: Embedding model missing embedding output");
    EXPECT_EQ(processingError([&] { embeddingSize = 128; }), "Invalid configuration: Expected 256-dim embeddings, got 128");

    // A failed warm-up is only logged.
    calls.clear();
    omitFbankAt = 0;
    embeddingSize = 256;
    EXPECT_EQ(extract(two, offlinetests::tinyConfig()).size(), 2u);
    EXPECT_EQ(loggedStartingWith("Embedding warmup skipped due to error: "),
              "Embedding warmup skipped due to error: Processing failed: FBANK model missing fbank_features output at batch index 0");

    // The stream's own error, unchanged.
    Stream failing;
    failing.send(two[0]);
    failing.fail(std::make_exception_ptr(std::runtime_error("segmentation broke")));
    const auto streamError = thrownError<std::runtime_error>(
        [&] { extractor(offlinetests::tinyConfig()).extractEmbeddings(ArrayAudioSampleSource(ramp(400)), failing); });
    EXPECT_STREQ(streamError.what(), "segmentation broke");
}

TEST_F(OfflineEmbeddingTest, CancellationIsCheckedAsEachWindowArrives) {
    const auto source = ArrayAudioSampleSource(ramp(400));
    std::stop_source stop;
    stop.request_stop();
    // With a window waiting, and with an open stream that has nothing to give.
    Stream waiting;
    waiting.send({0, 0, 0.1, {}, activity({{0, 10}})});
    EXPECT_THROW(extractor(offlinetests::tinyConfig()).extractEmbeddings(source, waiting, stop.get_token()),
                 platform::concurrency::CancellationError);
    Stream open;
    EXPECT_THROW(extractor(offlinetests::tinyConfig()).extractEmbeddings(source, open, stop.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "E"), 2);  // the warm-ups only
}
