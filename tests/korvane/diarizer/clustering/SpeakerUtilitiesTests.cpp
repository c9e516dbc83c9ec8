#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SpeakerFixtures.h"
#include "korvane/diarizer/clustering/SpeakerUtilities.h"
#include "support/CapturingLog.h"

using namespace korvane;
using namespace speakertests;
using platform::sys::Uuid;
using SU = SpeakerUtilities;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> v(std::initializer_list<float> values) {
    return values;
}

}  // namespace

TEST(SpeakerUtilities, CosineDistance) {
    testsupport::CapturingLog log;
    EXPECT_EQ(SU::cosineDistance(v({1, 0}), v({1, 0})), 0);
    EXPECT_EQ(SU::cosineDistance(v({1, 0}), v({-1, 0})), 2);
    EXPECT_EQ(SU::cosineDistance(v({1, 0}), v({0, 1})), 1);
    EXPECT_EQ(SU::cosineDistance(v({1, 0}), v({2, 0})), 0);  // the full formula, as 4 is far from 1
    EXPECT_NEAR(SU::cosineDistance(v({3, 4}), v({4, 3})), 1 - 24.0 / 25, 1e-6);
    EXPECT_TRUE(log.stderrLines().empty());

    EXPECT_EQ(SU::cosineDistance(v({0, 0}), v({1, 0})), inf);
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerUtilities] Zero magnitude embedding detected"));
    EXPECT_EQ(SU::cosineDistance(v({1, 0, 0}), v({1, 0, 0, 0})), inf);
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerUtilities] Invalid embeddings: a.count=3, b.count=4"));
    EXPECT_EQ(SU::cosineDistance(v({}), v({})), inf);
}

TEST(SpeakerUtilities, ValidateEmbedding) {
    testsupport::CapturingLog log;
    EXPECT_TRUE(SU::validateEmbedding(v({0.2f}), 0.1f));
    EXPECT_FALSE(SU::validateEmbedding(v({0.1f}), 0.1f));  // the magnitude must exceed the minimum
    EXPECT_TRUE(log.contains("Low magnitude embedding: 0.1"));
    EXPECT_FALSE(SU::validateEmbedding(v({}), 0.1f));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerUtilities] Empty embedding"));
    EXPECT_FALSE(SU::validateEmbedding(v({1, inf}), 0.1f));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerUtilities] Embedding contains NaN or Inf"));
    EXPECT_FALSE(SU::validateEmbedding(v({1, notANumber}), 0.1f));
}

TEST(SpeakerUtilities, AssignmentRules) {
    struct Case {
        float distance, duration;
        bool assign, update;
        const char* reason;
    };
    const auto config = SU::AssignmentConfig::current();
    for (const auto& c : std::vector<Case>{{0.1f, 2, true, false, "Very high confidence match"},
                                           {0.1f, 4, true, true, "Very high confidence match"},
                                           {0.4f, 5, true, true, "Sufficient confidence and duration"},
                                           {0.5f, 5, true, false, "Sufficient confidence and duration"},
                                           {0.45f, 4, true, true, "Sufficient confidence and duration"},
                                           {0.5f, 0.5f, false, false, "Duration too short"},
                                           {0.65f, 9, false, false, "Distance too far"},
                                           {0.7f, 100, false, false, "Distance too far"},
                                           {1.5f, 0, false, false, "Distance too far"},
                                           {notANumber, 9, false, false, "Distance too far"}}) {
        const auto decision = SU::shouldAssignSpeaker(c.distance, c.duration, config);
        EXPECT_EQ(decision.shouldAssign, c.assign) << c.distance << " " << c.duration;
        EXPECT_EQ(decision.shouldUpdate, c.update) << c.distance << " " << c.duration;
        EXPECT_EQ(decision.reason, c.reason) << c.distance << " " << c.duration;
        if (!std::isnan(c.distance)) {
            EXPECT_EQ(decision.confidence, 1 - c.distance);
        }
    }
    EXPECT_EQ(SU::shouldAssignSpeaker(0.6f, 2, SU::AssignmentConfig::iOS()).reason, "Distance too far");
    const auto mac = SU::AssignmentConfig::macOS();
    EXPECT_EQ(mac.maxDistanceForAssignment, 0.65f);
    EXPECT_EQ(mac.maxDistanceForUpdate, 0.45f);
    EXPECT_EQ(mac.minSpeakerDuration, 4.0f);
    EXPECT_EQ(mac.minSegmentDuration, 1.0f);
}

TEST(SpeakerUtilities, ClosestSpeakerTakesTheFirstOfEqualDistances) {
    testsupport::CapturingLog log;
    const std::vector<Speaker> candidates = {
        Speaker({.id = "zero", .currentEmbedding = v({0, 0}), .duration = 0, .createdAt = at(0), .updatedAt = at(0)}),
        Speaker({.id = "b", .currentEmbedding = v({0, 1}), .duration = 0, .createdAt = at(0), .updatedAt = at(0)}),
        Speaker({.id = "c", .currentEmbedding = v({1, 1}), .duration = 0, .createdAt = at(0), .updatedAt = at(0)}),
        Speaker({.id = "d", .currentEmbedding = v({1, 1}), .duration = 0, .createdAt = at(0), .updatedAt = at(0)})};
    const auto closest = SU::findClosestSpeaker(v({1, 0}), candidates);
    ASSERT_TRUE(closest.speaker);
    EXPECT_EQ(closest.speaker->id(), "c");
    EXPECT_NEAR(closest.distance, 1 - std::sqrt(0.5), 1e-6);

    const auto none = SU::findClosestSpeaker(v({1, 0}), {candidates[0]});
    EXPECT_FALSE(none.speaker);
    EXPECT_EQ(none.distance, inf);
    EXPECT_FALSE(SU::findClosestSpeaker(v({1, 0}), {}).speaker);
}

TEST(SpeakerUtilities, SpeakerCreation) {
    testsupport::CapturingLog log;
    const auto config = SU::AssignmentConfig::macOS();
    auto tooShort = SU::validateSpeakerCreation("1", std::nullopt, 0.5f, v({3, 4}), config);
    ASSERT_TRUE(std::holds_alternative<SU::SpeakerCreationFailure>(tooShort));
    EXPECT_EQ(std::get<SU::SpeakerCreationFailure>(tooShort).reason, "Duration 0.5 < minimum 4.0");
    auto faint = SU::validateSpeakerCreation("1", std::nullopt, 5, v({0.05f, 0.05f}), config);
    EXPECT_EQ(std::get<SU::SpeakerCreationFailure>(faint).reason, "Invalid embedding: failed quality checks");
    auto fine = SU::validateSpeakerCreation("7", std::nullopt, 4, v({3, 4}), config, at(3));
    const auto& params = std::get<SU::SpeakerCreationParams>(fine);
    EXPECT_EQ(params.name, "Speaker 7");
    EXPECT_EQ(params.embedding, v({0.6f, 0.8f}));
    EXPECT_EQ(params.createdAt, at(3));
    EXPECT_EQ(params.updatedAt, at(3));

    EXPECT_FALSE(SU::createSpeaker("1", std::string("x"), 0.5f, v({3, 4}), config));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerUtilities] Failed to create speaker: Duration 0.5 < minimum 4.0"));
    const auto created = SU::createSpeaker("9", std::string("Nine"), 6, v({0, 2}), config, at(4));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id(), "9");
    EXPECT_EQ(created->name, "Nine");
    EXPECT_EQ(created->currentEmbedding, v({0, 1}));
    EXPECT_EQ(created->duration, 6);
    EXPECT_EQ(created->createdAt, at(4));
    EXPECT_EQ(created->updateCount, 1);
    EXPECT_FALSE(created->isPermanent);
    EXPECT_TRUE(created->rawEmbeddings.empty());
}

TEST(SpeakerUtilities, EmbeddingBlend) {
    testsupport::CapturingLog log;
    const auto blended = SU::updateEmbedding(v({2, 0}), v({0, 3}), 0.5f);
    ASSERT_TRUE(blended);
    EXPECT_NEAR((*blended)[0], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR((*blended)[1], std::sqrt(0.5), 1e-6);
    for (const auto& [current, next] :
         std::vector<std::pair<std::vector<float>, std::vector<float>>>{{v({}), v({})}, {v({1, 0}), v({1})}, {v({1, 0}), v({0.01f, 0})}}) {
        log.clear();
        EXPECT_FALSE(SU::updateEmbedding(current, next, 0.9f));
        EXPECT_TRUE(log.contains("Invalid embeddings for update"));
    }
}

TEST(SpeakerUtilities, HistoryListsAndMerges) {
    testsupport::CapturingLog log;
    const auto three = history(3, 0);
    const auto full = SU::addRawEmbedding(three, Uuid::random(), v({0, 0, 2}), at(9), 3);
    ASSERT_TRUE(full);
    EXPECT_EQ(stamps(full->updated), (std::vector<double>{1, 2, 9}));
    EXPECT_TRUE(full->shouldRecalculate);
    EXPECT_EQ(full->updated.back().embedding(), v({0, 0, 1}));
    const auto first = SU::addRawEmbedding({}, Uuid::random(), v({1}), at(0), 3);
    EXPECT_EQ(first->updated.size(), 1u);
    EXPECT_FALSE(first->shouldRecalculate);
    const auto second = SU::addRawEmbedding(first->updated, Uuid::random(), v({1}), at(0), 3);
    EXPECT_EQ(second->updated.size(), 2u);
    EXPECT_FALSE(second->shouldRecalculate);
    const auto id = Uuid::random();
    EXPECT_FALSE(SU::addRawEmbedding(three, id, v({0.01f}), at(0), 3));
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerUtilities] Invalid embedding for segment " + id.string()));

    auto removal = SU::removeRawEmbedding(three, three[1].segmentId());
    EXPECT_EQ(stamps(removal.updated), (std::vector<double>{0, 2}));
    EXPECT_EQ(removal.removed->segmentId(), three[1].segmentId());
    EXPECT_TRUE(removal.shouldRecalculate);
    EXPECT_FALSE(SU::removeRawEmbedding({three[0]}, three[0].segmentId()).shouldRecalculate);
    auto nothing = SU::removeRawEmbedding(three, Uuid::random());
    EXPECT_EQ(nothing.updated.size(), 3u);
    EXPECT_FALSE(nothing.removed);
    EXPECT_FALSE(nothing.shouldRecalculate);

    auto merged = SU::mergeSpeakers(history(40, 0), 1.5f, history(20, 100), 2.5f, 50);
    const auto kept = stamps(merged.mergedRaw);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), 119);
    EXPECT_EQ(kept.back(), 10);
    EXPECT_EQ(merged.mergedDuration, 4);
    ASSERT_TRUE(merged.newMainEmbedding);
    auto small = SU::mergeSpeakers(history(2, 10), 1, history(1, 0, 5), 1, 50);
    EXPECT_EQ(stamps(small.mergedRaw), (std::vector<double>{10, 11, 0}));
    EXPECT_FALSE(SU::mergeSpeakers({}, 1, {}, 1, 50).newMainEmbedding);
}

TEST(SpeakerUtilities, SegmentUpdate) {
    testsupport::CapturingLog log;
    const auto id = Uuid::random();
    EXPECT_FALSE(SU::updateSpeakerWithSegment(axis(0, 2), {}, 1, axis(1, 2), 0.5f, id, 0.9f, 1));
    EXPECT_FALSE(SU::updateSpeakerWithSegment(axis(0, 2), {}, 1, v({0.05f, 0}), 2, id, 0.9f, 1));
    const auto result = SU::updateSpeakerWithSegment(axis(0, 2), history(2, 0, 0), 1, v({0, 5}), 2, id, 0.5f, 1, at(7));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->updatedMainEmbedding);
    EXPECT_NEAR((*result->updatedMainEmbedding)[0], std::sqrt(0.5), 1e-6);
    EXPECT_EQ(stamps(result->updatedRawEmbeddings), (std::vector<double>{0, 1, 7}));
    EXPECT_EQ(result->updatedRawEmbeddings.back().segmentId(), id);
    EXPECT_EQ(result->updatedDuration, 3);
    EXPECT_TRUE(result->shouldRecalculate);
    // A main embedding of another length cannot be blended.
    const auto unblended = SU::updateSpeakerWithSegment(v({1, 0, 0}), {}, 0, v({0, 5}), 2, id, 0.5f, 1);
    ASSERT_TRUE(unblended);
    EXPECT_FALSE(unblended->updatedMainEmbedding);
    EXPECT_FALSE(unblended->shouldRecalculate);
}

TEST(SpeakerUtilities, AverageEmbeddings) {
    const auto mean = SU::averageEmbeddings({v({1, 0}), v({0, 1}), v({1, 1, 1})});
    ASSERT_TRUE(mean);
    EXPECT_NEAR((*mean)[0], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR((*mean)[1], std::sqrt(0.5), 1e-7);
    EXPECT_FALSE(SU::averageEmbeddings({}));
    EXPECT_FALSE(SU::averageEmbeddings({v({}), v({1})}));
}
