#include <gtest/gtest.h>

#include "SortformerFixtures.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/diarizer/sortformer/SortformerError.h"
#include "platform/ml/ModelError.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
namespace ml = platform::ml;
using testsupport::thrownError;

namespace {

SortformerDiarizer& ready(SortformerDiarizer& diarizer, const sortformertest::ProgramOptions& options = {}) {
    diarizer.initialize(sortformertest::tinyModels(options));
    return diarizer;
}

std::span<const float> piece(const std::vector<float>& samples, std::size_t at, std::size_t size) {
    return std::span<const float>(samples).subspan(at, std::min(size, samples.size() - at));
}

// A model that answers like a plausible one, and fails on the call numbered `failOn` (from 1).
std::shared_ptr<ml::FunctionModel> failingModel(int failOn, int& calls) {
    return sortformertest::scriptedModel(sortformertest::suffixedOutputs(), [&calls, failOn](const ml::FeatureProvider& in) {
        if (++calls == failOn) throw ml::ModelError::invalidOutput("the third chunk fails");
        return sortformertest::constantOutputs(in, 0.8f);
    });
}

}  // namespace

TEST(SortformerDiarizer, WithoutAModel) {
    SortformerDiarizer diarizer;
    EXPECT_FALSE(diarizer.isAvailable());
    EXPECT_EQ(diarizer.targetSampleRate(), 16000);
    EXPECT_EQ(diarizer.numSpeakers(), 4);
    EXPECT_DOUBLE_EQ(*diarizer.modelFrameHz(), 12.500000279396772);
    EXPECT_EQ(diarizer.timeline()->speakerCapacity(), 4);

    const auto audio = sortformertest::tone(2);
    const auto notInitialized = [](auto call) {
        return thrownError<SortformerError>(call).kind() == SortformerError::Kind::notInitialized;
    };
    EXPECT_TRUE(notInitialized([&] { diarizer.process(); }));
    diarizer.addAudio(audio);  // still buffered
    EXPECT_TRUE(notInitialized([&] { diarizer.process(audio, 16000.0); }));
    EXPECT_TRUE(notInitialized([&] { diarizer.finalizeSession(); }));
    EXPECT_TRUE(notInitialized([&] { diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {}); }));
    EXPECT_TRUE(notInitialized([&] { diarizer.enrollSpeaker(audio, std::nullopt, "A", false); }));
    EXPECT_EQ(thrownError<SortformerError>([&] { diarizer.process(); }).description(),
              "Sortformer diarizer not initialized. Call initialize() first.");

    // A model set built around no model once ran into it.
    SortformerDiarizer empty;
    empty.initialize(korvane::SortformerModels(SortformerConfig::defaultConfig(), nullptr, 0));
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_TRUE(notInitialized([&] { empty.process(audio, 16000.0); }));
    EXPECT_TRUE(notInitialized([&] { empty.processComplete(audio, std::nullopt, std::nullopt, true, {}); }));

    // A configuration no model can run with is refused when the diarizer is made.
    auto broken = SortformerConfig::defaultConfig();
    broken.chunkRightContext = -1;
    EXPECT_THROW(SortformerDiarizer{broken}, SortformerError);
}

TEST(SortformerDiarizer, FirstChunkArrivesWithItsWholeRightContext) {
    SortformerDiarizer diarizer;
    ready(diarizer);
    const auto audio = sortformertest::tone(1.1);
    diarizer.addAudio(piece(audio, 0, 16879));
    EXPECT_FALSE(diarizer.process());
    diarizer.addAudio(piece(audio, 16879, 1));
    const auto update = diarizer.process();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.startFrame, 0);
    EXPECT_EQ(update->chunkResult.finalizedFrameCount, 6);
    EXPECT_EQ(update->chunkResult.tentativeFrameCount, 7);
    EXPECT_EQ(diarizer.numFramesProcessed(), 6);
}

TEST(SortformerDiarizer, UpdatesFollowOneAnother) {
    SortformerDiarizer diarizer;
    ready(diarizer);
    const auto& recording = testsupport::diarization::longConversation();
    // Ten seconds at once: one update for every chunk that was ready.
    const auto first = diarizer.process(piece(recording.samples, 0, 160000), std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->chunkResult.finalizedFrameCount, 19 * 6);

    SortformerDiarizer streamed;
    ready(streamed);
    std::int64_t next = 0;
    for (std::size_t at = 0; at < recording.samples.size(); at += 4000) {
        if (auto update = streamed.process(piece(recording.samples, at, 4000), std::nullopt)) {
            EXPECT_EQ(update->chunkResult.startFrame, next);
            EXPECT_EQ(update->chunkResult.finalizedFrameCount % 6, 0);
            next += update->chunkResult.finalizedFrameCount;
        }
    }
    EXPECT_EQ(streamed.numFramesProcessed(), next);
    EXPECT_EQ(streamed.timeline()->numFinalizedFrames(), next);
}

TEST(SortformerDiarizer, PieceSizesDoNotChangeTheFinalizedPredictions) {
    const auto& recording = testsupport::diarization::conversation();
    SortformerDiarizer whole;
    ready(whole).processComplete(recording.samples, std::nullopt, std::nullopt, true, {});
    const auto expected = whole.timeline()->finalizedPredictions();
    ASSERT_EQ(static_cast<std::int64_t>(expected.size()), whole.numFramesProcessed() * 4);

    for (const std::size_t size : {std::size_t{1}, std::size_t{160}, std::size_t{16000}}) {
        SCOPED_TRACE(size);
        SortformerDiarizer streamed;
        ready(streamed);
        for (std::size_t at = 0; at < recording.samples.size(); at += size) {
            if (size == 1) {
                streamed.addAudio(piece(recording.samples, at, size));
            } else {
                streamed.process(piece(recording.samples, at, size), std::nullopt);
            }
        }
        streamed.finalizeSession();
        EXPECT_EQ(streamed.numFramesProcessed(), whole.numFramesProcessed());
        EXPECT_EQ(streamed.timeline()->finalizedPredictions(), expected);
    }
}

TEST(SortformerDiarizer, ConvertsOtherRates) {
    const auto audio = sortformertest::tone(3, 220.0f);
    const auto tripled = [&] {
        std::vector<float> samples(audio.size() * 3);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = audio[i / 3];
        return samples;
    }();
    SortformerDiarizer native, declared, resampled;
    ready(native).addAudio(audio);
    ready(declared).addAudio(audio, 16000.0);
    ready(resampled).addAudio(tripled, 48000.0);
    const auto a = native.process(), b = declared.process(), c = resampled.process();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->chunkResult, b->chunkResult);
    // About a third as many samples: the same chunks are ready.
    EXPECT_EQ(c->chunkResult.finalizedFrameCount, a->chunkResult.finalizedFrameCount);
}

TEST(SortformerDiarizer, FinalizesOncePerStream) {
    SortformerDiarizer diarizer;
    ready(diarizer);
    const auto audio = sortformertest::tone(3);
    diarizer.process(audio, std::nullopt);
    const auto tentative = diarizer.timeline()->numTentativeFrames();
    const auto processed = diarizer.numFramesProcessed();
    const auto last = diarizer.finalizeSession();
    ASSERT_TRUE(last);
    EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 0);
    // The rest of the audio made no further chunk with its right context; the last tentative
    // frames became final.
    EXPECT_EQ(diarizer.numFramesProcessed(), processed + tentative);
    EXPECT_FALSE(diarizer.finalizeSession());

    diarizer.reset();
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
    diarizer.process(audio, std::nullopt);
    EXPECT_TRUE(diarizer.finalizeSession());

    // A stream shorter than one chunk: nothing, and a finalized empty timeline.
    diarizer.reset();
    diarizer.addAudio(sortformertest::tone(0.5));
    EXPECT_FALSE(diarizer.finalizeSession());
    EXPECT_EQ(diarizer.timeline()->numFrames(), 0);
    EXPECT_FALSE(diarizer.timeline()->hasSegments());
}

TEST(SortformerDiarizer, ChunksBeforeAFailureStillReachTheTimeline) {
    int calls = 0;
    SortformerDiarizer diarizer;
    diarizer.initialize(SortformerModels(SortformerConfig::defaultConfig(), failingModel(3, calls), 0));
    EXPECT_THROW(diarizer.process(sortformertest::tone(3), std::nullopt), ml::ModelError);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(diarizer.numFramesProcessed(), 12);
    EXPECT_EQ(diarizer.timeline()->numFinalizedFrames(), 12);
    EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 7);
    // The failed chunk stays consumed; the stream goes on after it.
    const auto update = diarizer.process();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.startFrame, 12);

    // In finalizing: the frames before the failure arrive, and finalizing can be tried again.
    calls = 0;
    diarizer.reset();
    diarizer.addAudio(sortformertest::tone(2.2));  // three chunks
    EXPECT_THROW(diarizer.finalizeSession(), ml::ModelError);
    EXPECT_EQ(diarizer.numFramesProcessed(), 12);
    EXPECT_EQ(diarizer.timeline()->numFinalizedFrames(), 12);
    EXPECT_TRUE(diarizer.finalizeSession());
    EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 0);
}

TEST(SortformerDiarizer, LifeCycle) {
    testsupport::CapturingLog log;
    SortformerDiarizer diarizer;
    ready(diarizer);
    EXPECT_TRUE(log.contains("Sortformer initialized with pre-loaded models"));
    diarizer.process(sortformertest::tone(2), std::nullopt);
    ASSERT_GT(diarizer.numFramesProcessed(), 0);

    // A model that cannot be loaded leaves everything as it was.
    EXPECT_ANY_THROW(diarizer.initialize(std::filesystem::path("/nonexistent/Sortformer.mlpackage")));
    EXPECT_TRUE(log.contains("Initializing Sortformer diarizer (combined pipeline mode)"));
    EXPECT_TRUE(diarizer.isAvailable());
    EXPECT_GT(diarizer.numFramesProcessed(), 0);

    diarizer.reset();
    EXPECT_TRUE(log.contains("Sortformer state reset"));
    EXPECT_TRUE(diarizer.isAvailable());
    EXPECT_EQ(diarizer.state(), SortformerStreamingState(SortformerConfig::defaultConfig()));

    const auto timeline = diarizer.timeline();
    diarizer.cleanup();
    EXPECT_TRUE(log.contains("Sortformer resources cleaned up"));
    EXPECT_FALSE(diarizer.isAvailable());
    EXPECT_TRUE(diarizer.state().meanSilenceEmbedding.empty());
    EXPECT_EQ(diarizer.timeline(), timeline);
    EXPECT_THROW(diarizer.process(), SortformerError);
    ready(diarizer);
    EXPECT_EQ(diarizer.state().meanSilenceEmbedding.size(), 512u);
    EXPECT_TRUE(diarizer.process(sortformertest::tone(2), std::nullopt));
}
