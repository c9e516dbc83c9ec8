// The chunk queue and the feature stream: geometry, normalisation, the decoder mask, the silent
// tail, snapshots and rollback.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "LSEENDFixtures.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/diarizer/lseend/LSEENDFeatureProvider.h"
#include "korvane/diarizer/lseend/StreamingChunkQueue.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "support/ThrownError.h"

using namespace korvane;
using lseendtest::values;

namespace {

std::vector<float> ramp(std::size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

struct Emitted {
    std::vector<float> window;
    std::vector<float> mask;
    std::int64_t warmup = 0;
};

std::optional<Emitted> next(LSEENDFeatureProvider& stream) {
    auto* input = stream.emitNextChunk();
    if (!input) return std::nullopt;
    return Emitted{values(input->melFeatures()), values(input->decoderMask()), input->warmupFrames()};
}

}  // namespace

TEST(StreamingChunkQueue, WindowsOverlapByTheirContext) {
    // Records of 2 floats; chunks of 3 records, 2 left and 1 right of context.
    StreamingChunkQueue queue(3, 2, 1, 2);
    EXPECT_EQ(queue.contextFloats(), 6);
    EXPECT_EQ(queue.chunkFloats(), 6);
    EXPECT_EQ(queue.paddedChunkFloats(), 12);
    EXPECT_EQ(queue.buffer(), std::vector<float>(4, 0.0f));
    EXPECT_FALSE(queue.isEmpty());

    queue.append(ramp(7, 1));
    EXPECT_FALSE(queue.hasChunk());
    EXPECT_FALSE(queue.popNextChunk());
    queue.append(ramp(1, 8));
    EXPECT_EQ(queue.readyChunks(), 1);
    const auto first = queue.popNextChunk();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::vector<float>(first->begin(), first->end()), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(queue.unreadFloats(), 6);

    // Two and a half chunks with their context: popAllChunks takes two at once, the context once.
    queue.append(ramp(15, 9));
    EXPECT_EQ(queue.readyChunks(), 2);
    const auto both = queue.popAllChunks();
    ASSERT_TRUE(both);
    EXPECT_EQ(std::vector<float>(both->begin(), both->end()), ramp(18, 3));
    EXPECT_EQ(queue.unreadFloats(), 9);

    // The reserved room is 24 floats: an append beyond it first drops the consumed ones.
    queue.append(ramp(10, 24));
    EXPECT_EQ(queue.head(), 0);
    EXPECT_EQ(queue.buffer(), ramp(19, 15));
    queue.reset();
    EXPECT_EQ(queue.buffer(), std::vector<float>(4, 0.0f));
    EXPECT_EQ(queue.head(), 0);
}

TEST(StreamingChunkQueue, RefusesWindowsThatWouldPassTheFloatsReceived) {
    // A negative right context is fine while the left one makes up for it.
    EXPECT_EQ(StreamingChunkQueue(100, 7, -2, 24).contextFloats(), 5 * 24);
    struct Case {
        std::int64_t chunk, left, right, stride;
        const char* why;
    };
    const Case cases[] = {
        {80, 2, -78, 1, "the window must not be shorter than the chunk it advances over"},
        {0, 2, 1, 1, "the chunk and the stride must be positive"},
        {3, 2, 1, 0, "the chunk and the stride must be positive"},
        {3, -1, 4, 1, "the left context must not be negative"},
        {std::int64_t{1} << 62, 0, 0, 4, "the window does not fit 64 bits"},
    };
    for (const auto& c : cases) {
        const auto error = testsupport::thrownError<LSEENDError>([&] { StreamingChunkQueue(c.chunk, c.left, c.right, c.stride); });
        EXPECT_EQ(error.description(), "Invalid stream window (chunk " + std::to_string(c.chunk) + ", left context " +
                                           std::to_string(c.left) + ", right context " + std::to_string(c.right) + ", stride " +
                                           std::to_string(c.stride) + "): " + c.why);
    }
}

TEST(LSEENDFeatureProvider, StreamGeometry) {
    LSEENDFeatureProvider stream(lseendtest::metadata());
    const auto audio = stream.audioQueue();
    EXPECT_EQ(audio.buffer(), std::vector<float>(256, 0.0f));
    EXPECT_EQ(audio.paddedChunkFloats(), 16352);
    const auto mel = stream.melQueue();
    EXPECT_EQ(mel.paddedChunkFloats(), 105 * 24);
    EXPECT_EQ(mel.buffer(), std::vector<float>(7 * 24, 0.0f));

    // The first mel frames appear once 16096 samples are in; a step makes 100 of them.
    const auto sound = lseendtest::tone(2.0);
    stream.enqueueAudio(std::span(sound).first(16095), std::nullopt, true);
    EXPECT_EQ(stream.melQueue().unreadFloats(), 7 * 24);
    stream.enqueueAudio(std::span(sound).subspan(16095, 1), std::nullopt, true);
    EXPECT_EQ(stream.melQueue().unreadFloats(), (7 + 100) * 24);
    EXPECT_EQ(stream.readyChunks(), 1);

    // The first window starts with the 7 frames of left context, then the first frame, which the
    // running mean makes zero.
    const auto first = next(stream);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::all_of(first->window.begin(), first->window.begin() + 8 * 24, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::any_of(first->window.begin() + 8 * 24, first->window.end(), [](float v) { return v != 0.0f; }));
}

TEST(LSEENDFeatureProvider, FramesAreBase10LogMelLessTheirRunningMean) {
    // Reference: the front end over the audio after 256 zeros (frame k centred on sample k × 160),
    // in base 10, each frame less the mean of the frames up to and including it.
    auto sound = lseendtest::tone(0.5, 200.0f);
    const auto louder = lseendtest::tone(0.6, 500.0f, 2.0f);
    sound.insert(sound.end(), louder.begin(), louder.end());
    std::vector<float> padded(256, 0.0f);
    padded.insert(padded.end(), sound.begin(), sound.end());
    AudioMelSpectrogram front({.sampleRate = 16000,
                               .nMels = 24,
                               .nFFT = 512,
                               .hopLength = 160,
                               .winLength = 400,
                               .preemph = 0.0f,
                               .padTo = 1,
                               .logFloor = 1e-10f,
                               .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped,
                               .windowPeriodic = true});
    const auto mel = front.computeFlatTransposed(padded, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded);
    std::vector<double> mean(24, 0.0), expected;
    for (int f = 0; f < mel.melLength; ++f) {
        for (std::size_t b = 0; b < 24; ++b) {
            const double x = mel.mel[f * 24 + b] / std::log(10.0);
            mean[b] += (x - mean[b]) / (f + 1);
            expected.push_back(x - mean[b]);
        }
    }

    LSEENDFeatureProvider stream(lseendtest::metadata());
    // In pieces of any length, it gives the same frames.
    for (std::size_t at = 0; at < sound.size(); at += 3001) {
        stream.enqueueAudio(std::span(sound).subspan(at, std::min<std::size_t>(3001, sound.size() - at)), std::nullopt, true);
    }
    // The first window: 7 frames of left context, then stream frames 0 to 97 (the right context
    // of -2 frames ends it before its chunk does).
    const auto first = next(stream);
    ASSERT_TRUE(first);
    const std::vector<float> frames(first->window.begin() + 7 * 24, first->window.end());
    ASSERT_EQ(frames.size(), 98u * 24);
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_NEAR(frames[i], expected[i], 2e-4) << i;
    EXPECT_EQ(std::vector<float>(frames.begin(), frames.begin() + 24), std::vector<float>(24, 0.0f));
}

TEST(LSEENDFeatureProvider, DecoderMaskAndWarmupOfTheFirstSteps) {
    struct Case {
        int convDelay;
        std::vector<int> zeros;   // zeros leading each step's mask
        std::vector<int> warmup;  // warm-up frames of each step
    };
    const Case cases[] = {{3, {3, 0, 0, 0}, {3, 0, 0, 0}}, {25, {10, 10, 5, 0}, {10, 10, 5, 0}}};
    for (const auto& c : cases) {
        LSEENDFeatureProvider stream(lseendtest::metadata(c.convDelay));
        stream.enqueueAudio(lseendtest::tone(4.2), std::nullopt, true);
        for (std::size_t s = 0; s < c.zeros.size(); ++s) {
            const auto emitted = next(stream);
            ASSERT_TRUE(emitted);
            std::vector<float> expected(10, 1.0f);
            std::fill_n(expected.begin(), c.zeros[s], 0.0f);
            EXPECT_EQ(emitted->mask, expected) << c.convDelay << " step " << s;
            EXPECT_EQ(emitted->warmup, c.warmup[s]) << c.convDelay << " step " << s;
        }
        EXPECT_FALSE(next(stream));
        // After a reset the stream starts over with the zero mask.
        stream.reset();
        stream.enqueueAudio(lseendtest::tone(1.1), std::nullopt, true);
        EXPECT_EQ(next(stream)->warmup, c.warmup[0]);
    }
}

TEST(LSEENDFeatureProvider, SilentTailTurnsEverythingIntoFrames) {
    for (int convDelay : {3, 25}) {
        LSEENDFeatureProvider stream(lseendtest::metadata(convDelay));
        stream.enqueueAudio(lseendtest::tone(1.234), std::nullopt, true);
        stream.drainRightContextWithSilence(true);
        const auto audio = stream.audioQueue();
        EXPECT_EQ(audio.unreadFloats(), audio.contextFloats());
        // The audio and the tail (the 7 context frames and convDelay frames of 10 hops, plus half a
        // window) after the 256 leading zeros, less one window's context of 352 samples, in whole
        // steps of 16000 samples.
        const std::int64_t tail = 160 * (7 + convDelay * 10) + 256;
        const std::int64_t expectedSteps = (256 + 19744 + tail - 352 + 15999) / 16000;
        std::int64_t steps = 0;
        while (next(stream)) ++steps;
        EXPECT_EQ(steps, expectedSteps) << convDelay;
        EXPECT_EQ(expectedSteps, convDelay == 3 ? 2 : 4);
    }
}

TEST(LSEENDFeatureProvider, RollbackReproducesTheNextWindowMaskAndState) {
    const auto model = lseendtest::tinyModel();
    LSEENDFeatureProvider stream(model->metadata());
    const auto sound = lseendtest::tone(3.5, 330.0f);
    stream.enqueueAudio(std::span(sound).first(20000), std::nullopt, true);
    model->predict(*stream.emitNextChunk());

    auto snapshot = stream.takeSnapshot();
    auto again = stream.takeSnapshot();
    const auto stateBefore = values(stream.input().state().encRetScale);
    stream.enqueueAudio(std::span(sound).subspan(20000), std::nullopt, true);
    const auto expected = next(stream);
    model->predict(*stream.emitNextChunk());
    const auto expectedKv = values(stream.input().state().encRetKv);

    // Back to the snapshot, with more audio and a step in between.
    stream.rollback(std::move(snapshot), false);
    EXPECT_EQ(values(stream.input().state().encRetScale), stateBefore);
    stream.enqueueAudio(std::span(sound).subspan(20000), std::nullopt, true);
    const auto replayed = next(stream);
    ASSERT_TRUE(replayed && expected);
    EXPECT_EQ(replayed->window, expected->window);
    EXPECT_EQ(replayed->mask, expected->mask);
    EXPECT_EQ(replayed->warmup, expected->warmup);
    model->predict(*stream.emitNextChunk());
    EXPECT_EQ(values(stream.input().state().encRetKv), expectedKv);

    // Keeping the state: queues and normalisation return, the model state does not.
    const auto advanced = values(stream.input().state().encRetScale);
    stream.rollback(std::move(again), true);
    EXPECT_EQ(values(stream.input().state().encRetScale), advanced);
    stream.enqueueAudio(std::span(sound).subspan(20000), std::nullopt, true);
    EXPECT_EQ(next(stream)->window, expected->window);

    // A stream restored from a snapshot continues where it was taken.
    auto third = stream.takeSnapshot();
    const auto nextWindow = next(stream);
    LSEENDFeatureProvider restored(model->metadata(), std::move(third));
    EXPECT_EQ(next(restored)->window, nextWindow->window);
}

TEST(LSEENDFeatureProvider, SamplesAtTheModelRateAreQueuedUnchanged) {
    LSEENDFeatureProvider stream(lseendtest::metadata());
    const std::vector<float> samples{0.25f, -0.5f, 0.125f};
    stream.enqueueAudio(samples, 16000.0, false);
    stream.enqueueAudio(samples, std::nullopt, false);
    stream.enqueueAudio({}, 44100.0, false);
    auto expected = std::vector<float>(256, 0.0f);
    expected.insert(expected.end(), samples.begin(), samples.end());
    expected.insert(expected.end(), samples.begin(), samples.end());
    EXPECT_EQ(stream.audioQueue().buffer(), expected);

    // Another rate is converted: a second at 8 kHz becomes a second at 16 kHz.
    stream.enqueueAudio(std::vector<float>(8000, 0.1f), 8000.0, false);
    EXPECT_NEAR(static_cast<double>(stream.audioQueue().unreadFloats() - 262), 16000.0, 2.0);
}
