#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/diarizer/offline/core/OfflineReconstruction.h"
#include "support/CapturingLog.h"

using korvane::OfflineReconstruction;
using korvane::SegmentationOutput;
using korvane::TimedSpeakerSegment;

namespace {

using Frames = std::vector<std::vector<float>>;

// Windows of `frames` weight rows each; frame duration `e`, starts from `offsets`.
SegmentationOutput segmentation(std::vector<Frames> windows, double e, std::vector<double> offsets, int speakers = 3) {
    SegmentationOutput output;
    output.numChunks = static_cast<int>(windows.size());
    output.numFrames = 0;
    for (const auto& w : windows) output.numFrames = std::max(output.numFrames, static_cast<int>(w.size()));
    output.numSpeakers = speakers;
    output.speakerWeights = std::move(windows);
    output.chunkOffsets = std::move(offsets);
    output.frameDuration = e;
    return output;
}

OfflineReconstruction reconstruction(bool exclusive = true) {
    OfflineReconstruction r;
    r.config.postProcessing.exclusiveSegments = exclusive;
    return r;
}

struct Span {
    std::string speaker;
    float start, end;
};

std::vector<Span> spans(const std::vector<TimedSpeakerSegment>& segments) {
    std::vector<Span> result;
    for (const auto& s : segments) result.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
    return result;
}

void expectSpans(const std::vector<TimedSpeakerSegment>& segments, const std::vector<Span>& expected) {
    const auto actual = spans(segments);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].speaker, expected[i].speaker);
        EXPECT_FLOAT_EQ(actual[i].start, expected[i].start);
        EXPECT_FLOAT_EQ(actual[i].end, expected[i].end);
    }
}

TimedSpeakerSegment segment(std::string speaker, float start, float end, float quality = 1.0f, std::vector<float> embedding = {}) {
    return {std::move(speaker), std::move(embedding), start, end, quality};
}

}  // namespace

TEST(OfflineReconstruction, WindowFramesMapOntoTheGlobalGridFrameByFrame) {
    // One window of 589 frames of 10/589 s: frame k is global frame k.
    const double e = 10.0 / 589;
    Frames frames(589, {0, 0, 0});
    for (int k = 100; k < 300; ++k) frames[k] = {0.75f, 0, 0};
    const auto segments = reconstruction().buildSegments(segmentation({frames}, e, {0.0}), {{0, -2, -2}}, {{1.0, 2.0}});
    expectSpans(segments, {{"S1", float(e * 100), float(e * 300)}});
    EXPECT_FLOAT_EQ(segments[0].qualityScore, 0.75f);
    EXPECT_EQ(segments[0].embedding, (std::vector<float>{1.0f, 2.0f}));
}

TEST(OfflineReconstruction, HalfWayFramesGoToTheLaterGlobalFrame) {
    // The second window starts at 2.5 frames: its frames land on 3, 4, 5 and 6, not 2 … 5.
    const Frames speech(4, {1, 0, 0});
    const auto segments = reconstruction().buildSegments(segmentation({Frames{}, speech}, 1.0, {0.0, 2.5}), {{}, {0, -2, -2}}, {{1.0}});
    expectSpans(segments, {{"S1", 3, 7}});
}

TEST(OfflineReconstruction, SpeakerCountRoundsTiesToEvenAndOnlyActiveClustersSpeak) {
    struct Case {
        const char* name;
        std::vector<float> weights;
        std::vector<int> clusters;
        std::vector<std::string> speakers;
    };
    const std::vector<Case> cases = {
        {"1.5 gives two", {1, 0.5f, 0}, {0, 1, 2}, {"S1", "S2"}},
        {"2.5 gives two, not three", {1, 1, 0.5f}, {0, 1, 2}, {"S1", "S2"}},
        {"1.4 gives one", {1, 0.4f, 0}, {0, 1, 2}, {"S1"}},
        // Two voices heard, both assigned to one cluster: the silent clusters stay silent.
        {"count above the active clusters", {1, 1, 0}, {0, 0, -2}, {"S1"}},
        {"unassigned slots count as activity only", {1, 1, 1}, {-2, 1, 7}, {"S2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments =
            reconstruction(false).buildSegments(segmentation({Frames(4, c.weights)}, 1.0, {0.0}), {c.clusters}, {{1.0}, {2.0}, {3.0}});
        std::vector<std::string> speakers;
        for (const auto& s : segments) {
            speakers.push_back(s.speakerId);
            EXPECT_FLOAT_EQ(s.startTimeSeconds, 0);
            EXPECT_FLOAT_EQ(s.endTimeSeconds, 4);
        }
        EXPECT_EQ(speakers, c.speakers);
    }
}

TEST(OfflineReconstruction, LogsTheSpeakerCountHistogram) {
    testsupport::CapturingLog log;
    Frames frames = {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    reconstruction().buildSegments(segmentation({frames}, 1.0, {0.0}), {{0, 1, -2}}, {{1.0}, {2.0}});
    EXPECT_TRUE(log.contains("Speaker-count histogram 0:1, 1:2, 2:1"));
}

TEST(OfflineReconstruction, ClustersOutsideTheCentroidsAreIgnored) {
    const Frames frames(3, {1, 1, 0});
    // No centroids: only cluster 0 exists, with an empty embedding.
    auto segments = reconstruction().buildSegments(segmentation({frames}, 1.0, {0.0}), {{1, 0, -2}}, {});
    expectSpans(segments, {{"S1", 0, 3}});
    EXPECT_TRUE(segments[0].embedding.empty());
    // Two centroids: cluster 4 is nobody.
    segments = reconstruction().buildSegments(segmentation({frames}, 1.0, {0.0}), {{4, 1, -2}}, {{1.0}, {2.0}});
    expectSpans(segments, {{"S2", 0, 3}});
    // Windows without a cluster row assign nobody.
    EXPECT_TRUE(reconstruction().buildSegments(segmentation({frames}, 1.0, {0.0}), {}, {{1.0}}).empty());
}

TEST(OfflineReconstruction, DegenerateInputGivesNoSegments) {
    const Frames frames(3, {1, 0, 0});
    EXPECT_TRUE(reconstruction().buildSegments(segmentation({}, 1.0, {}), {}, {{1.0}}).empty());
    EXPECT_TRUE(reconstruction().buildSegments(segmentation({frames}, 0.0, {0.0}), {{0}}, {{1.0}}).empty());
    EXPECT_TRUE(reconstruction().buildSegments(segmentation({frames}, -1.0, {0.0}), {{0}}, {{1.0}}).empty());
}

TEST(OfflineReconstruction, OffsetsMissingFromTheListFollowTheWindowDuration) {
    auto r = reconstruction();
    r.config.segmentation.windowDurationSeconds = 3.0;
    const Frames silence(3, {0, 0, 0}), speech(3, {1, 0, 0});
    const auto segments = r.buildSegments(segmentation({silence, speech}, 1.0, {0.0}), {{0}, {0}}, {{1.0}});
    expectSpans(segments, {{"S1", 3, 6}});
}

TEST(OfflineReconstruction, MergesNeighboursOfOneSpeakerAcrossShortGaps) {
    const auto r = reconstruction();
    const auto first = segment("S1", 0, 2, 0.5f), second = segment("S1", 2.05f, 4, 1.0f);
    auto merged = r.mergeSegments({second, first}, 0.1);
    expectSpans(merged, {{"S1", 0, 4}});
    EXPECT_NE(merged[0].id, first.id);
    EXPECT_NE(merged[0].id, second.id);
    const double a = 2.0f, b = 4.0f - 2.05f;
    EXPECT_FLOAT_EQ(merged[0].qualityScore, float((a * 0.5 + b * 1.0) / (a + b)));

    // Another speaker starting between them keeps them apart.
    expectSpans(r.mergeSegments({first, segment("S2", 1, 3), second}, 0.1), {{"S1", 0, 2}, {"S2", 1, 3}, {"S1", 2.05f, 4}});
    // A gap above the threshold keeps them apart; overlapping segments merge.
    expectSpans(r.mergeSegments({first, segment("S1", 2.2f, 4)}, 0.1), {{"S1", 0, 2}, {"S1", 2.2f, 4}});
    expectSpans(r.mergeSegments({segment("S1", 0, 5), segment("S1", 1, 3)}, 0.1), {{"S1", 0, 5}});
    // Zero-length segments average their qualities.
    EXPECT_FLOAT_EQ(r.mergeSegments({segment("S1", 1, 1, 0.2f), segment("S1", 1, 1, 0.6f)}, 0.1)[0].qualityScore, 0.4f);
}

TEST(OfflineReconstruction, DropsShortSegmentsAndTrimsOverlaps) {
    const auto r = reconstruction();
    // Shorter than 1 s is dropped, even as the speaker's only speech.
    expectSpans(r.sanitize({segment("S2", 3, 3.9f), segment("S1", 0, 1)}), {{"S1", 0, 1}});

    auto trimmed = r.sanitize({segment("S2", 3, 7, 1.0f), segment("S1", 0, 5, 0.8f)});
    expectSpans(trimmed, {{"S1", 0, 5}, {"S2", 5, 7}});
    EXPECT_FLOAT_EQ(trimmed[0].qualityScore, 0.8f);
    EXPECT_FLOAT_EQ(trimmed[1].qualityScore, 0.5f);
    // A remainder of 0.5 s is too short to keep.
    expectSpans(r.sanitize({segment("S1", 0, 5), segment("S2", 3, 5.5f)}), {{"S1", 0, 5}});
    // A long segment also removes later ones starting inside it.
    expectSpans(r.sanitize({segment("S1", 0, 10), segment("S2", 2, 4), segment("S3", 6, 12)}), {{"S1", 0, 10}, {"S3", 10, 12}});

    const auto overlapping = reconstruction(false).sanitize({segment("S1", 0, 5), segment("S2", 3, 7)});
    expectSpans(overlapping, {{"S1", 0, 5}, {"S2", 3, 7}});
}

TEST(OfflineReconstruction, SpeakerDatabaseIsTheMeanEmbeddingPerSpeaker) {
    testsupport::CapturingLog log;
    const auto database = reconstruction().buildSpeakerDatabase(
        {segment("S1", 0, 1, 1, {1, 3}), segment("S2", 0, 9, 1, {7}), segment("S1", 5, 9, 1, {3, 5}), segment("S1", 9, 10, 1, {9})});
    ASSERT_EQ(database.size(), 2u);
    EXPECT_EQ(database.at("S1"), (std::vector<float>{2, 4}));
    EXPECT_EQ(database.at("S2"), (std::vector<float>{7}));
    EXPECT_TRUE(log.contains("Skipping an embedding of 1 values for speaker S1"));
}
