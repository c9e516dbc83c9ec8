#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/DiarizerTimelineError.h"
#include "korvane/diarizer/timeline/SegmentMatchers.h"
#include "support/ThrownError.h"

using diarizertest::sameSegments;
using korvane::DiarizerSegment;
using korvane::DiarizerSpeaker;
using korvane::DiarizerTimeline;
using korvane::DiarizerTimelineConfig;
using korvane::DiarizerTimelineError;
using testsupport::thrownError;

namespace {

using F = std::vector<float>;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// Everything a caller can observe of a timeline, for "nothing changed" checks.
struct Observed {
    std::vector<float> finalized, tentative;
    std::int64_t frames;
    std::map<std::int64_t, std::pair<std::vector<DiarizerSegment>, std::vector<DiarizerSegment>>> lists;
    std::vector<DiarizerTimeline::SegmentScratch> scratches;
    bool operator==(const Observed&) const = default;
};

Observed observe(const DiarizerTimeline& timeline) {
    Observed o{timeline.finalizedPredictions(),
               timeline.tentativePredictions(),
               timeline.numFinalizedFrames(),
               {},
               timeline.takeSnapshot().scratches};
    for (const auto& [slot, speaker] : timeline.speakers()) o.lists[slot] = {speaker->finalizedSegments(), speaker->tentativeSegments()};
    return o;
}

bool isNaN(float value) {
    return std::isnan(value);
}

// Two slots: slot 0 speaks in frames 1-2, slot 1 from frame 3 on (still speaking at the end).
const std::vector<float> twoSlotFinalized = {0.1f, 0.1f, 0.9f, 0.1f, 0.8f, 0.1f, 0.1f, 0.7f};
const std::vector<float> twoSlotTentative = {0.1f, 0.7f, 0.1f, 0.6f};

}  // namespace

TEST(DiarizerTimeline, RefusesConfigurationsItCannotRunOn) {
    const DiarizerTimelineConfig refused[] = {
        {.numSpeakers = 0},  {.numSpeakers = -2},  {.onsetPadFrames = -1},  {.offsetPadFrames = -1},
        {.minFramesOn = -1}, {.minFramesOff = -1}, {.maxStoredFrames = -1},
    };
    for (const auto& config : refused) {
        const auto error = thrownError<DiarizerTimelineError>([&] { DiarizerTimeline timeline(config); });
        EXPECT_EQ(error.kind(), DiarizerTimelineError::Kind::invalidConfiguration) << error.description();
    }
    EXPECT_EQ(thrownError<DiarizerTimelineError>([] { DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 0}); }).description(),
              "Invalid diarizer timeline configuration: numSpeakers must be at least 1 (it is 0).");
    EXPECT_THROW(DiarizerTimeline(DiarizerTimeline::Snapshot{}, DiarizerTimelineConfig{.numSpeakers = 0}), DiarizerTimelineError);
}

TEST(DiarizerTimeline, MisalignedBlocksThrowAndChangeNothing) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 4});
    timeline.addPredictions(F{0.9f, 0.1f, 0.1f, 0.1f}, F{0.9f, 0.1f, 0.1f, 0.1f});
    const auto before = observe(timeline);

    const std::vector<float> ten(10, 0.9f);
    const auto finalized = thrownError<DiarizerTimelineError>([&] { timeline.addPredictions(ten, {}); });
    EXPECT_EQ(finalized.kind(), DiarizerTimelineError::Kind::misalignedFinalizedPredictions);
    EXPECT_EQ(finalized.count(), 10);
    EXPECT_EQ(finalized.speakers(), 4);
    EXPECT_EQ(finalized.description(), "The number of finalized predictions (10) isn't a multiple of the speaker count (4).");
    // The finalized array is checked first.
    EXPECT_EQ(thrownError<DiarizerTimelineError>([&] {
                  timeline.addChunk({ten, 2, 1, F{0.1f}, 0});
              }).kind(),
              DiarizerTimelineError::Kind::misalignedFinalizedPredictions);
    const auto tentative = thrownError<DiarizerTimelineError>([&] { timeline.rebuild({}, F{0.1f, 0.2f}, false, true); });
    EXPECT_EQ(tentative.kind(), DiarizerTimelineError::Kind::misalignedTentativePredictions);
    EXPECT_EQ(tentative.count(), 2);
    EXPECT_EQ(observe(timeline), before);
    EXPECT_THROW(DiarizerTimeline(ten, DiarizerTimelineConfig{.numSpeakers = 4}, true), DiarizerTimelineError);
}

TEST(DiarizerTimeline, FrameIndicesBeyondSixtyFourBitsAreRefused) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{});
    timeline.addPredictions(F{0.9f}, F{0.9f});
    const auto before = observe(timeline);
    // The tentative pass would start past the largest frame index.
    EXPECT_EQ(thrownError<DiarizerTimelineError>([&] {
                  timeline.addChunk({{0.9f}, int64Max, 1, F{0.9f}, 1});
              }).kind(),
              DiarizerTimelineError::Kind::frameOverflow);
    EXPECT_EQ(observe(timeline), before);

    // A padded end beyond the range, found in the middle of the pass.
    DiarizerTimeline padded(DiarizerTimelineConfig{.offsetPadFrames = int64Max});
    padded.addPredictions({}, {});
    EXPECT_THROW(padded.addPredictions(F{0.1f, 0.9f, 0.1f}, {}), DiarizerTimelineError);
    EXPECT_EQ(padded.numFinalizedFrames(), 0);
    EXPECT_TRUE(padded.speakers().empty());
}

TEST(DiarizerTimeline, FrameCountsDurationsAndProbabilities) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2, .frameDurationSeconds = 0.5f});
    const auto update = timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    EXPECT_EQ(update.chunkResult.startFrame, 0);
    EXPECT_EQ(update.chunkResult.finalizedFrameCount, 4);
    EXPECT_EQ(update.chunkResult.tentativeFrameCount, 2);
    EXPECT_EQ(timeline.numFinalizedFrames(), 4);
    EXPECT_EQ(timeline.numTentativeFrames(), 2);
    EXPECT_EQ(timeline.numFrames(), 6);
    EXPECT_EQ(timeline.finalizedDuration(), 2.0f);
    EXPECT_EQ(timeline.tentativeDuration(), 1.0f);
    EXPECT_EQ(timeline.duration(), 3.0f);
    EXPECT_EQ(timeline.speakerCapacity(), 2);
    EXPECT_TRUE(timeline.hasSegments());

    EXPECT_EQ(timeline.probability(0, 1), 0.9f);
    EXPECT_EQ(timeline.probability(1, 3), 0.7f);
    EXPECT_EQ(timeline.tentativeProbability(1, 4), 0.7f);
    EXPECT_EQ(timeline.tentativeProbability(0, 5), 0.1f);
    EXPECT_TRUE(isNaN(timeline.probability(0, 4)));  // not finalized yet
    EXPECT_TRUE(isNaN(timeline.probability(2, 1)));
    EXPECT_TRUE(isNaN(timeline.probability(-1, 1)));
    EXPECT_TRUE(isNaN(timeline.probability(0, -1)));
    EXPECT_TRUE(isNaN(timeline.probability(0, std::numeric_limits<std::int64_t>::min())));
    EXPECT_TRUE(isNaN(timeline.tentativeProbability(0, 3)));
    EXPECT_TRUE(isNaN(timeline.tentativeProbability(0, 6)));
    EXPECT_TRUE(isNaN(timeline.tentativeProbability(-1, 4)));
    EXPECT_TRUE(isNaN(timeline.tentativeProbability(0, int64Max)));
}

TEST(DiarizerTimeline, StoredPredictionsKeepTheMostRecentFrames) {
    DiarizerTimeline bounded(DiarizerTimelineConfig{.maxStoredFrames = 3});
    std::vector<float> values(10);
    std::iota(values.begin(), values.end(), 0.0f);
    bounded.addPredictions(std::span(values).first(4), {});
    bounded.addPredictions(std::span(values).subspan(4), F{42.0f});
    EXPECT_EQ(bounded.finalizedPredictions(), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(bounded.numFinalizedFrames(), 10);
    EXPECT_TRUE(isNaN(bounded.probability(0, 6)));
    EXPECT_EQ(bounded.probability(0, 7), 7.0f);
    EXPECT_EQ(bounded.probability(0, 9), 9.0f);
    bounded.finalize();
    EXPECT_EQ(bounded.finalizedPredictions(), (std::vector<float>{8.0f, 9.0f, 42.0f}));
    EXPECT_EQ(bounded.numFinalizedFrames(), 11);

    DiarizerTimeline none(DiarizerTimelineConfig{.maxStoredFrames = 0});
    none.addPredictions(values, F{0.5f});
    none.finalize();
    EXPECT_TRUE(none.finalizedPredictions().empty());
    EXPECT_EQ(none.numFinalizedFrames(), 11);
    for (std::int64_t frame = 0; frame < 11; ++frame) EXPECT_TRUE(isNaN(none.probability(0, frame)));
    // Segments do not depend on stored predictions.
    EXPECT_TRUE(none.hasSegments());
}

TEST(DiarizerTimeline, WithoutStoredSegmentsOnlyUpdatesCarryThem) {
    const auto storing = DiarizerTimelineConfig{.numSpeakers = 2};
    auto silent = storing;
    silent.storeSegments = false;
    DiarizerTimeline kept(storing), returned(silent);
    const auto expected = kept.addPredictions(twoSlotFinalized, twoSlotTentative);
    const auto update = returned.addPredictions(twoSlotFinalized, twoSlotTentative);
    EXPECT_TRUE(sameSegments(update.finalizedSegments, diarizertest::asSegs(expected.finalizedSegments), true));
    EXPECT_TRUE(sameSegments(update.tentativeSegments, diarizertest::asSegs(expected.tentativeSegments), false));
    EXPECT_FALSE(update.finalizedSegments.empty());
    EXPECT_TRUE(returned.speakers().empty());
    EXPECT_FALSE(returned.hasSegments());
    EXPECT_EQ(returned.upsertSpeaker("Ada"), nullptr);
    EXPECT_EQ(returned.upsertSpeaker(std::make_shared<DiarizerSpeaker>(0), 0, true), nullptr);
    EXPECT_TRUE(DiarizerTimeline(kept.takeSnapshot(), silent).speakers().empty());
}

TEST(DiarizerTimeline, FinalizeMakesTheTentativeViewFinal) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
    timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    timeline.finalize();

    EXPECT_EQ(timeline.numFinalizedFrames(), 6);
    EXPECT_EQ(timeline.numTentativeFrames(), 0);
    EXPECT_EQ(timeline.finalizedPredictions().size(), 12u);
    const auto speakers = timeline.speakers();
    EXPECT_TRUE(sameSegments(speakers.at(0)->finalizedSegments(), {{0, 1, 3, 0.85f}}, true));
    // Slot 1's open run became final as the trailing segment the last block showed, flag unchanged.
    EXPECT_TRUE(sameSegments(speakers.at(1)->finalizedSegments(), {{1, 3, 6, 2.0f / 3.0f}}, false));
    EXPECT_EQ(speakers.at(1)->tentativeSegmentCount(), 0);
    // Its segment state still says speaking, and the next block continues from it and from the
    // advanced frame count: the frames made final here are not part of that state.
    EXPECT_TRUE(timeline.takeSnapshot().scratches[1].speaking);
    const auto next = timeline.addPredictions(F{0.1f, 0.6f, 0.1f, 0.1f}, {});
    EXPECT_TRUE(sameSegments(next.finalizedSegments, {{1, 3, 7, 0.65f}}, true));
}

TEST(DiarizerTimeline, RebuildRecomputesFromFrameZero) {
    const DiarizerTimelineConfig config{.numSpeakers = 2};
    DiarizerTimeline incremental(config);
    const auto expected = incremental.addPredictions(twoSlotFinalized, twoSlotTentative);

    DiarizerTimeline timeline(config);
    timeline.addPredictions(F{0.9f, 0.9f, 0.9f, 0.9f}, F{0.9f, 0.9f});
    const auto ada = timeline.upsertSpeaker("Ada", 0);
    const auto update = timeline.rebuild(twoSlotFinalized, twoSlotTentative, true, false);
    EXPECT_TRUE(sameSegments(update.finalizedSegments, diarizertest::asSegs(expected.finalizedSegments), true));
    EXPECT_TRUE(sameSegments(update.tentativeSegments, diarizertest::asSegs(expected.tentativeSegments), false));
    EXPECT_EQ(update.chunkResult, (korvane::DiarizerChunkResult{twoSlotFinalized, 4, 0, twoSlotTentative, 2}));
    EXPECT_EQ(timeline.speakers().at(0), ada);  // kept: same object and name, lists rebuilt
    EXPECT_EQ(ada->name(), "Ada");
    EXPECT_TRUE(sameSegments(ada->finalizedSegments(), {{0, 1, 3, 0.85f}}, true));
    EXPECT_EQ(timeline.numFinalizedFrames(), 4);
    EXPECT_EQ(timeline.tentativePredictions(), twoSlotTentative);

    timeline.rebuild(twoSlotFinalized, twoSlotTentative, false, true);
    EXPECT_NE(timeline.speakers().at(0), ada);
    EXPECT_EQ(timeline.numFinalizedFrames(), 6);
    EXPECT_EQ(timeline.numTentativeFrames(), 0);
    EXPECT_EQ(timeline.speakers().at(1)->finalizedSegmentCount(), 1);
}

TEST(DiarizerTimeline, ArrayInitialisersRebuild) {
    const DiarizerTimelineConfig config{.numSpeakers = 2};
    const DiarizerTimeline split(twoSlotFinalized, twoSlotTentative, config, false);
    EXPECT_EQ(split.numFinalizedFrames(), 4);
    EXPECT_EQ(split.numTentativeFrames(), 2);
    EXPECT_EQ(split.speakers().at(1)->tentativeSegmentCount(), 1);

    std::vector<float> all = twoSlotFinalized;
    all.insert(all.end(), twoSlotTentative.begin(), twoSlotTentative.end());
    const DiarizerTimeline whole(all, config, true);
    EXPECT_EQ(whole.numFinalizedFrames(), 6);
    EXPECT_EQ(whole.finalizedPredictions(), all);
    EXPECT_TRUE(sameSegments(whole.speakers().at(1)->finalizedSegments(), {{1, 3, 6, 2.0f / 3.0f}}, false));
    const DiarizerTimeline open(all, config, false);
    EXPECT_TRUE(sameSegments(open.speakers().at(1)->tentativeSegments(), {{1, 3, 6, 2.0f / 3.0f}}, false));
}

TEST(DiarizerTimeline, ResetsKeepOrDropSpeakers) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
    timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    const auto first = timeline.speakers();
    first.at(0)->rename("Ada");

    timeline.reset(true);
    EXPECT_EQ(timeline.speakers(), first);
    EXPECT_FALSE(timeline.hasSegments());
    EXPECT_EQ(timeline.numFrames(), 0);
    EXPECT_TRUE(timeline.finalizedPredictions().empty());
    EXPECT_EQ(timeline.takeSnapshot().scratches, std::vector<DiarizerTimeline::SegmentScratch>(2));
    EXPECT_EQ(first.at(0)->name(), "Ada");

    timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    timeline.resetKeepingSpeakersWhere([](DiarizerSpeaker& speaker) { return speaker.name().has_value(); });
    EXPECT_EQ(timeline.speakers(), (std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>>{{0, first.at(0)}}));
    EXPECT_FALSE(timeline.hasSegments());

    timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    const auto before = observe(timeline);
    EXPECT_THROW(timeline.resetKeepingSpeakersWhere([](DiarizerSpeaker&) -> bool { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(observe(timeline), before);

    timeline.reset(false);
    EXPECT_TRUE(timeline.speakers().empty());
}

TEST(DiarizerTimeline, RollbackRestoresTheSnapshot) {
    const DiarizerTimelineConfig config{.numSpeakers = 2};
    for (const bool keepingSpeakers : {true, false}) {
        SCOPED_TRACE(keepingSpeakers ? "keeping speakers" : "dropping speakers");
        DiarizerTimeline timeline(config);
        timeline.addPredictions(F{0.9f, 0.1f, 0.1f, 0.1f}, F{0.9f, 0.1f});
        const auto ada = timeline.upsertSpeaker("Ada", 0);
        const auto before = observe(timeline);
        const auto snapshot = timeline.takeSnapshot();

        timeline.addPredictions(twoSlotFinalized, twoSlotTentative);  // slot 1 appears
        ada->rename("Bea");
        const auto bob = timeline.speakers().at(1);
        timeline.rollback(snapshot, keepingSpeakers);

        EXPECT_EQ(timeline.finalizedPredictions(), before.finalized);
        EXPECT_EQ(timeline.tentativePredictions(), before.tentative);
        EXPECT_EQ(timeline.numFinalizedFrames(), before.frames);
        EXPECT_EQ(timeline.takeSnapshot().scratches, before.scratches);
        EXPECT_EQ(timeline.speakers().at(0), ada);
        EXPECT_EQ(ada->finalizedSegments(), before.lists.at(0).first);
        EXPECT_EQ(ada->tentativeSegments(), before.lists.at(0).second);
        EXPECT_EQ(ada->name(), keepingSpeakers ? "Bea" : "Ada");
        EXPECT_EQ(timeline.speakers().contains(1), keepingSpeakers);
        if (keepingSpeakers) {
            EXPECT_EQ(timeline.speakers().at(1), bob);
        }
    }

    // A removed speaker is not recreated from the snapshot.
    DiarizerTimeline timeline(config);
    timeline.addPredictions(F{0.9f, 0.1f, 0.1f, 0.1f}, {});
    const auto snapshot = timeline.takeSnapshot();
    timeline.removeSpeaker(0, false);
    timeline.rollback(snapshot, false);
    EXPECT_TRUE(timeline.speakers().empty());
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
}

TEST(DiarizerTimeline, SnapshotsWithTooFewSegmentStatesAreRefused) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
    timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
    auto snapshot = timeline.takeSnapshot();
    snapshot.scratches.pop_back();
    snapshot.numFinalizedFrames = 99;
    const auto before = observe(timeline);
    const auto error = thrownError<DiarizerTimelineError>([&] { timeline.rollback(snapshot, false); });
    EXPECT_EQ(error.kind(), DiarizerTimelineError::Kind::incompleteSnapshot);
    EXPECT_EQ(error.description(), "The snapshot holds 1 segment states for 2 speaker slots.");
    EXPECT_EQ(observe(timeline), before);
    EXPECT_THROW(DiarizerTimeline(snapshot, timeline.config()), DiarizerTimelineError);
}

TEST(DiarizerTimeline, TimelinesMadeFromSnapshotsContinueTheStream) {
    const DiarizerTimelineConfig config{.numSpeakers = 2};
    DiarizerTimeline original(config);
    original.addPredictions(twoSlotFinalized, twoSlotTentative);
    original.upsertSpeaker("Ada", 0);

    const DiarizerTimeline::ConfiguredSnapshot configured{config, original.takeSnapshot()};
    DiarizerTimeline copy(configured);
    EXPECT_EQ(observe(copy), observe(original));
    EXPECT_NE(copy.speakers().at(0)->id(), original.speakers().at(0)->id());
    EXPECT_EQ(copy.speakers().at(0)->name(), "Ada");

    const std::vector<float> next = {0.1f, 0.8f, 0.9f, 0.1f, 0.1f, 0.1f};
    const auto expected = original.addPredictions(next, {});
    const auto update = copy.addPredictions(next, {});
    EXPECT_TRUE(sameSegments(update.finalizedSegments, diarizertest::asSegs(expected.finalizedSegments), true));
    EXPECT_EQ(observe(copy), observe(original));
}

TEST(DiarizerTimeline, UpsertingByName) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 4});
    const auto ada = timeline.upsertSpeaker("Ada");
    const auto bea = timeline.upsertSpeaker("Bea");
    EXPECT_EQ(ada->index(), 0);
    EXPECT_EQ(bea->index(), 1);

    const auto cara = timeline.upsertSpeaker("Cara");
    EXPECT_EQ(cara->index(), 2);
    EXPECT_EQ(timeline.speakers().at(2), cara);

    // An occupied slot is renamed in place, to no name as well.
    EXPECT_EQ(timeline.upsertSpeaker("Bo", 1), bea);
    EXPECT_EQ(bea->name(), "Bo");
    EXPECT_EQ(timeline.upsertSpeaker(std::nullopt, 1), bea);
    EXPECT_EQ(bea->name(), std::nullopt);

    EXPECT_EQ(timeline.upsertSpeaker(std::nullopt, 3)->index(), 3);
    EXPECT_EQ(timeline.upsertSpeaker("Dee"), nullptr);  // all four taken
    EXPECT_EQ(timeline.upsertSpeaker("Dee", 4), nullptr);
    EXPECT_EQ(timeline.upsertSpeaker("Dee", -1), nullptr);
    EXPECT_EQ(timeline.speakers().size(), 4u);
}

TEST(DiarizerTimeline, UpsertingASpeakerObjectWithOrWithoutTheRunningSegment) {
    for (const bool transfer : {true, false}) {
        SCOPED_TRACE(transfer ? "transferring" : "starting afresh");
        DiarizerTimeline timeline(DiarizerTimelineConfig{});
        timeline.addPredictions(F{0.1f, 0.9f, 0.9f}, F{0.9f});
        const auto old = timeline.speakers().at(0);
        ASSERT_TRUE(sameSegments(old->tentativeSegments(), {{0, 1, 4, 0.9f}}, false));

        auto given = std::make_shared<DiarizerSpeaker>(7, "Ada");
        EXPECT_EQ(timeline.upsertSpeaker(given, 0, transfer), given);
        EXPECT_EQ(given->index(), 0);
        EXPECT_EQ(timeline.speakers().at(0), given);
        EXPECT_EQ(old->tentativeSegmentCount(), transfer ? 0 : 1);
        EXPECT_EQ(given->tentativeSegmentCount(), transfer ? 1 : 0);

        const auto update = timeline.addPredictions(F{0.9f, 0.9f, 0.1f}, {});
        if (transfer) {
            EXPECT_TRUE(sameSegments(update.finalizedSegments, {{0, 1, 5, 0.9f}}, true));
        } else {
            EXPECT_TRUE(sameSegments(update.finalizedSegments, {{0, 3, 5, 0.9f}}, true));
        }
        EXPECT_TRUE(sameSegments(given->finalizedSegments(), diarizertest::asSegs(update.finalizedSegments), true));
        EXPECT_EQ(old->finalizedSegmentCount(), 0);
    }

    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
    EXPECT_EQ(timeline.upsertSpeaker(std::make_shared<DiarizerSpeaker>(0), std::nullopt, false)->index(), 0);
    EXPECT_EQ(timeline.upsertSpeaker(std::make_shared<DiarizerSpeaker>(0), 2, false), nullptr);
    EXPECT_EQ(timeline.upsertSpeaker(std::shared_ptr<DiarizerSpeaker>(), 1, false), nullptr);
}

TEST(DiarizerTimeline, RemovingSpeakers) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "clearing the running segment" : "keeping the running segment");
        DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
        timeline.addPredictions(twoSlotFinalized, twoSlotTentative);
        const auto removed = timeline.removeSpeaker(1, clear);
        ASSERT_NE(removed, nullptr);
        EXPECT_FALSE(timeline.speakers().contains(1));
        EXPECT_EQ(removed->tentativeSegmentCount(), 1);  // leaves with its lists

        // The run open in slot 1 ends in the next block under a new speaker, unless cleared.
        const auto update = timeline.addPredictions(F{0.1f, 0.1f}, {});
        if (clear) {
            EXPECT_TRUE(update.finalizedSegments.empty());
            EXPECT_FALSE(timeline.speakers().contains(1));
        } else {
            EXPECT_TRUE(sameSegments(update.finalizedSegments, {{1, 3, 4, 0.7f}}, true));
            EXPECT_NE(timeline.speakers().at(1), removed);
        }
    }
    DiarizerTimeline timeline(DiarizerTimelineConfig{.numSpeakers = 2});
    EXPECT_EQ(timeline.removeSpeaker(0, true), nullptr);
    EXPECT_EQ(timeline.removeSpeaker(2, true), nullptr);
    EXPECT_EQ(timeline.removeSpeaker(-1, true), nullptr);
}
