#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/timeline/SegmentMatchers.h"

using korvane::DiarizerTimeline;
using korvane::DiarizerTimelineConfig;

namespace {

// Frame-major activity of four slots that switch on and off at different rates.
std::vector<float> activity(int firstFrame, int frames) {
    std::vector<float> values;
    for (int f = firstFrame; f < firstFrame + frames; ++f) {
        for (int s = 0; s < 4; ++s) values.push_back(0.5f + 0.45f * std::sin(static_cast<float>(f) / static_cast<float>(3 + 2 * s)));
    }
    return values;
}

}  // namespace

// Readers on other threads see whole blocks only, and the result equals a run without readers.
TEST(DiarizerTimelineConcurrency, ReadersRunWhileBlocksAreAdded) {
    const DiarizerTimelineConfig config{.numSpeakers = 4, .onsetPadFrames = 1, .offsetPadFrames = 1, .minFramesOn = 2, .minFramesOff = 1};
    constexpr int blocks = 150, finalizedPerBlock = 6, tentativePerBlock = 7;
    DiarizerTimeline timeline(config);
    std::atomic<bool> writing = true;
    std::atomic<int> readersStarted = 0;

    std::thread writer([&] {
        while (readersStarted < 3) std::this_thread::yield();
        for (int b = 0; b < blocks; ++b) {
            const int first = b * finalizedPerBlock;
            timeline.addPredictions(activity(first, finalizedPerBlock), activity(first + finalizedPerBlock, tentativePerBlock));
        }
        writing = false;
    });
    std::thread speakerReader([&] {
        ++readersStarted;
        while (writing) {
            for (const auto& [slot, speaker] : timeline.speakers()) {
                EXPECT_EQ(speaker->index(), slot);
                for (const auto& segment : speaker->finalizedSegments()) EXPECT_LT(segment.startFrame, segment.endFrame);
                (void)speaker->description();
                (void)speaker->numSpeechFrames();
                (void)speaker->lastSegment();
            }
        }
    });
    std::thread timelineReader([&] {
        ++readersStarted;
        while (writing) {
            const auto snapshot = timeline.takeSnapshot();
            EXPECT_EQ(snapshot.numFinalizedFrames % finalizedPerBlock, 0);
            EXPECT_EQ(snapshot.tentativePredictions.size() % 4, 0u);
            const auto frames = timeline.numFinalizedFrames();
            (void)timeline.probability(0, frames - 1);
            (void)timeline.tentativeProbability(3, frames);
            (void)timeline.hasSegments();
            (void)timeline.duration();
        }
    });
    std::thread renamer([&] {
        ++readersStarted;
        for (int i = 0; writing; ++i) {
            if (auto speaker = timeline.upsertSpeaker("caller " + std::to_string(i % 7), i % 4)) speaker->rename(std::nullopt);
        }
    });
    writer.join();
    speakerReader.join();
    timelineReader.join();
    renamer.join();

    DiarizerTimeline alone(config);
    for (int b = 0; b < blocks; ++b) {
        const int first = b * finalizedPerBlock;
        alone.addPredictions(activity(first, finalizedPerBlock), activity(first + finalizedPerBlock, tentativePerBlock));
    }
    EXPECT_EQ(timeline.numFinalizedFrames(), blocks * finalizedPerBlock);
    EXPECT_EQ(timeline.finalizedPredictions(), alone.finalizedPredictions());
    const auto expected = alone.speakers();
    for (const auto& [slot, speaker] : timeline.speakers()) {
        ASSERT_TRUE(expected.contains(slot));
        EXPECT_TRUE(
            diarizertest::sameSegments(speaker->finalizedSegments(), diarizertest::asSegs(expected.at(slot)->finalizedSegments()), true));
        EXPECT_GT(speaker->finalizedSegmentCount(), 0);
    }
}
