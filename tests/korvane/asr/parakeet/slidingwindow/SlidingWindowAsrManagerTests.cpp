// The sliding-window recognizer driven through the tiny coded model set.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "SlidingWindowFixture.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/shared/AudioFixtures.h"
#include "support/ThrownError.h"

using korvane::AudioSource;
using korvane::SlidingWindowAsrConfig;
using korvane::SlidingWindowAsrError;
using slidingwindowtest::code;
using slidingwindowtest::drain;
using slidingwindowtest::PreprocessorCall;
using slidingwindowtest::push;
using slidingwindowtest::second;
using slidingwindowtest::SlidingWindowTest;
using slidingwindowtest::streamingWithThreshold;
using slidingwindowtest::Update;

namespace {

std::vector<double> startTimes(const Update& update) {
    std::vector<double> times;
    for (const auto& timing : update.tokenTimings) times.push_back(timing.startTime);
    return times;
}

// Lines of the decoding itself, which the recognizer thread logs in a fixed order.
std::vector<std::string> windowLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const auto& line : lines) {
        for (const char* prefix : {"Chunk ", "CONFIRMED ", "VOLATILE ", "Recognition task completed", "Final transcription"}) {
            if (line.starts_with(prefix)) kept.push_back(line);
        }
    }
    return kept;
}

// Blocks the preprocessor's first call until released, so a test can act while a window is decoded.
class HeldWindow {
public:
    explicit HeldWindow(slidingwindowtest::PreprocessorLog& preprocessor) {
        preprocessor.hook = [this, released = released_.get_future().share()](std::size_t call) {
            if (call != 0) return;
            entered_.set_value();
            released.wait();
        };
    }
    void waitUntilEntered() { entered_.get_future().wait(); }
    void release() { released_.set_value(); }

private:
    std::promise<void> entered_, released_;
};

}  // namespace

// 24 s with the streaming durations: two streaming windows, then one flush window.
TEST_F(SlidingWindowTest, WindowsCarryTheDecoderStateAndConfirmTextOneWindowLate) {
    std::vector<float> stream(24 * second, 0.0f);
    code(stream, 0, 10, 1, 1, 1.0f);  // window [0, 208000)
    code(stream, 0, 100, 2, 2, 0.75f);
    code(stream, 144000, 50, 3, 3, 0.5f);  // window [144000, 384000); frame offset 112 (of 112.5)
    code(stream, 320000, 30, 4, 4, 1.0f);  // flush window [320000, 384000); frame offset 250
    auto manager = makeManager(streamingWithThreshold(0.875));
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::system);
    EXPECT_EQ(manager->source(), AudioSource::system);

    push(*manager, stream, 0, stream.size());
    EXPECT_EQ(manager->finish(), "one two three four");

    // The first window is frame-aligned while no tokens exist; every window is zero-filled to 240000.
    EXPECT_EQ(preprocessor->snapshot(), (std::vector<PreprocessorCall>{{240000, 208640}, {240000, 240000}, {240000, 64000}}));
    const auto all = drain(updates);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "one two");
    EXPECT_TRUE(all[0].isConfirmed) << "a confidence equal to the threshold confirms";
    EXPECT_EQ(all[0].confidence, 0.875f);
    EXPECT_EQ(all[0].timestamp, clock->now());
    EXPECT_EQ(all[0].tokenIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(all[0].tokens(), (std::vector<std::string>{" one", " two"}));
    EXPECT_EQ(startTimes(all[0]), (std::vector<double>{10 * 0.08, 100 * 0.08}));
    EXPECT_EQ(all[1].text, "three");
    EXPECT_FALSE(all[1].isConfirmed);
    EXPECT_EQ(all[1].tokenIds, (std::vector<int>{3}));
    EXPECT_EQ(startTimes(all[1]), (std::vector<double>{162 * 0.08}));
    EXPECT_EQ(all[2].text, "four");
    EXPECT_TRUE(all[2].isConfirmed);
    EXPECT_EQ(startTimes(all[2]), (std::vector<double>{280 * 0.08}));

    // "one two" was volatile when the unconfirmed second window replaced it; the third moved "three" on.
    EXPECT_EQ(manager->confirmedTranscript(), "three");
    EXPECT_EQ(manager->volatileTranscript(), "four");
    EXPECT_EQ(windowLines(managerLines()), (std::vector<std::string>{
                                               "Chunk 1: 'one two', time: 0.000s)",
                                               "CONFIRMED (0.875, 13.0s context): promoted to confirmed; new volatile 'one two'",
                                               "Chunk 2: 'three', time: 0.000s)",
                                               "VOLATILE (0.5): low confidence - updated volatile 'three'",
                                               "Chunk 3: 'four', time: 0.000s)",
                                               "CONFIRMED (1.0, 24.0s context): promoted to confirmed; new volatile 'four'",
                                               "Recognition task completed",
                                               "Final transcription: 18 characters",
                                           }));
}

TEST_F(SlidingWindowTest, StreamingWindowsWaitForTheirRightContext) {
    struct Row {
        const char* name;
        std::size_t samples;
        std::vector<PreprocessorCall> calls;
        std::vector<bool> confirmations;
    };
    const Row rows[] = {
        {"one sample short of 13 s: no streaming window; the final flush goes chunk by chunk",
         207999,
         {{240000, 176640}, {240000, 63999}},
         {true, false}},
        {"13 s: a streaming window, then a flush of what follows its centre", 208000, {{240000, 208640}, {240000, 64000}}, {true, false}},
        {"5 s: one flush window, too early to confirm", 5 * second, {{240000, 80640}}, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        preprocessor->clear();
        std::vector<float> stream(row.samples, 0.0f);
        code(stream, 0, 20, 1, 1);
        auto manager = makeManager(SlidingWindowAsrConfig::streaming());
        const auto updates = manager->transcriptionUpdates();
        manager->startStreaming(AudioSource::microphone);
        push(*manager, stream, 0, stream.size());
        EXPECT_EQ(manager->finish(), "one");
        EXPECT_EQ(preprocessor->snapshot(), row.calls);
        std::vector<bool> confirmations;
        for (const auto& update : drain(updates)) confirmations.push_back(update.isConfirmed);
        EXPECT_EQ(confirmations, row.confirmations);
    }
    EXPECT_TRUE(logged("VOLATILE (1.0): insufficient context (5.0s) - updated volatile 'one'"));
}

// With the default durations the first window holds 272000 samples, which the tiny preprocessor
// (like a model that takes one window only) refuses.
TEST_F(SlidingWindowTest, AWindowTheModelRefusesIsSkippedAndTheNextStartsFromAFreshState) {
    std::vector<float> stream(17 * second, 0.0f);
    code(stream, 80000, 100, 2, 1);  // flush window [80000, 272000); turn 1 is due only on a fresh state
    auto manager = makeManager(SlidingWindowAsrConfig::defaultConfig());
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, stream, 0, stream.size());
    EXPECT_EQ(manager->finish(), "two");

    EXPECT_EQ(preprocessor->snapshot(), (std::vector<PreprocessorCall>{{272000, 272000}, {240000, 192000}}));
    const auto all = drain(updates);
    ASSERT_EQ(all.size(), 1u) << "the refused window sends nothing";
    EXPECT_EQ(all[0].text, "two");
    EXPECT_EQ(startTimes(all[0]), (std::vector<double>{162 * 0.08})) << "80000 samples are 62.5 frames: offset 62";

    const auto lines = managerLines();
    const auto failure =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Model processing error: "); });
    ASSERT_NE(failure, lines.end());
    EXPECT_TRUE(failure->starts_with("Model processing error: Model processing failed: "));
    const std::string description = failure->substr(std::string("Model processing error: ").size());
    EXPECT_EQ(std::vector<std::string>(failure + 1, std::min(lines.end(), failure + 4)),
              (std::vector<std::string>{"Attempting error recovery for: " + description,
                                        "Recovering from model processing error - resetting decoder state",
                                        "Successfully reset decoder state during error recovery"}));
    EXPECT_TRUE(logged("Chunk 1: 'two', time: 0.000s)"));
}

TEST_F(SlidingWindowTest, TokensRepeatingTheAccumulatedTailAreDropped) {
    std::vector<float> stream(20 * second, 0.0f);
    code(stream, 0, 10, 1, 1);
    code(stream, 0, 120, 2, 2);
    code(stream, 0, 130, 3, 3);
    code(stream, 144000, 40, 2, 4);  // the flush window [144000, 320000) hears "two three" again
    code(stream, 144000, 45, 3, 5);
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, stream, 0, stream.size());
    EXPECT_EQ(manager->finish(), "one two three");

    const auto all = drain(updates);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].text, "");
    EXPECT_TRUE(all[1].tokenIds.empty());
    EXPECT_TRUE(all[1].tokenTimings.empty());
    EXPECT_EQ(all[1].confidence, 0.1f);
    EXPECT_FALSE(all[1].isConfirmed);
    EXPECT_EQ(manager->volatileTranscript(), "");
    EXPECT_TRUE(logged("VOLATILE (0.1): low confidence - updated volatile ''"));
}

TEST_F(SlidingWindowTest, ANewUpdateStreamReplacesAndEndsThePreviousOne) {
    std::vector<float> stream(5 * second, 0.0f);
    code(stream, 0, 20, 1, 1);
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    const auto first = manager->transcriptionUpdates();
    const auto second = manager->transcriptionUpdates();
    EXPECT_TRUE(first.hasEnded());
    EXPECT_EQ(first.next(), std::nullopt) << "its reader does not wait";

    manager->startStreaming(AudioSource::microphone);
    push(*manager, stream, 0, stream.size());
    manager->finish();
    const auto all = drain(second);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text, "one");
}

TEST_F(SlidingWindowTest, CancelEndsTheUpdatesAtOnceAndDropsWindowsSilently) {
    std::vector<float> stream(13 * second, 0.0f);
    code(stream, 0, 10, 1, 1);
    HeldWindow held(*preprocessor);
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, stream, 0, stream.size());
    held.waitUntilEntered();

    manager->cancel();
    EXPECT_EQ(updates.next(), std::nullopt) << "finished, with nothing sent";
    held.release();
    EXPECT_EQ(manager->finish(), "");
    EXPECT_EQ(preprocessor->snapshot().size(), 1u) << "the flush window stops before the models";
    EXPECT_FALSE(log.contains("Model processing error"));
    EXPECT_TRUE(logged("SlidingWindowAsrManager cancelled"));
    EXPECT_TRUE(logged("Recognition task completed"));
}

TEST_F(SlidingWindowTest, ResetStartsTheNextUtteranceAtSampleZeroWithAFreshDecoderState) {
    std::vector<float> first(13 * second, 0.0f), next(13 * second, 0.0f);
    code(first, 0, 10, 1, 1);
    code(next, 0, 20, 2, 1);  // turn 1 again: due only on a fresh state
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, first, 0, first.size());
    ASSERT_EQ(updates.next()->text, "one");
    EXPECT_EQ(manager->volatileTranscript(), "one");

    manager->reset();
    EXPECT_EQ(manager->volatileTranscript(), "");
    EXPECT_EQ(manager->confirmedTranscript(), "");
    push(*manager, next, 0, next.size());
    const auto update = updates.next();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text, "two");
    EXPECT_EQ(startTimes(*update), (std::vector<double>{20 * 0.08}));
    EXPECT_EQ(manager->finish(), "two");
    EXPECT_TRUE(logged("SlidingWindowAsrManager reset for source: microphone"));
    EXPECT_TRUE(logged("Chunk 1: 'two', time: 0.000s)")) << "the window count starts over";
}

TEST_F(SlidingWindowTest, AWindowUnderWayDuringResetIsDiscarded) {
    std::vector<float> first(13 * second, 0.0f), next(13 * second, 0.0f);
    code(first, 0, 10, 1, 1);
    code(next, 0, 20, 2, 1);
    HeldWindow held(*preprocessor);
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    const auto updates = manager->transcriptionUpdates();
    manager->startStreaming(AudioSource::microphone);
    push(*manager, first, 0, first.size());
    held.waitUntilEntered();
    manager->reset();
    held.release();

    push(*manager, next, 0, next.size());
    EXPECT_EQ(manager->finish(), "two");
    const auto all = drain(updates);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].text, "two");
    EXPECT_EQ(startTimes(all[0]), (std::vector<double>{20 * 0.08}));
}

TEST_F(SlidingWindowTest, BuffersAreConvertedAndOnesThatCannotBeAreSkipped) {
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    manager->startStreaming(AudioSource::microphone);
    const auto threeChannels = platform::audio::AudioFormat::make(platform::audio::CommonFormat::int16, 16000, 3, true);
    platform::audio::PcmBuffer unconvertible(*threeChannels, 100);
    unconvertible.setFrameLength(100);
    manager->streamAudio(unconvertible);
    manager->streamAudio(audiofixtures::buffer({std::vector<float>(44100, 0.25f), std::vector<float>(44100, -0.25f)}, 44100));
    EXPECT_EQ(manager->finish(), "");

    // One second at 16 kHz, frame-aligned to 13 frames.
    EXPECT_EQ(preprocessor->snapshot(), (std::vector<PreprocessorCall>{{240000, 16640}}));
    const std::string description = "Audio buffer processing failed: Failed to create conversion buffer";
    EXPECT_TRUE(logged("Audio buffer processing error: " + description));
    EXPECT_TRUE(logged("Attempting error recovery for: " + description));
    EXPECT_TRUE(logged("Recovering from audio buffer error"));
}

TEST_F(SlidingWindowTest, StartingNeedsModelsAndUsableDurations) {
    korvane::SlidingWindowAsrManager unloaded(SlidingWindowAsrConfig::streaming(), clock);
    EXPECT_EQ(testsupport::thrownError<korvane::ASRError>([&] { unloaded.startStreaming(AudioSource::system); }).kind(),
              korvane::ASRError::Kind::notInitialized);
    EXPECT_EQ(unloaded.source(), AudioSource::microphone);

    struct Row {
        SlidingWindowAsrConfig config;
        const char* description;
    };
    const Row rows[] = {
        {SlidingWindowAsrConfig(1e-5, 1, 2, 2, 10, 0.8), "Invalid configuration: chunkSeconds must cover at least one sample, got 1e-05"},
        {SlidingWindowAsrConfig(0, 1, 2, 2, 10, 0.8), "Invalid configuration: chunkSeconds must cover at least one sample, got 0.0"},
        {SlidingWindowAsrConfig(1e9, 1, 2, 2, 10, 0.8),
         "Invalid configuration: chunkSeconds must be between 0 and 134217 seconds, got 1000000000.0"},
        {SlidingWindowAsrConfig(11, 1, std::nan(""), 2, 10, 0.8),
         "Invalid configuration: leftContextSeconds must be between 0 and 134217 seconds, got nan"},
        {SlidingWindowAsrConfig(11, 1, 2, -1, 10, 0.8),
         "Invalid configuration: rightContextSeconds must be between 0 and 134217 seconds, got -1.0"},
    };
    for (const Row& row : rows) {
        auto manager = makeManager(row.config);
        const auto error = testsupport::thrownError<SlidingWindowAsrError>([&] { manager->startStreaming(AudioSource::system); });
        EXPECT_EQ(error.kind(), SlidingWindowAsrError::Kind::invalidConfiguration);
        EXPECT_EQ(error.description(), row.description);
    }
}

TEST_F(SlidingWindowTest, FinishWithoutAudioAndARestartThatEndsTheRunningRecognizer) {
    auto manager = makeManager(SlidingWindowAsrConfig::streaming());
    manager->startStreaming(AudioSource::microphone);
    manager->startStreaming(AudioSource::system);
    const auto completed = [&] {
        const auto lines = managerLines();
        return std::count(lines.begin(), lines.end(), "Recognition task completed");
    };
    EXPECT_EQ(completed(), 1) << "the input has one reader: the first recognizer ended before the second began";
    EXPECT_EQ(manager->source(), AudioSource::system);

    EXPECT_EQ(manager->finish(), "");
    EXPECT_EQ(completed(), 2);
    EXPECT_TRUE(logged("Final transcription: 0 characters"));
    EXPECT_TRUE(preprocessor->snapshot().empty());
}
