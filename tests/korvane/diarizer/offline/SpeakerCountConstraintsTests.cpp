#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane/diarizer/offline/clustering/KMeansClustering.h"
#include "korvane/diarizer/offline/clustering/SpeakerCountConstraints.h"
#include "korvane/diarizer/offline/clustering/VBxClustering.h"
#include "support/CapturingLog.h"

using korvane::KMeansClustering;
using korvane::SpeakerCountConstraints;
using korvane::VBxOutput;

namespace {

using Rows = std::vector<std::vector<double>>;
constexpr auto none = std::nullopt;

}  // namespace

TEST(SpeakerCountConstraints, ResolveClampsToTheEmbeddingCount) {
    struct Case {
        int numEmbeddings;
        std::optional<int> numSpeakers, minSpeakers, maxSpeakers;
        SpeakerCountConstraints expected;
    };
    const Case cases[] = {
        {10, none, none, none, {none, 1, 10}}, {10, 3, none, none, {3, 3, 3}},
        {10, 20, none, none, {10, 10, 10}},    {10, 3, 1, 8, {3, 3, 3}},  // the exact count wins over the bounds
        {10, none, 2, 4, {none, 2, 4}},        {10, none, 12, none, {10, 10, 10}},
        {10, none, none, 1, {1, 1, 1}},        {10, none, -4, 0, {1, 1, 1}},
        {0, none, none, none, {1, 1, 1}},      {1, 5, none, none, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        testsupport::CapturingLog log;
        EXPECT_EQ(SpeakerCountConstraints::resolve(c.numEmbeddings, c.numSpeakers, c.minSpeakers, c.maxSpeakers), c.expected)
            << c.numEmbeddings << " " << c.numSpeakers.value_or(-1) << " " << c.minSpeakers.value_or(-1) << " "
            << c.maxSpeakers.value_or(-1);
        EXPECT_TRUE(log.stderrLines().empty());
    }

    testsupport::CapturingLog log;
    EXPECT_EQ(SpeakerCountConstraints::resolve(10, none, 5, 2), (SpeakerCountConstraints{2, 2, 2}));
    ASSERT_EQ(log.messages(), (std::vector<std::string>{"minSpeakers (5) > maxSpeakers (2); clamping minSpeakers to 2",
                                                        "Resolved constraints: numSpeakers=2, min=2, max=2"}));
    EXPECT_EQ(log.entries()[0].category, "SpeakerCountConstraints");
    EXPECT_EQ(log.stderrLines().size(), 1u);  // the warning
    log.clear();
    SpeakerCountConstraints::resolve(10, none, none, none);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Resolved constraints: numSpeakers=nil, min=1, max=10"});
}

TEST(SpeakerCountConstraints, RefineReClustersOnlyOutsideTheBounds) {
    korvane::OfflineDiarizerConfig config;
    const korvane::VBxClustering vbx(config, korvane::PLDATransform(nullptr, std::vector<double>(2, 1.0)));
    const Rows rho = {{1, 0}, {0.9, 0.1}, {0, 1}, {0.1, 0.9}, {-1, 0}, {-0.9, -0.1}};
    const Rows training = {{1, 0, 0}, {1, 0.1, 0}, {0, 1, 0}, {0.1, 1, 0}, {0, 0, 1}, {0, 0.1, 1}};
    const std::vector<int> threeClusters = {0, 0, 1, 1, 2, 2};
    const std::vector<int> oneCluster(6, 0);
    const std::optional<SpeakerCountConstraints> twoToFour = SpeakerCountConstraints{none, 2, 4};

    const auto previous = KMeansClustering::setSeedSource([] { return std::uint64_t{99}; });
    struct Case {
        const char* what;
        std::vector<int> labels;
        std::optional<SpeakerCountConstraints> constraints;
        std::optional<int> target;
        std::string log;
    };
    const Case cases[] = {
        {"no constraints", oneCluster, none, none, ""},
        {"inside the bounds", threeClusters, twoToFour, none, ""},
        {"below the bounds", oneCluster, twoToFour, 2, "Speaker count 1 outside bounds [2, 4]; re-clustering to 2"},
        {"above the bounds", threeClusters, SpeakerCountConstraints{none, 1, 2}, 2,
         "Speaker count 3 outside bounds [1, 2]; re-clustering to 2"},
        {"an exact count", oneCluster, SpeakerCountConstraints{3, 3, 3}, 3, "Speaker count 1 outside bounds [3, 3]; re-clustering to 3"},
    };
    for (const Case& c : cases) {
        const VBxOutput plain = vbx.refine(rho, c.labels);
        testsupport::CapturingLog log;
        const VBxOutput out = vbx.refineWithConstraints(rho, training, c.labels, c.constraints);
        EXPECT_EQ(out.gamma, plain.gamma) << c.what;
        EXPECT_EQ(out.pi, plain.pi);
        EXPECT_EQ(out.elbos, plain.elbos);
        if (!c.target) {
            EXPECT_EQ(out.hardClusters, plain.hardClusters) << c.what;
            EXPECT_EQ(out.numClusters, plain.numClusters);
            EXPECT_TRUE(out.centroids.empty());
            EXPECT_FALSE(out.wasAdjusted);
            EXPECT_FALSE(out.originalClusterCount);
            EXPECT_FALSE(log.contains("outside bounds")) << c.what;
            continue;
        }
        // The seed source decides the k-means run.
        const auto kmeans = KMeansClustering::clusterWithCentroids(training, *c.target, 100, 99);
        EXPECT_EQ(out.hardClusters, std::vector<std::vector<int>>{kmeans.clusters}) << c.what;
        EXPECT_EQ(out.centroids, kmeans.centroids);
        EXPECT_EQ(out.numClusters, *c.target);
        EXPECT_TRUE(out.wasAdjusted);
        EXPECT_EQ(out.originalClusterCount, plain.numClusters);
        EXPECT_TRUE(log.contains(c.log)) << c.what;
        const auto entries = log.entries();
        const bool infoLogged = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
            return e.message == c.log && e.type == platform::log::OsLogType::info && e.category == "OfflineVBx";
        });
        EXPECT_TRUE(infoLogged) << c.what;
    }
    KMeansClustering::setSeedSource(previous);
}
