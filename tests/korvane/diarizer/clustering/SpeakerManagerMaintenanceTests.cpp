#include <gtest/gtest.h>

#include "SpeakerFixtures.h"
#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "support/CapturingLog.h"
#include "support/ManualClock.h"

using namespace korvane;
using namespace speakertests;
using platform::sys::Uuid;

namespace {

class SpeakerMaintenanceTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    SpeakerManager db{0.84f, 0.56f, 1.0f, 2.0f, clock};
    testsupport::CapturingLog log;

    void add(const std::string& id, std::vector<float> embedding = axis(0), bool permanent = false, std::size_t entries = 0,
             double firstStamp = 0) {
        Speaker speaker({.id = id,
                         .currentEmbedding = embedding,
                         .duration = 1,
                         .createdAt = clock->now(),
                         .updatedAt = clock->now(),
                         .isPermanent = permanent});
        speaker.rawEmbeddings = history(entries, firstStamp);
        db.upsertSpeaker(speaker);
    }
};

}  // namespace

TEST_F(SpeakerMaintenanceTest, Permanence) {
    add("b");
    add("a");
    db.makeSpeakerPermanent("b");
    db.makeSpeakerPermanent("a");
    EXPECT_EQ(db.permanentSpeakerIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log.contains("Marking speaker b as permanent."));
    db.revokePermanence("a");
    EXPECT_TRUE(log.contains("Revoking permanence from speaker a."));
    EXPECT_EQ(db.permanentSpeakerIds(), (std::vector<std::string>{"b"}));
    db.makeSpeakerPermanent("zed");
    db.revokePermanence("zed");
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] Failed to mark speaker zed as permanent (speaker not found)."));
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] Failed to revoke permanence from speaker zed (speaker not found)."));
    db.resetPermanentFlags();
    EXPECT_TRUE(db.permanentSpeakerIds().empty());
}

TEST_F(SpeakerMaintenanceTest, MergeSpeaker) {
    add("src", axis(0), true, 40, 0);
    add("dst", axis(1), false, 20, 100);
    db.mergeSpeaker("src", "dst", std::nullopt, true);  // a permanent source stops it
    EXPECT_EQ(db.speakerCount(), 2u);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"src", "src"}, {"nope", "dst"}, {"src", "nope"}}) {
        db.mergeSpeaker(from, to, std::nullopt, false);
        EXPECT_EQ(db.speakerCount(), 2u);
    }

    clock->advance(std::chrono::seconds(5));
    db.mergeSpeaker("src", "dst", std::string("Merged"), false);
    EXPECT_FALSE(db.hasSpeaker("src"));
    const Speaker* dst = db.getSpeaker("dst");
    const auto kept = stamps(dst->rawEmbeddings);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), 119);
    EXPECT_EQ(kept.back(), 10);
    EXPECT_EQ(dst->duration, 2);
    EXPECT_EQ(dst->updateCount, 2);
    EXPECT_EQ(dst->name, "Merged");
    EXPECT_FALSE(dst->isPermanent);
    EXPECT_EQ(dst->updatedAt, clock->now());
}

TEST_F(SpeakerMaintenanceTest, MergeablePairs) {
    add("a", axis(0), true);
    add("b", atDistance(0.1f), true);
    add("c", axis(5));
    EXPECT_TRUE(db.findMergeablePairs(0.05f, false).empty());
    const auto both = db.findMergeablePairs(std::nullopt, false);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].speakerToMerge, "a");
    EXPECT_EQ(both[0].destination, "b");
    EXPECT_TRUE(db.findMergeablePairs(std::nullopt, true).empty());
    EXPECT_TRUE(log.contains("findMergeablePairs: Skipping a and b as both are permanent"));

    // A permanent speaker stays the destination, whichever comes first.
    db.revokePermanence("a");
    auto pairs = db.findMergeablePairs(std::nullopt, true);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].speakerToMerge, "a");
    EXPECT_EQ(pairs[0].destination, "b");
    db.makeSpeakerPermanent("a");
    db.revokePermanence("b");
    pairs = db.findMergeablePairs(std::nullopt, true);
    EXPECT_EQ(pairs[0].speakerToMerge, "b");
    EXPECT_EQ(pairs[0].destination, "a");
}

TEST_F(SpeakerMaintenanceTest, Removals) {
    add("keep", axis(0), true);
    add("gone", axis(1));
    db.removeSpeaker("keep", true);
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] Failed to remove speaker: keep (Speaker is permanent)"));
    db.removeSpeaker("keep", false);
    EXPECT_FALSE(db.hasSpeaker("keep"));
    EXPECT_TRUE(log.contains("Removing speaker: keep"));
    db.removeSpeaker("missing", true);
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] Failed to remove speaker: missing (Speaker not found)"));

    add("old", axis(2));
    add("stays", axis(3), true);
    clock->advance(std::chrono::seconds(1));
    add("new", axis(4));
    const auto next = db.nextSpeakerId();
    db.removeSpeakersInactive(0.0, true);
    EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"new", "stays"}));
    EXPECT_TRUE(log.contains("Removing speaker gone due to inactivity"));
    EXPECT_TRUE(log.contains("Removing speaker old due to inactivity"));
    db.removeSpeakersInactive(clock->now() + std::chrono::seconds(1), false);
    EXPECT_EQ(db.speakerCount(), 0u);
    EXPECT_EQ(db.nextSpeakerId(), next);

    add("x", axis(0), true);
    add("y", axis(1));
    std::vector<std::string> asked;
    db.removeSpeakers([&](const Speaker& s) {
        asked.push_back(s.id());
        return true;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"y"}));
    EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(log.contains("Removing speaker y based on predicate"));
    db.removeSpeakers([](const Speaker&) { return true; }, false);
    EXPECT_EQ(db.speakerCount(), 0u);
}

TEST_F(SpeakerMaintenanceTest, ReassignSegment) {
    add("from", axis(0), false, 2, 0);
    add("to", axis(9), false, 1, 50);
    const Speaker before = *db.getSpeaker("from");
    const Uuid moved = before.rawEmbeddings[0].segmentId();

    EXPECT_TRUE(db.reassignSegment(moved, "from", "to"));
    EXPECT_EQ(log.messages().back(), "Reassigned segment " + moved.string() + " from from to to");
    const Speaker* from = db.getSpeaker("from");
    const Speaker* to = db.getSpeaker("to");
    EXPECT_EQ(from->rawEmbeddings.size(), 1u);
    ASSERT_EQ(to->rawEmbeddings.size(), 2u);
    EXPECT_EQ(to->rawEmbeddings.back().segmentId(), moved);
    // Neither main embedding nor anything else follows the move.
    EXPECT_EQ(from->currentEmbedding, axis(0));
    EXPECT_EQ(to->currentEmbedding, axis(9));
    EXPECT_EQ(to->updatedAt, before.updatedAt);

    EXPECT_FALSE(db.reassignSegment(moved, "from", "to"));
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] Segment " + moved.string() + " not found in speaker from"));
    EXPECT_FALSE(db.reassignSegment(moved, "ghost", "to"));
    EXPECT_TRUE(log.contains("[WARN] [Korvane.SpeakerManager] One or both speakers not found: from=ghost, to=to"));
    // The same speaker on both sides changes nothing.
    EXPECT_FALSE(db.reassignSegment(moved, "to", "to"));
    EXPECT_EQ(db.getSpeaker("to")->rawEmbeddings.size(), 2u);
}

TEST_F(SpeakerMaintenanceTest, StatisticsAndNames) {
    const auto empty = db.getGlobalSpeakerStats();
    EXPECT_EQ(empty.totalSpeakers, 0);
    EXPECT_EQ(empty.averageConfidence, 0);
    EXPECT_TRUE(log.messages().empty());

    add("10", axis(0), false, 1);
    EXPECT_FLOAT_EQ(db.getGlobalSpeakerStats().averageConfidence, 0.1f);
    add("2", axis(1));
    add("alice", axis(2));
    for (const auto& [id, count] : std::vector<std::pair<std::string, std::int64_t>>{{"10", 1}, {"2", 2}, {"alice", 30}}) {
        Speaker s = *db.getSpeaker(id);
        s.updateCount = count;
        s.duration = 1.25f;
        db.upsertSpeaker(s);
    }
    const auto stats = db.getGlobalSpeakerStats();
    EXPECT_EQ(stats.totalSpeakers, 3);
    EXPECT_EQ(stats.totalDuration, 3.75f);
    EXPECT_EQ(stats.averageConfidence, 1.0f);
    EXPECT_EQ(stats.speakersWithHistory, 1);
    EXPECT_EQ(log.messages().back(), "Global stats - Speakers: 3, Duration: 3.8s, Avg confidence: 1.10, With history: 1");
    EXPECT_EQ(db.getCurrentSpeakerNames(), (std::vector<std::string>{"10", "2", "alice"}));
}
