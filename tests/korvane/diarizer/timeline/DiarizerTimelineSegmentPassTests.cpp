#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/timeline/SegmentMatchers.h"

using diarizertest::Seg;
using korvane::DiarizerActivityType;
using korvane::DiarizerChunkResult;
using korvane::DiarizerTimeline;
using korvane::DiarizerTimelineConfig;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> repeated(std::vector<float> head, float value, int count) {
    head.insert(head.end(), count, value);
    return head;
}

struct Block {
    std::vector<float> finalized;
    std::vector<float> tentative;
    // Given: the chunk claims this many finalized frames, whatever its array holds.
    std::optional<std::int64_t> finalizedFrameCount = std::nullopt;
};

struct Case {
    const char* name;
    DiarizerTimelineConfig config;
    std::vector<Block> blocks;
    std::vector<Seg> committed;  // every block's finalized segments, in order
    std::vector<Seg> tentative;  // the last block's tentative view
    std::int64_t finalizedFrames;
};

DiarizerTimelineConfig padded(std::int64_t onsetPad, std::int64_t offsetPad, std::int64_t minOn, std::int64_t minOff,
                              std::int64_t numSpeakers = 1) {
    return {
        .numSpeakers = numSpeakers, .onsetPadFrames = onsetPad, .offsetPadFrames = offsetPad, .minFramesOn = minOn, .minFramesOff = minOff};
}

}  // namespace

TEST(DiarizerTimelineSegmentPass, CutsRunsIntoCommittedAndTentativeSegments) {
    const DiarizerTimelineConfig plain{};
    const Case cases[] = {
        {"thresholds only: a run ended inside the block commits, the open run shows tentatively",
         plain,
         {{{0.1f, 0.7f, 0.8f, 0.2f, 0.6f}, {0.7f, 0.1f}}},
         {{0, 1, 3, 0.75f}},
         {{0, 4, 6, 0.65f}},
         5},
        {"a continuation too short leaves the pending segment unchanged; committed below the limit",
         padded(1, 1, 2, 2),
         {{repeated({0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.9f}, 0.1f, 6), {}}},
         {{0, 0, 4, 0.9f}},
         {},
         12},
        {"a gap of exactly minFramesOff is bridged", padded(0, 0, 0, 2), {{{0.9f, 0.1f, 0.1f, 0.9f, 0.1f}, {}}}, {}, {{0, 0, 4, 0.9f}}, 5},
        {"a gap one frame wider commits the first segment at the next onset",
         padded(0, 0, 0, 2),
         {{{0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.1f}, {}}},
         {{0, 0, 1, 0.9f}},
         {{0, 4, 5, 0.9f}},
         6},
        {"two runs bridged; the end is not below the commit limit, so the segment stays tentative",
         padded(1, 1, 2, 2),
         {{repeated({0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f}, 0.1f, 5), {}}},
         {},
         {{0, 0, 9, 0.9f}},
         13},
        {"the pending segment commits once a later block moves the limit past it",
         padded(1, 1, 2, 2),
         {{repeated({0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f}, 0.1f, 5), {}}, {{0.1f, 0.1f}, {}}},
         {{0, 0, 9, 0.9f}},
         {},
         15},
        {"onset pad reaching before frame 0 gives a negative start; offset pad moves the end",
         padded(1, 2, 0, 0),
         {{repeated({0.9f}, 0.1f, 6), {}}},
         {{0, -1, 3, 0.9f}},
         {},
         7},
        {"the same one frame shorter: the end 3 is not below the limit 6 - 1 - 2",
         padded(1, 2, 0, 0),
         {{repeated({0.9f}, 0.1f, 5), {}}},
         {},
         {{0, -1, 3, 0.9f}},
         6},
        {"a run shorter than the minimum with nothing before it leaves nothing",
         padded(0, 0, 2, 0),
         {{{0.9f, 0.1f, 0.1f, 0.1f}, {0.1f}}},
         {},
         {},
         4},
        {"gap wider than the bridge emits the pending segment at the next onset",
         plain,
         {{{}, {0.9f, 0.1f, 0.9f}}},
         {},
         {{0, 0, 1, 0.9f}, {0, 2, 3, 0.9f}},
         0},
        {"an open run too short for the trailing segment shows nothing", padded(0, 0, 3, 0), {{{0.1f, 0.9f}, {}}}, {}, {}, 2},
        {"an open run continuing a bridged segment but too short itself shows the pending part alone",
         padded(0, 0, 2, 3),
         {{{0.9f, 0.9f, 0.1f, 0.9f}, {}}},
         {},
         {{0, 0, 2, 0.9f}},
         4},
        {"a block of two empty arrays still shows the open run, ending at the frame count",
         plain,
         {{{0.1f, 0.8f, 0.9f}, {}}, {{}, {}}},
         {},
         {{0, 1, 3, 0.85f}},
         3},
        {"a chunk claiming more frames than its array: the pass covers the array, the count moves by the claim",
         plain,
         {{{0.1f, 0.9f}, {0.9f}, 5}},
         {},
         {{0, 1, 6, 0.9f}},
         5},
        {"an empty chunk claiming frames still advances the frame count", plain, {{{}, {}, 4}}, {}, {}, 4},
        {"segments are ordered by slot, then time",
         DiarizerTimelineConfig{.numSpeakers = 2},
         {{{0.9f, 0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f}, {}}},
         {{0, 0, 1, 0.9f}, {0, 2, 3, 0.9f}, {1, 1, 2, 0.9f}},
         {},
         4},
        {"onset is strict, offset inclusive, and a not-a-number value neither starts nor keeps a run",
         DiarizerTimelineConfig{.offsetThreshold = 0.3f},
         {{{0.5f, 0.6f, 0.3f, 0.29f, notANumber, 0.9f, notANumber, 0.1f}, {}}},
         {{0, 1, 3, 0.45f}, {0, 5, 6, 0.9f}},
         {},
         8},
        {"logit activities average onto segments while thresholds use the raw values",
         DiarizerTimelineConfig{.activityType = DiarizerActivityType::logits},
         {{{0.9f, 0.9f, 0.1f}, {}}},
         {{0, 0, 2, std::log(9.0f)}},
         {},
         3},
        {"active frames exclude the ending frame, pads and bridged gaps",
         padded(1, 1, 0, 3),
         {{{0.6f, 0.1f, 0.1f, 0.8f, 0.1f}, {}}},
         {},
         {{0, -1, 5, 0.7f}},
         5},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiarizerTimeline timeline(c.config);
        std::vector<korvane::DiarizerSegment> committed;
        korvane::DiarizerTimelineUpdate update;
        for (const auto& block : c.blocks) {
            if (block.finalizedFrameCount) {
                const auto n = c.config.numSpeakers;
                update = timeline.addChunk({block.finalized, *block.finalizedFrameCount, timeline.numFinalizedFrames(), block.tentative,
                                            static_cast<std::int64_t>(block.tentative.size()) / n});
            } else {
                update = timeline.addPredictions(block.finalized, block.tentative);
            }
            committed.insert(committed.end(), update.finalizedSegments.begin(), update.finalizedSegments.end());
        }
        EXPECT_TRUE(diarizertest::sameSegments(committed, c.committed, true));
        EXPECT_TRUE(diarizertest::sameSegments(update.tentativeSegments, c.tentative, false));
        EXPECT_EQ(timeline.numFinalizedFrames(), c.finalizedFrames);

        // The speakers hold exactly what the updates reported, slot by slot.
        for (std::int64_t slot = 0; slot < c.config.numSpeakers; ++slot) {
            auto ofSlot = [slot](const std::vector<Seg>& all) {
                std::vector<Seg> mine;
                for (const auto& s : all) {
                    if (s.slot == slot) mine.push_back(s);
                }
                return mine;
            };
            const auto speakers = timeline.speakers();
            const auto found = speakers.find(slot);
            if (ofSlot(c.committed).empty() && ofSlot(c.tentative).empty()) {
                EXPECT_TRUE(found == speakers.end() || !found->second->hasSegments()) << "slot " << slot;
                continue;
            }
            ASSERT_NE(found, speakers.end()) << "slot " << slot;
            EXPECT_TRUE(diarizertest::sameSegments(found->second->finalizedSegments(), ofSlot(c.committed), true));
            EXPECT_TRUE(diarizertest::sameSegments(found->second->tentativeSegments(), ofSlot(c.tentative), false));
        }
    }
}

TEST(DiarizerTimelineSegmentPass, ChunkStartFrameIsNotConsulted) {
    DiarizerTimeline timeline(DiarizerTimelineConfig{});
    const auto update = timeline.addChunk({{0.9f, 0.1f}, 2, 1000, {}, 0});
    EXPECT_TRUE(diarizertest::sameSegments(update.finalizedSegments, {{0, 0, 1, 0.9f}}, true));
    EXPECT_EQ(update.chunkResult.startFrame, 1000);
}
