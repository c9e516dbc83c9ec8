#include <gtest/gtest.h>

#include <limits>

#include "SpeakerFixtures.h"
#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "korvane/diarizer/clustering/SpeakerUtilities.h"
#include "support/CapturingLog.h"
#include "support/ManualClock.h"

using namespace korvane;
using namespace speakertests;
using Mode = SpeakerInitializationMode;

namespace {

constexpr auto largest = std::numeric_limits<std::int64_t>::max();

class SpeakerManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    SpeakerManager db{0.84f, 0.56f, 1.0f, 2.0f, clock};
    testsupport::CapturingLog log;

    Speaker record(const std::string& id, std::vector<float> embedding = axis(0), bool permanent = false) {
        return Speaker(
            {.id = id, .currentEmbedding = embedding, .duration = 1, .createdAt = at(0), .updatedAt = at(0), .isPermanent = permanent});
    }
};

}  // namespace

TEST_F(SpeakerManagerTest, FirstEmbeddingCreatesSpeakerOne) {
    const Speaker* speaker = db.assignSpeaker(scaled(axis(3), 4), 1.0f);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->id(), "1");
    EXPECT_EQ(speaker->name, "Speaker 1");
    EXPECT_EQ(speaker->currentEmbedding, axis(3));
    EXPECT_EQ(speaker->duration, 1.0f);
    ASSERT_EQ(speaker->rawEmbeddings.size(), 1u);
    EXPECT_EQ(speaker->rawEmbeddings[0].embedding(), axis(3));
    EXPECT_EQ(speaker->createdAt, clock->now());
    EXPECT_EQ(db.nextSpeakerId(), 2);
    EXPECT_EQ(db.highestSpeakerId(), 1);
    EXPECT_EQ(log.messages().back(), "Created new speaker 1 (distance to closest: inf)");

    // The next far voice becomes speaker 2; the distance is printed in its shortest form.
    ASSERT_EQ(db.assignSpeaker(axis(4), 3)->id(), "2");
    EXPECT_EQ(log.messages().back(), "Created new speaker 2 (distance to closest: 1.0)");
    EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(SpeakerManagerTest, DistanceDecidesUpdateDurationOrNothing) {
    db.assignSpeaker(axis(0), 5);
    clock->advance(std::chrono::seconds(10));

    // 0.3 < 0.56: a history entry, a blended embedding, more duration and one more update.
    const Speaker* close = db.assignSpeaker(atDistance(0.3f), 2);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->id(), "1");
    EXPECT_EQ(close->rawEmbeddings.size(), 2u);
    EXPECT_NE(close->currentEmbedding, axis(0));
    EXPECT_EQ(close->duration, 7);
    EXPECT_EQ(close->updateCount, 2);
    EXPECT_EQ(close->updatedAt, clock->now());

    // 0.7 lies between the thresholds: only the duration and the date.
    const Speaker before = *db.getSpeaker("1");
    clock->advance(std::chrono::seconds(10));
    const Speaker* joined = db.assignSpeaker(atDistance(0.7f, 2), 1);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->duration, 8);
    EXPECT_EQ(joined->updatedAt, clock->now());
    EXPECT_EQ(joined->updateCount, 2);
    EXPECT_EQ(joined->rawEmbeddings.size(), 2u);
    EXPECT_EQ(joined->currentEmbedding, before.currentEmbedding);

    // 0.9 with too little speech: nothing at all.
    EXPECT_FALSE(db.assignSpeaker(atDistance(0.9f, 3), 0.5f));
    EXPECT_EQ(log.messages().back(), "Audio segment too short (0.5s) to create new speaker");
    EXPECT_EQ(db.speakerCount(), 1u);
    EXPECT_EQ(db.nextSpeakerId(), 2);
}

TEST_F(SpeakerManagerTest, ThresholdEdgesAndOverrides) {
    db.assignSpeaker(axis(0), 5);
    db.speakerThreshold = 1;
    // Exactly at the threshold: no join in assignSpeaker, a match in the look-ups.
    EXPECT_EQ(db.findSpeaker(axis(1)).id, "1");
    EXPECT_EQ(db.findSpeaker(axis(1)).distance, 1);
    EXPECT_EQ(db.findMatchingSpeakers(axis(1)).size(), 1u);
    EXPECT_EQ(db.assignSpeaker(axis(1), 5)->id(), "2");
    EXPECT_FALSE(db.findSpeaker(atDistance(0.9f, 3), 0.5f).id);
    EXPECT_EQ(db.findSpeaker(atDistance(0.9f, 3), 0.5f).distance, std::numeric_limits<float>::infinity());

    // An override of 0 never matches.
    EXPECT_EQ(db.assignSpeaker(axis(0), 5, 1, 0.0f)->id(), "3");

    const auto matches = db.findMatchingSpeakers(axis(0), 2.0f);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].id, "1");  // distance 0, then "3" at 0 keeps the dictionary order
    EXPECT_EQ(matches[1].id, "3");
    EXPECT_EQ(matches[2].id, "2");
    EXPECT_EQ(db.findSpeakers([](const Speaker& s) { return s.id() != "2"; }), (std::vector<std::string>{"1", "3"}));
}

TEST_F(SpeakerManagerTest, RefusedEmbeddings) {
    EXPECT_FALSE(db.assignSpeaker(std::vector<float>(255, 1.0f), 5));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerManager] Invalid embedding size: 255"));

    // An all-zero embedding never joins, but long speech still creates a speaker with it.
    db.assignSpeaker(axis(0), 5);
    log.clear();
    const Speaker* silent = db.assignSpeaker(std::vector<float>(256, 0.0f), 5);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->id(), "2");
    EXPECT_EQ(silent->currentEmbedding, std::vector<float>(256, 0.0f));
    EXPECT_TRUE(silent->rawEmbeddings.empty());
    EXPECT_TRUE(log.contains("Zero magnitude embedding detected"));
    EXPECT_EQ(db.assignSpeaker(std::vector<float>(256, 0.0f), 5)->id(), "3");
}

TEST_F(SpeakerManagerTest, UpsertNumbering) {
    db.assignSpeaker(axis(0), 5);
    db.assignSpeaker(axis(1), 5);
    db.upsertSpeaker(record("12"));
    EXPECT_EQ(db.nextSpeakerId(), 13);
    EXPECT_EQ(db.highestSpeakerId(), 12);
    EXPECT_EQ(log.messages().back(), "Inserted new speaker: 12");
    EXPECT_EQ(db.assignSpeaker(axis(2), 5)->id(), "13");

    db.upsertSpeaker(record("0020"));
    EXPECT_TRUE(db.hasSpeaker("0020"));
    EXPECT_EQ(db.nextSpeakerId(), 21);
    db.upsertSpeaker(record("alice"));
    db.upsertSpeaker(record("-40"));
    EXPECT_EQ(db.nextSpeakerId(), 21);
    EXPECT_EQ(db.highestSpeakerId(), 20);
}

TEST_F(SpeakerManagerTest, UpsertOfAStoredId) {
    db.upsertSpeaker({.id = "x",
                      .name = std::string("Xena"),
                      .currentEmbedding = std::vector<float>{3, 4},
                      .duration = 2,
                      .rawEmbeddings = {},
                      .updateCount = 1,
                      .createdAt = at(-5),
                      .isPermanent = true});
    const Speaker* inserted = db.getSpeaker("x");
    EXPECT_EQ(inserted->currentEmbedding, (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(inserted->createdAt, at(-5));
    EXPECT_EQ(inserted->updatedAt, clock->now());

    clock->advance(std::chrono::seconds(3));
    db.upsertSpeaker({.id = "x",
                      .currentEmbedding = std::vector<float>{3, 4},
                      .duration = 7,
                      .rawEmbeddings = history(2, 0),
                      .updateCount = 9,
                      .createdAt = at(100),
                      .isPermanent = false});
    const Speaker* updated = db.getSpeaker("x");
    EXPECT_EQ(updated->name, "Xena");
    EXPECT_TRUE(updated->isPermanent);
    EXPECT_EQ(updated->currentEmbedding, (std::vector<float>{3, 4}));  // as given
    EXPECT_EQ(updated->duration, 7);
    EXPECT_EQ(updated->rawEmbeddings.size(), 2u);
    EXPECT_EQ(updated->updateCount, 9);
    EXPECT_EQ(updated->createdAt, at(-5));
    EXPECT_EQ(updated->updatedAt, clock->now());
    EXPECT_EQ(log.messages().back(), "Updated existing speaker: x");

    Speaker renamed = *updated;
    renamed.name = "Xavier";
    renamed.updatedAt = at(50);
    db.upsertSpeaker(renamed);
    EXPECT_EQ(db.getSpeaker("x")->name, "Xavier");
    EXPECT_EQ(db.getSpeaker("x")->updatedAt, at(50));
}

TEST_F(SpeakerManagerTest, ResetKeepsPermanentSpeakersAndRenumbers) {
    db.upsertSpeaker(record("3", axis(0), true));
    db.upsertSpeaker(record("alice", axis(1), true));
    db.upsertSpeaker(record("5"));
    db.reset(true);
    EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"3", "alice"}));
    EXPECT_EQ(db.nextSpeakerId(), 4);
    EXPECT_EQ(db.highestSpeakerId(), 3);
    EXPECT_EQ(log.messages().back(), "Speaker database reset");

    db.makeSpeakerPermanent("3");
    db.revokePermanence("3");
    db.upsertSpeaker(record("-7", axis(2), true));
    db.reset(true);
    EXPECT_EQ(db.nextSpeakerId(), 1);  // only "alice" and a negative number remain
    db.reset(false);
    EXPECT_EQ(db.speakerCount(), 0u);
    EXPECT_EQ(db.nextSpeakerId(), 1);
    EXPECT_EQ(db.highestSpeakerId(), 0);
}

TEST_F(SpeakerManagerTest, NumberingSaturatesInsteadOfOverwriting) {
    db.upsertSpeaker(record(std::to_string(largest - 1)));
    EXPECT_EQ(db.nextSpeakerId(), largest);
    ASSERT_EQ(db.assignSpeaker(axis(1), 5)->id(), std::to_string(largest));
    EXPECT_EQ(db.nextSpeakerId(), largest);
    EXPECT_EQ(db.highestSpeakerId(), largest);

    // No fresh number remains: nothing is created and nothing stored changes.
    const Speaker before = *db.getSpeaker(std::to_string(largest));
    EXPECT_FALSE(db.assignSpeaker(axis(2), 5));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.SpeakerManager] No speaker number left to create a new speaker"));
    EXPECT_EQ(db.speakerCount(), 2u);
    EXPECT_EQ(db.getSpeaker(std::to_string(largest))->currentEmbedding, before.currentEmbedding);
    // Matching still works.
    EXPECT_EQ(db.assignSpeaker(axis(1), 5)->id(), std::to_string(largest));

    db.reset(true);  // nothing permanent: empty, numbering from 1
    db.upsertSpeaker(record(std::to_string(largest), axis(0), true));
    db.reset(true);
    EXPECT_EQ(db.nextSpeakerId(), largest);
    EXPECT_FALSE(db.assignSpeaker(axis(2), 5));
    db.initializeKnownSpeakers({record(std::to_string(largest), axis(4))}, Mode::overwrite, false);
    EXPECT_FALSE(db.assignSpeaker(axis(2), 5));
}

TEST_F(SpeakerManagerTest, KnownSpeakersInSkipMergeAndOverwriteModes) {
    Speaker stored = record("4", axis(0));
    stored.rawEmbeddings = history(2, 0);
    stored.duration = 2;
    stored.updateCount = 3;
    db.upsertSpeaker(stored);

    Speaker incoming({.id = "4", .name = "Four", .currentEmbedding = axis(1), .duration = 5, .createdAt = at(1), .updatedAt = at(1)});
    incoming.rawEmbeddings = history(3, 10, 5);
    incoming.updateCount = 4;
    db.initializeKnownSpeakers({incoming}, Mode::skip, true);
    EXPECT_EQ(db.getSpeaker("4")->name, "4");
    EXPECT_TRUE(log.contains("Speaker 4 is already initialized. Skipping new speaker."));

    db.initializeKnownSpeakers({incoming}, Mode::merge, true);
    const Speaker* merged = db.getSpeaker("4");
    EXPECT_EQ(merged->name, "Four");
    EXPECT_EQ(merged->rawEmbeddings.size(), 5u);
    EXPECT_EQ(merged->duration, 7);
    EXPECT_EQ(merged->updateCount, 7);
    EXPECT_TRUE(log.contains("Speaker 4 is already initialized. Merging with old speaker."));
    EXPECT_TRUE(log.contains("Initialized known speaker: 4 with 3 raw embeddings"));

    db.makeSpeakerPermanent("4");
    log.clear();
    db.initializeKnownSpeakers({incoming}, Mode::merge, true);
    db.initializeKnownSpeakers({incoming}, Mode::overwrite, true);
    EXPECT_TRUE(log.contains("Failed to merge Speaker 4 into Speaker 4 because the existing speaker is permanent. Skipping"));
    EXPECT_TRUE(log.contains("Failed to overwrite Speaker 4 because it is permanent. Skipping"));
    EXPECT_EQ(db.getSpeaker("4")->rawEmbeddings.size(), 5u);

    db.initializeKnownSpeakers({incoming, record("bad", axis(0, 10))}, Mode::overwrite, false);
    EXPECT_TRUE(log.contains("Speaker 4 is already initialized. Overwriting old speaker."));
    EXPECT_TRUE(log.contains("Skipping speaker bad - invalid embedding size: 10"));
    EXPECT_EQ(db.getSpeaker("4")->rawEmbeddings.size(), 3u);
    EXPECT_FALSE(db.getSpeaker("4")->isPermanent);
    EXPECT_FALSE(db.hasSpeaker("bad"));
}

TEST_F(SpeakerManagerTest, KnownSpeakersInResetModeAndTheNumbering) {
    db.upsertSpeaker(record("old"));
    Speaker first = record("9", axis(0));
    Speaker second = record("9", axis(1));
    second.currentEmbedding = scaled(axis(1), 2);  // stored unchanged, not normalised
    db.initializeKnownSpeakers({record("4"), first, second}, Mode::reset, false);
    EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"4", "9"}));
    EXPECT_EQ(db.getSpeaker("9")->currentEmbedding, scaled(axis(1), 2));
    EXPECT_TRUE(log.contains("Speaker 9 is already initialized. Overwriting old speaker."));
    EXPECT_EQ(db.nextSpeakerId(), 10);
    EXPECT_EQ(db.highestSpeakerId(), 9);
    EXPECT_EQ(log.messages().back(), "Initialized with 2 known speakers, next ID will be: 10");

    SpeakerManager busy(0.84f, 0.56f, 1, 2, clock);
    busy.upsertSpeaker(record("19"));
    busy.initializeKnownSpeakers({record("4"), record("9")}, Mode::skip, true);
    EXPECT_EQ(busy.nextSpeakerId(), 20);
    EXPECT_EQ(busy.highestSpeakerId(), 19);
}
