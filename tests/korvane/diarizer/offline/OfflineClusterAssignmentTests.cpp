#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/core/EmbeddingExportPayload.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"

using korvane::EmbeddingExportPayload;
using korvane::OfflineDiarizerManager;
using korvane::TimedEmbedding;
using korvane::VBxOutput;
using Rows = std::vector<std::vector<double>>;
using Mapping = std::map<int, int>;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

TimedEmbedding timed(int chunk, int speaker, std::vector<float> values = {1, 0}) {
    TimedEmbedding e;
    e.chunkIndex = chunk;
    e.speakerIndex = speaker;
    e.embedding256 = std::move(values);
    return e;
}

}  // namespace

TEST(OfflineClusterAssignment, TrainingLeavesOutNonFiniteEmbeddingsUnlessAllAreSo) {
    std::vector<TimedEmbedding> embeddings;
    for (int i = 0; i < 10; ++i) embeddings.push_back(timed(i, 0, {1, (i == 2 || i == 5 || i == 9) ? notANumber : 1.0f}));
    embeddings[5].embedding256[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(OfflineDiarizerManager::selectTrainingEmbeddings(embeddings), (std::vector<std::size_t>{0, 1, 3, 4, 6, 7, 8}));
    for (auto& e : embeddings) e.embedding256[1] = notANumber;
    EXPECT_EQ(OfflineDiarizerManager::selectTrainingEmbeddings(embeddings).size(), 10u);
    EXPECT_TRUE(OfflineDiarizerManager::selectTrainingEmbeddings({}).empty());
    // An empty vector counts as finite.
    EXPECT_EQ(OfflineDiarizerManager::selectTrainingEmbeddings({timed(0, 0, {notANumber}), timed(0, 1, {})}),
              (std::vector<std::size_t>{1}));
}

TEST(OfflineClusterAssignment, CentroidsFollowTheVBxResultOrTheLabels) {
    const Rows training = {{1, 0}, {3, 0}, {0, 2}};
    struct Case {
        const char* name;
        VBxOutput vbx;
        std::vector<int> labels;
        Rows centroids;
        Mapping mapping;
    };
    VBxOutput adjusted;
    adjusted.wasAdjusted = true;
    adjusted.centroids = {{9, 9}, {8, 8}, {7, 7}};
    adjusted.gamma = {{1}, {1}, {1}};
    adjusted.pi = {1};
    VBxOutput adjustedWithoutCentroids = adjusted;
    adjustedWithoutCentroids.centroids.clear();
    VBxOutput gamma;
    gamma.gamma = {{1, 0, 0}, {0.5, 0, 0}, {0, 0, 0}};
    gamma.pi = {0.6, 0.0, 0.4};
    VBxOutput inactive;
    inactive.gamma = {{1, 0}, {1, 0}, {0, 1}};
    inactive.pi = {1e-7, 0};
    const std::vector<Case> cases = {
        {"adjusted centroids unchanged", adjusted, {0, 0, 1}, adjusted.centroids, {{0, 0}, {1, 1}, {2, 2}}},
        {"adjusted without centroids takes gamma", adjustedWithoutCentroids, {0, 0, 1}, {{4.0 / 3, 2.0 / 3}}, {{0, 0}}},
        // Cluster 2 is active with no weight anywhere: a zero centroid.
        {"gamma-weighted means of active clusters", gamma, {0, 0, 1}, {{5.0 / 3, 0}, {0, 0}}, {{0, 0}, {2, 1}}},
        {"no active cluster falls back to the labels", inactive, {5, 2, 5}, {{3, 0}, {0.5, 1}}, {{2, 0}, {5, 1}}},
        {"empty gamma falls back to the labels", VBxOutput{}, {-1, -1, 4}, {{2, 0}, {0, 2}}, {{-1, 0}, {4, 1}}},
        {"labels of another count give nothing", VBxOutput{}, {0, 1}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [centroids, mapping] = OfflineDiarizerManager::computeCentroids(training, c.vbx, c.labels);
        ASSERT_EQ(centroids.size(), c.centroids.size());
        for (std::size_t i = 0; i < centroids.size(); ++i) {
            ASSERT_EQ(centroids[i].size(), c.centroids[i].size());
            for (std::size_t d = 0; d < centroids[i].size(); ++d) EXPECT_DOUBLE_EQ(centroids[i][d], c.centroids[i][d]);
        }
        EXPECT_EQ(mapping, c.mapping);
    }
    EXPECT_TRUE(OfflineDiarizerManager::computeCentroids({}, adjusted, {}).first.empty());
    EXPECT_EQ(OfflineDiarizerManager::computeFallbackCentroids(training), (Rows{{4.0 / 3, 2.0 / 3}}));
    EXPECT_TRUE(OfflineDiarizerManager::computeFallbackCentroids({}).empty());
}

TEST(OfflineClusterAssignment, EachEmbeddingGoesToItsMostSimilarCentroid) {
    const Rows centroids = {{1, 0}, {0, 1}, {0, 5}};
    // Scale does not matter; ties go to the lower index; a zero row scores 0 everywhere and
    // takes the first centroid; a row of another length is comparable to nothing.
    EXPECT_EQ(OfflineDiarizerManager::assignEmbeddings({{10, 1}, {0.1, 3}, {1, 1}, {0, 0}, {-1, -1}, {1, 2, 3}}, centroids),
              (std::vector<int>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(OfflineDiarizerManager::assignEmbeddings({{-1, 0}, {-2, -1}}, centroids), (std::vector<int>{1, 1}));
    EXPECT_EQ(OfflineDiarizerManager::assignEmbeddings({{1, 0}, {0, 1}}, {}), (std::vector<int>{0, 0}));
    EXPECT_TRUE(OfflineDiarizerManager::assignEmbeddings({}, centroids).empty());
    // A NaN score never wins.
    EXPECT_EQ(OfflineDiarizerManager::assignEmbeddings({{notANumber, 1}}, {{1, 0}, {0, 1}}), (std::vector<int>{0}));
}

TEST(OfflineClusterAssignment, ChunkGridHoldsEachWindowSpeakersCentroid) {
    korvane::SegmentationOutput segmentation;
    segmentation.numChunks = 3;
    segmentation.numSpeakers = 2;
    const std::vector<TimedEmbedding> embeddings = {timed(0, 0), timed(0, 1), timed(0, 0), timed(5, 0),
                                                    timed(1, 2), timed(1, 1), timed(1, 0)};
    // Out-of-range windows, slots and clusters are skipped; a later embedding of one cell wins;
    // embeddings without an assignment are skipped.
    const auto grid = OfflineDiarizerManager::buildChunkAssignments(segmentation, embeddings, {0, 1, 2, 1, 1, 3}, 3);
    EXPECT_EQ(grid, (std::vector<std::vector<int>>{{2, 1}, {-2, -2}, {-2, -2}}));
}

TEST(OfflineEmbeddingExport, RoundTripsEveryMemberWithItsNumberWidth) {
    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
    TimedEmbedding e = timed(3, 1, {0.1f, -2.5f, 1e-8f, 16777216.0f});
    e.startFrame = 4;
    e.endFrame = 9;
    e.startTime = 0.1;
    e.endTime = 1.0 / 3;
    e.rho128 = {0.1, 1e300};
    e.frameWeights = {1, 1};
    const auto path = (folder.path() / "embeddings.json").string();
    const OfflineDiarizerManager manager(korvane::OfflineDiarizerConfig{});
    manager.exportEmbeddings({e, timed(0, 0)}, {7}, path);

    const std::string text = platform::sys::readFile(path);
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
    // 32-bit values in their shortest form, 64-bit values at full width.
    EXPECT_NE(text.find("\"embedding256\":[0.1,-2.5,1e-08,16777216.0]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"endTime\":0.3333333333333333"), std::string::npos) << text;
    EXPECT_EQ(text.find("frameWeights"), std::string::npos);

    const auto records = EmbeddingExportPayload::decode(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], EmbeddingExportPayload(e, 7));
    EXPECT_EQ(records[1].cluster, -1);
    EXPECT_TRUE(log.contains("Exported 2 embeddings to " + path));

    manager.exportEmbeddings({}, {}, path);
    EXPECT_EQ(platform::sys::readFile(path), "[]");
}

TEST(OfflineEmbeddingExport, FailuresLeaveTheFileSystemAsItWas) {
    testsupport::TemporaryDirectory folder;
    const auto path = folder.path() / "embeddings.json";
    const OfflineDiarizerManager manager(korvane::OfflineDiarizerConfig{});
    manager.exportEmbeddings({timed(0, 0)}, {0}, path.string());
    const std::string before = platform::sys::readFile(path);

    TimedEmbedding broken = timed(1, 0, {1, notANumber});
    EXPECT_THROW(manager.exportEmbeddings({broken}, {0}, path.string()), korvane::OfflineDiarizationError);
    broken = timed(1, 0);
    broken.rho128 = {std::numeric_limits<double>::infinity()};
    EXPECT_THROW(manager.exportEmbeddings({broken}, {0}, path.string()), korvane::OfflineDiarizationError);
    EXPECT_EQ(platform::sys::readFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    const auto missing = folder.path() / "missing" / "embeddings.json";
    EXPECT_THROW(manager.exportEmbeddings({timed(0, 0)}, {0}, missing.string()), platform::SystemError);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST(OfflineEmbeddingExport, DecodingRequiresEveryMemberWithItsType) {
    const std::string valid =
        R"({"chunkIndex":1,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":0.5,"endTime":1,"embedding256":[1],"rho128":[2],"cluster":0})";
    EXPECT_EQ(EmbeddingExportPayload::decode("[" + valid + "]").size(), 1u);
    for (
        const std::string& bad : std::vector<std::string>{
            "{}", "[1]", "[" + valid,
            R"([{"chunkIndex":1,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":0.5,"endTime":1,"embedding256":[1],"rho128":[2]}])",
            R"([{"chunkIndex":1.5,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":0.5,"endTime":1,"embedding256":[1],"rho128":[2],"cluster":0}])",
            R"([{"chunkIndex":1,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":"0","endTime":1,"embedding256":[1],"rho128":[2],"cluster":0}])",
            R"([{"chunkIndex":1,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":0.5,"endTime":1,"embedding256":1,"rho128":[2],"cluster":0}])",
            R"([{"chunkIndex":1,"speakerIndex":0,"startFrame":2,"endFrame":3,"startTime":0.5,"endTime":1,"embedding256":[1],"rho128":[true],"cluster":0}])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(EmbeddingExportPayload::decode(bad), korvane::DecodingError);
    }
}
