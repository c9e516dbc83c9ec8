#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "korvane/diarizer/Diarizer.h"
#include "korvane/diarizer/DiarizerChunkResult.h"
#include "korvane/diarizer/DiarizerSegment.h"
#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimelineConfig.h"
#include "korvane/diarizer/DiarizerTimelineError.h"
#include "support/ThrownError.h"

using korvane::DiarizerActivityType;
using korvane::DiarizerChunkResult;
using korvane::DiarizerSegment;
using korvane::DiarizerSpeaker;
using korvane::DiarizerTimelineConfig;
using korvane::DiarizerTimelineError;
using testsupport::thrownError;

// The interface both streaming diarizers implement stands on its own header.
static_assert(std::is_abstract_v<korvane::Diarizer>);

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

DiarizerSegment seg(std::int64_t slot, std::int64_t start, std::int64_t end, bool finalized = true, float activity = 0.0f) {
    return DiarizerSegment(slot, start, end, finalized, 0.08f, activity);
}

}  // namespace

TEST(DiarizerTimelineConfig, SecondsBecomeFramesRoundedHalfAwayFromZero) {
    struct Case {
        float seconds;
        std::int64_t frames;
    };
    const Case cases[] = {{0.2f, 3}, {0.04f, 1}, {-0.04f, -1}, {0.0f, 0}, {0.119f, 1}, {0.16f, 2}};
    for (const auto& c : cases) {
        DiarizerTimelineConfig config;
        config.setOffsetPadSeconds(c.seconds);
        EXPECT_EQ(config.offsetPadFrames, c.frames) << c.seconds;
        EXPECT_EQ(DiarizerSegment::fromTimes(0, c.seconds, c.seconds, true, 0.08f).startFrame, c.frames) << c.seconds;
    }

    const auto config = DiarizerTimelineConfig::fromSeconds(std::nullopt, std::nullopt, 0.6f, 0.4f, 0.2f, 0.04f, 0.16f, 0.0f,
                                                            DiarizerActivityType::logits, 50, false);
    EXPECT_EQ(config.numSpeakers, 1);
    EXPECT_EQ(config.frameDurationSeconds, 0.08f);
    EXPECT_EQ(config.onsetPadFrames, 3);
    EXPECT_EQ(config.offsetPadFrames, 1);
    EXPECT_EQ(config.minFramesOn, 2);
    EXPECT_EQ(config.minFramesOff, 0);
    EXPECT_EQ(config.onsetPadSeconds(), 3.0f * 0.08f);
    EXPECT_EQ(config.minDurationOn(), 2.0f * 0.08f);
    EXPECT_EQ(config.onsetThreshold, 0.6f);
    EXPECT_EQ(config.offsetThreshold, 0.4f);
    EXPECT_EQ(config.activityType, DiarizerActivityType::logits);
    EXPECT_EQ(config.maxStoredFrames, 50);
    EXPECT_FALSE(config.storeSegments);
    // The frame duration given is the one the durations are converted with.
    EXPECT_EQ(DiarizerTimelineConfig::fromSeconds(2, 0.01f, 0.5f, 0.5f, 0.2f, 0, 0, 0).onsetPadFrames, 20);
}

TEST(DiarizerTimelineConfig, UnconvertibleSecondsAreRefused) {
    struct Case {
        float seconds;
        float frameDuration;
    };
    const Case cases[] = {{0.2f, 0.0f},        {0.2f, -0.08f},    {0.2f, notANumber}, {0.2f, infinity},
                          {notANumber, 0.08f}, {infinity, 0.08f}, {1e30f, 0.08f},     {-1e30f, 0.08f}};
    for (const auto& c : cases) {
        DiarizerTimelineConfig config{.frameDurationSeconds = c.frameDuration};
        const auto error = thrownError<DiarizerTimelineError>([&] { config.setMinDurationOff(c.seconds); });
        EXPECT_EQ(error.kind(), DiarizerTimelineError::Kind::unconvertibleSeconds) << c.seconds << " / " << c.frameDuration;
        EXPECT_EQ(config.minFramesOff, 0);
        EXPECT_THROW(DiarizerSegment::fromTimes(0, c.seconds, 0.0f, true, c.frameDuration), DiarizerTimelineError);
    }
    EXPECT_EQ(
        thrownError<DiarizerTimelineError>([] { DiarizerTimelineConfig::fromSeconds(1, 0.0f, 0.5f, 0.5f, 0.2f, 0, 0, 0); }).description(),
        "Cannot convert 0.2 seconds to frames of 0.0 seconds.");
}

TEST(DiarizerTimelineConfig, Presets) {
    const auto none = DiarizerTimelineConfig::defaultConfig();
    EXPECT_EQ(none.numSpeakers, 1);
    EXPECT_EQ(none.frameDurationSeconds, 0.08f);
    EXPECT_EQ(none, DiarizerTimelineConfig{});

    const DiarizerTimelineConfig expected{.numSpeakers = 4,
                                          .frameDurationSeconds = 0.08f,
                                          .onsetThreshold = 0.5f,
                                          .offsetThreshold = 0.5f,
                                          .onsetPadFrames = 0,
                                          .offsetPadFrames = 0,
                                          .minFramesOn = 0,
                                          .minFramesOff = 0,
                                          .maxStoredFrames = std::nullopt,
                                          .activityType = DiarizerActivityType::sigmoids,
                                          .storeSegments = true};
    EXPECT_EQ(DiarizerTimelineConfig::sortformerDefault(), expected);
    EXPECT_EQ(DiarizerTimelineConfig::defaultConfig(3, 0.1f).numSpeakers, 3);
    EXPECT_EQ(DiarizerTimelineConfig::defaultConfig(3, 0.1f).frameDurationSeconds, 0.1f);
}

TEST(DiarizerActivityType, ActivityFunctions) {
    const auto logit = korvane::evaluationFunction(DiarizerActivityType::logits);
    const auto sigmoid = korvane::evaluationFunction(DiarizerActivityType::sigmoids);
    EXPECT_NEAR(logit(0.0f), -13.8155f, 1e-4f);
    EXPECT_NEAR(logit(-5.0f), -13.8155f, 1e-4f);
    EXPECT_NEAR(logit(1.0f), 13.8023f, 1e-4f);
    EXPECT_NEAR(logit(7.0f), 13.8023f, 1e-4f);
    EXPECT_EQ(logit(0.5f), 0.0f);
    EXPECT_EQ(sigmoid(0.37f), 0.37f);
    EXPECT_TRUE(std::isnan(logit(notANumber)));
    EXPECT_TRUE(std::isnan(sigmoid(notANumber)));
}

TEST(DiarizerChunkResult, ProbabilitiesInsideTheBlockOnly) {
    // Two slots, three finalized frames, one tentative frame.
    const DiarizerChunkResult chunk{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 3, 10, {0.7f, 0.8f}, 1};
    EXPECT_EQ(chunk.tentativeStartFrame(), 13);
    EXPECT_EQ(chunk.probability(1, 2, 2), 0.6f);
    EXPECT_EQ(chunk.probability(0, 1, 2), 0.3f);
    EXPECT_EQ(chunk.tentativeProbability(1, 0, 2), 0.8f);
    struct Case {
        std::int64_t speaker, frame, numSpeakers;
    };
    const Case outside[] = {{0, 3, 2}, {2, 0, 2}, {-1, 0, 2}, {0, -1, 2}, {0, 0, 0}, {1, 2, 3} /* element 7 is beyond the array */};
    for (const auto& c : outside) EXPECT_EQ(chunk.probability(c.speaker, c.frame, c.numSpeakers), 0.0f) << c.speaker << "," << c.frame;
    EXPECT_EQ(chunk.tentativeProbability(0, 1, 2), 0.0f);

    // A claimed frame count beyond the array answers 0 rather than reading past it.
    const DiarizerChunkResult overclaimed{{0.9f}, 5, 0, {}, 0};
    EXPECT_EQ(overclaimed.probability(0, 3, 1), 0.0f);
    const DiarizerChunkResult far{{}, 1, std::numeric_limits<std::int64_t>::max(), {}, 0};
    EXPECT_EQ(thrownError<DiarizerTimelineError>([&] { far.tentativeStartFrame(); }).kind(), DiarizerTimelineError::Kind::frameOverflow);
}

TEST(DiarizerSegment, DerivedValuesAndLabel) {
    const DiarizerSegment s(2, -3, 7, false, 0.08f, 0.4f);
    EXPECT_EQ(s.length(), 10);
    EXPECT_EQ(s.duration(), 0.08f * 10.0f);
    EXPECT_EQ(s.startTime(), 0.08f * -3.0f);
    EXPECT_EQ(s.endTime(), 0.08f * 7.0f);
    EXPECT_EQ(s.speakerLabel(), "Speaker 2");
    EXPECT_NE(s.id(), seg(2, -3, 7).id());
}

TEST(DiarizerSegment, OverlapCountsTouchingSegments) {
    EXPECT_TRUE(seg(0, 0, 10).overlaps(seg(3, 10, 20)));
    EXPECT_TRUE(seg(3, 10, 20).overlaps(seg(0, 0, 10)));
    EXPECT_TRUE(seg(0, 0, 10).overlaps(seg(0, 2, 4)));
    EXPECT_FALSE(seg(0, 0, 10).overlaps(seg(0, 11, 20)));
    EXPECT_FALSE(seg(0, 11, 20).overlaps(seg(0, 0, 10)));
}

TEST(DiarizerSegment, AbsorbWeighsActivitiesByLength) {
    auto a = seg(0, 0, 10, true, 1.0f);
    a.absorb(seg(0, 20, 50, true, 0.2f));  // weights 10 and 30, not the union's 50
    EXPECT_EQ(a.startFrame, 0);
    EXPECT_EQ(a.endFrame, 50);
    EXPECT_FLOAT_EQ(a.activity, (1.0f * 10 + 0.2f * 30) / 40);

    auto inner = seg(0, 5, 8, true, 0.5f);
    inner.absorb(seg(0, 2, 4, true, 0.5f));
    EXPECT_EQ(inner.startFrame, 2);
    EXPECT_EQ(inner.endFrame, 8);

    auto empty = seg(0, 4, 4, true, 0.7f);
    empty.absorb(seg(0, 4, 4, true, 0.9f));
    EXPECT_EQ(empty.activity, 0.0f);

    auto grown = seg(0, 5, 8);
    grown.extendEnd(6);
    grown.extendStart(6);
    EXPECT_EQ(grown, seg(0, 5, 8));
    grown.extendEnd(12);
    grown.extendStart(-1);
    EXPECT_EQ(grown, seg(0, -1, 12));
}

TEST(DiarizerSegment, EqualityAndOrderUseFramesAndSlotOnly) {
    EXPECT_EQ(DiarizerSegment(1, 5, 8, true, 0.08f, 0.1f), DiarizerSegment(1, 5, 8, false, 0.5f, 0.9f));
    EXPECT_NE(seg(1, 5, 8), seg(2, 5, 8));

    std::vector<DiarizerSegment> list = {seg(2, 5, 9), seg(1, 5, 9), seg(0, 5, 8), seg(0, 4, 20)};
    std::sort(list.begin(), list.end());
    const std::vector<DiarizerSegment> sorted = {seg(0, 4, 20), seg(0, 5, 8), seg(1, 5, 9), seg(2, 5, 9)};
    EXPECT_EQ(list, sorted);
    EXPECT_TRUE(seg(1, 5, 9) <= seg(1, 5, 9));
    EXPECT_TRUE(seg(2, 5, 9) > seg(1, 5, 9));
    EXPECT_FALSE(seg(1, 5, 9) < seg(1, 5, 9));
}

TEST(DiarizerSpeaker, DescriptionAndLabels) {
    DiarizerSpeaker speaker(2);
    EXPECT_EQ(speaker.description(), "Speaker 2");
    speaker.append(seg(2, 0, 3));
    EXPECT_EQ(speaker.finalizedSegments().front().speakerLabel(), "Speaker 2");
    speaker.rename("Ada");
    EXPECT_EQ(speaker.description(), "Ada");
    speaker.rename(std::nullopt);
    speaker.reassign(5);
    EXPECT_EQ(speaker.description(), "Speaker 5");
    EXPECT_EQ(speaker.index(), 5);
}

TEST(DiarizerSpeaker, ListsCountsAndDurations) {
    DiarizerSpeaker speaker(0);
    EXPECT_FALSE(speaker.hasSegments());
    EXPECT_EQ(speaker.lastSegment(), std::nullopt);
    speaker.append(seg(0, 0, 4, true));
    speaker.append(seg(0, 6, 7, true));
    speaker.append(seg(0, 10, 13, false));
    speaker.appendFinalized(seg(0, 20, 22, false));  // whatever its flag
    EXPECT_EQ(speaker.finalizedSegmentCount(), 3);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 1);
    EXPECT_EQ(speaker.segmentCount(), 4);
    EXPECT_EQ(speaker.lastSegment(), seg(0, 10, 13));
    EXPECT_EQ(speaker.numFinalizedSpeechFrames(), 7);
    EXPECT_EQ(speaker.numTentativeSpeechFrames(), 3);
    EXPECT_EQ(speaker.numSpeechFrames(), 10);
    EXPECT_EQ(speaker.finalizedSpeechDuration(), 0.08f * 4 + 0.08f * 1 + 0.08f * 2);
    EXPECT_EQ(speaker.tentativeSpeechDuration(), 0.08f * 3);
    EXPECT_EQ(speaker.speechDuration(), 0.08f * 4 + 0.08f * 1 + 0.08f * 2 + 0.08f * 3);

    // finalize moves the tentative list over unchanged, flags included.
    speaker.finalize();
    const auto finalized = speaker.finalizedSegments();
    ASSERT_EQ(finalized.size(), 4u);
    EXPECT_EQ(finalized.back(), seg(0, 10, 13));
    EXPECT_FALSE(finalized.back().isFinalized);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 0);

    speaker.setTentativeSegments({seg(0, 30, 31, false)});
    speaker.clearTentative(false);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 0);
    speaker.reset();
    EXPECT_FALSE(speaker.hasSegments());
}

TEST(DiarizerSpeaker, PoppingSegments) {
    DiarizerSpeaker speaker(0);
    speaker.append(seg(0, 0, 2));
    speaker.append(seg(0, 4, 6));
    EXPECT_EQ(speaker.popLast(), seg(0, 4, 6));  // tentative list empty: the last finalized one

    speaker.append(seg(0, 8, 9, false));
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment& s) { return s.startFrame >= 10; }), std::nullopt);
    EXPECT_THROW(speaker.popLastIf([](const DiarizerSegment&) -> bool { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(speaker.segmentCount(), 2);
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment& s) { return s.startFrame >= 8; }), seg(0, 8, 9));
    EXPECT_EQ(speaker.popLastTentative(), std::nullopt);
    EXPECT_EQ(speaker.popLast(true), seg(0, 0, 2));
    EXPECT_EQ(speaker.popLastFinalized(), std::nullopt);
    EXPECT_EQ(speaker.popLast(), std::nullopt);
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment&) { return true; }), std::nullopt);
}

TEST(DiarizerSpeaker, SnapshotsCarryEverythingButTheIdentity) {
    DiarizerSpeaker speaker(1, "Ada");
    speaker.append(seg(1, 0, 2));
    speaker.append(seg(1, 3, 5, false));
    const auto snapshot = speaker.takeSnapshot();

    speaker.rename("Bea");
    speaker.reassign(3);
    speaker.reset();
    speaker.rollback(snapshot, true);
    EXPECT_EQ(speaker.name(), "Bea");
    EXPECT_EQ(speaker.index(), 1);
    EXPECT_EQ(speaker.finalizedSegments(), std::vector<DiarizerSegment>{seg(1, 0, 2)});
    EXPECT_EQ(speaker.tentativeSegments(), std::vector<DiarizerSegment>{seg(1, 3, 5)});
    speaker.rollback(snapshot, false);
    EXPECT_EQ(speaker.name(), "Ada");

    const DiarizerSpeaker copy(snapshot);
    EXPECT_NE(copy.id(), speaker.id());
    EXPECT_EQ(copy.name(), "Ada");
    EXPECT_EQ(copy.index(), 1);
    EXPECT_EQ(copy.segmentCount(), 2);
    const platform::sys::Uuid given = platform::sys::Uuid::random();
    EXPECT_EQ(DiarizerSpeaker(given, 0).id(), given);
}

TEST(DiarizerTimelineError, Descriptions) {
    EXPECT_EQ(DiarizerTimelineError::misalignedFinalizedPredictions(10, 4).description(),
              "The number of finalized predictions (10) isn't a multiple of the speaker count (4).");
    EXPECT_EQ(DiarizerTimelineError::misalignedTentativePredictions(7, 2).description(),
              "The number of tentative predictions (7) isn't a multiple of the speaker count (2).");
    const auto error = DiarizerTimelineError::misalignedTentativePredictions(7, 2);
    EXPECT_EQ(error.kind(), DiarizerTimelineError::Kind::misalignedTentativePredictions);
    EXPECT_EQ(error.count(), 7);
    EXPECT_EQ(error.speakers(), 2);
}
