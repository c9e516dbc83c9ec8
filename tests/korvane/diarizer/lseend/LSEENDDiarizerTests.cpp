// The LS-EEND diarizer: warm-up frames, the silent tail, whole recordings, enrollment, the
// lifecycle and a two-voice recording scored against its turns.
#include <gtest/gtest.h>

#include <fstream>

#include "LSEENDFixtures.h"
#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/lseend/LSEENDDiarizer.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/shared/AudioWAV.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/ModelError.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
namespace ml = platform::ml;
namespace diarization = testsupport::diarization;

namespace {

std::unique_ptr<LSEENDDiarizer> diarizer(int convDelay = 3, const std::optional<DiarizerTimelineConfig>& config = std::nullopt) {
    return std::make_unique<LSEENDDiarizer>(lseendtest::tinyModel(convDelay), config);
}

const std::vector<float>& low() {
    return diarization::utterance(0, "the old man walked slowly along the road");
}

const std::vector<float>& high() {
    return diarization::utterance(1, "she sings a bright little song every morning");
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.0f);
}

std::map<std::int64_t, std::optional<std::string>> names(const DiarizerTimeline& timeline) {
    std::map<std::int64_t, std::optional<std::string>> result;
    for (const auto& [index, speaker] : timeline.speakers()) result[index] = speaker->name();
    return result;
}

std::vector<DERSpeakerSegment> hypothesis(const DiarizerTimeline& timeline) {
    std::vector<DERSpeakerSegment> segments;
    for (const auto& [index, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            segments.push_back({"slot" + std::to_string(index), segment.startTime(), segment.endTime()});
        }
    }
    return segments;
}

}  // namespace

TEST(LSEENDDiarizer, WithoutAModelOnlyTheHarmlessCallsWork) {
    LSEENDDiarizer none;
    EXPECT_FALSE(none.isAvailable());
    EXPECT_FALSE(none.targetSampleRate() || none.modelFrameHz() || none.numSpeakers());
    EXPECT_EQ(none.timeline()->config(), DiarizerTimelineConfig::defaultConfig(1, 0.1f));
    none.addAudio({}, 44100.0);
    none.reset();
    none.cleanup();
    const std::vector<float> some(100, 0.1f);
    const std::function<void()> calls[] = {
        [&] { none.addAudio(some, std::nullopt); },
        [&] { none.process(); },
        [&] { none.finalizeSession(); },
        [&] { none.processComplete(some, std::nullopt, std::nullopt, true, {}); },
        [&] { none.enrollSpeaker(some, std::nullopt, "Ann", false); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(testsupport::thrownError<LSEENDError>(call).kind(), LSEENDError::Kind::notInitialized);
    }
    // No model to initialize with once crashed; it is refused and changes nothing.
    const auto error = testsupport::thrownError<LSEENDError>([&] { none.initialize(std::shared_ptr<LSEENDModel>()); });
    EXPECT_EQ(error.kind(), LSEENDError::Kind::initializationFailed);
    EXPECT_EQ(error.description(), "No model was given: load one before initializing the LS-EEND diarizer");
    EXPECT_FALSE(none.isAvailable());
}

TEST(LSEENDDiarizer, TakesItsGeometryFromTheModel) {
    auto config = DiarizerTimelineConfig::defaultConfig(7, 0.5f);
    config.onsetThreshold = 0.7f;
    config.minFramesOn = 2;
    const auto d = diarizer(3, config);
    EXPECT_TRUE(d->isAvailable());
    EXPECT_EQ(d->targetSampleRate(), 16000);
    EXPECT_EQ(d->numSpeakers(), 3);
    EXPECT_DOUBLE_EQ(*d->modelFrameHz(), 1.0 / static_cast<double>(0.1f));
    auto expected = config;
    expected.numSpeakers = 3;
    expected.frameDurationSeconds = 0.1f;
    EXPECT_EQ(d->timeline()->config(), expected);

    // A new model replaces the timeline; its holders keep the old object.
    const auto old = d->timeline();
    d->process(lseendtest::tone(1.1), std::nullopt);
    d->initialize(lseendtest::tinyModel(25));
    EXPECT_NE(d->timeline(), old);
    EXPECT_EQ(old->numFinalizedFrames(), 7);
    EXPECT_EQ(d->numFramesProcessed(), 0);
}

TEST(LSEENDDiarizer, WarmupFramesAreDroppedAtTheStartOfEveryStream) {
    struct Case {
        int convDelay;
        std::vector<std::int64_t> framesAfterStep;
    };
    const Case cases[] = {{3, {7, 17, 27}}, {25, {0, 0, 5, 15}}};
    const auto sound = lseendtest::tone(5.0);
    for (const auto& c : cases) {
        const auto d = diarizer(c.convDelay);
        for (int round = 0; round < 2; ++round) {
            // 16096 samples make the first window; every 16000 more, the next.
            EXPECT_FALSE(d->process(std::span(sound).first(16095), std::nullopt));
            EXPECT_EQ(d->numFramesProcessed(), 0);
            std::size_t at = 16095;
            for (std::size_t s = 0; s < c.framesAfterStep.size(); ++s) {
                d->process(std::span(sound).subspan(at, s == 0 ? 1 : 16000), std::nullopt);
                at += s == 0 ? 1 : 16000;
                EXPECT_EQ(d->numFramesProcessed(), c.framesAfterStep[s]) << c.convDelay << " step " << s << " round " << round;
            }
            d->reset();
        }
    }
    // The steps that returned nothing still advanced the state: the third step of a stream with
    // 25 frames of delay reads a state that went through two.
    const auto d = diarizer(25);
    d->process(std::span(sound).first(16096 + 32000), std::nullopt);
    EXPECT_FLOAT_EQ(d->timeline()->finalizedPredictions().at(2), 0.02f);
}

TEST(LSEENDDiarizer, FinalizingRunsTheSilentTailOnce) {
    for (int convDelay : {3, 25}) {
        const auto d = diarizer(convDelay);
        d->addAudio(lseendtest::tone(1.234), std::nullopt);
        const auto update = d->finalizeSession();
        EXPECT_TRUE(update);
        // Every frame of the audio reached the timeline; the tail fills up whole steps.
        EXPECT_GE(d->numFramesProcessed(), 13);
        EXPECT_EQ(d->numFramesProcessed(), (convDelay == 3 ? 20 : 40) - convDelay);
        EXPECT_FALSE(d->finalizeSession());
        d->reset();
        d->addAudio(lseendtest::tone(0.5), std::nullopt);
        EXPECT_TRUE(d->finalizeSession());
    }
}

TEST(LSEENDDiarizer, WholeRecordingsReportProgressPerStep) {
    const auto d = diarizer();
    std::vector<std::array<std::int64_t, 3>> calls;
    const auto record = [&](std::int64_t done, std::int64_t total, std::int64_t steps) { calls.push_back({done, total, steps}); };
    auto timeline = d->processComplete(lseendtest::tone(2.5), std::nullopt, std::nullopt, true, record);
    EXPECT_EQ(timeline, d->timeline());
    // 2.5 s and its tail make 3 steps of 16000 samples, all known before the first one runs.
    EXPECT_EQ(calls, (std::vector<std::array<std::int64_t, 3>>{{16000, 48000, 1}, {32000, 48000, 2}, {48000, 48000, 3}}));
    EXPECT_EQ(timeline->numFinalizedFrames(), 27);
    EXPECT_FALSE(d->finalizeSession());

    // An empty recording still runs the silent tail and finalizes.
    calls.clear();
    d->processComplete(std::vector<float>{}, std::nullopt, std::nullopt, true, record);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(d->numFramesProcessed(), 7);
    EXPECT_FALSE(d->finalizeSession());

    // Without finalizing, only the whole windows run.
    d->processComplete(lseendtest::tone(2.5), 16000.0, std::nullopt, false, {});
    EXPECT_EQ(d->numFramesProcessed(), 17);
    EXPECT_TRUE(d->finalizeSession());
}

TEST(LSEENDDiarizer, AFailingStepKeepsWhatTheStepsBeforeItPredicted) {
    const auto geometry = lseendtest::metadata();
    const auto array = [](const std::string& name, std::vector<std::size_t> shape, bool optional) {
        return ml::FeatureDescription{name, ml::FeatureType::multiArray, optional,
                                      ml::MultiArrayConstraint{ml::MultiArrayDataType::float32, {shape.begin(), shape.end()}, {}, {}}};
    };
    ml::ModelDescription description{
        {array("features", {1, 105, 24}, false), array("valid_mask", {10}, false), array("enc_kv", {1, 1, 2, 12, 12}, false),
         array("enc_scale", {1, 1}, false), array("enc_conv_cache", {1, 1, 3, 24}, false), array("cnn_window", {1, 24, 6}, false),
         array("dec_kv", {1, 2, 2, 12, 12}, false), array("dec_scale", {1, 1}, false)},
        {array("probs", {1, 10, 3}, true)},
        {},
        {{"config", geometry.encode()}}};
    for (const char* name : {"enc_kv_new", "enc_scale_new", "enc_conv_cache_new", "cnn_window_new", "dec_kv_new", "dec_scale_new"}) {
        description.outputs.push_back(array(name, {}, true));
    }
    int calls = 0;
    const auto scripted = std::make_shared<ml::FunctionModel>(description, [&](const ml::FeatureProvider&, ml::ModelState*) {
        if (++calls == 2) throw ml::ModelError::predictionFailed("step two");
        ml::MultiArray probs({1, 10, 3}, ml::MultiArrayDataType::float32);
        std::fill_n(probs.data<float>(), 30, 0.9f);
        return ml::DictionaryFeatureProvider({{"probs", probs}});
    });
    LSEENDDiarizer d(std::make_shared<LSEENDModel>(scripted), std::nullopt);
    d.addAudio(lseendtest::tone(3.1), std::nullopt);
    EXPECT_THROW(d.process(), ml::ModelError);
    EXPECT_EQ(d.numFramesProcessed(), 7);
    // The failed step's window is gone; the next one continues the stream.
    d.process();
    EXPECT_EQ(d.numFramesProcessed(), 17);
}

TEST(LSEENDDiarizer, EnrollmentNamesTheSlotOfTheVoice) {
    const auto d = diarizer();
    const auto ann = d->enrollSpeaker(low(), std::nullopt, "Ann", false);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->index(), 0);
    EXPECT_EQ(ann->name(), "Ann");
    EXPECT_FALSE(d->timeline()->hasSegments());
    EXPECT_EQ(d->numFramesProcessed(), 0);
    // Speakers stay; only the enrolled one has a name.
    for (const auto& [index, name] : names(*d->timeline())) EXPECT_EQ(name, index == 0 ? std::optional<std::string>("Ann") : std::nullopt);

    // The high voice takes the other slot; the low one again, under another name, only with leave.
    const auto bea = d->enrollSpeaker(high(), 16000.0, "Bea", false);
    ASSERT_TRUE(bea);
    EXPECT_EQ(bea->index(), 1);
    EXPECT_FALSE(d->enrollSpeaker(low(), std::nullopt, "Cy", false));
    EXPECT_EQ(names(*d->timeline()), (std::map<std::int64_t, std::optional<std::string>>{{0, "Ann"}, {1, "Bea"}}));
    const auto cy = d->enrollSpeaker(low(), std::nullopt, "Cy", true);
    ASSERT_TRUE(cy);
    EXPECT_EQ(cy, ann);
    EXPECT_EQ(ann->name(), "Cy");

    // A recording right after enrollment keeps the enrolled speakers; the next one does not.
    const auto& recording = diarization::conversation();
    d->processComplete(recording.samples, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(names(*d->timeline()), (std::map<std::int64_t, std::optional<std::string>>{{0, "Cy"}, {1, "Bea"}}));
    d->processComplete(recording.samples, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(names(*d->timeline()), (std::map<std::int64_t, std::optional<std::string>>{{0, std::nullopt}, {1, std::nullopt}}));
}

TEST(LSEENDDiarizer, EnrollmentPrefersSlotsNobodyHolds) {
    // A clip with much of the low voice and a little of the high one: on its own, the low voice's
    // slot scores highest.
    const auto mixed = concat({low(), silence(0.5), std::vector<float>(high().begin(), high().begin() + 16000)});
    const auto fresh = diarizer();
    const auto best = fresh->enrollSpeaker(mixed, std::nullopt, "Bea", false);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->index(), 0);

    // With Ann holding slot 0, the same clip goes to the free slot.
    const auto d = diarizer();
    ASSERT_TRUE(d->enrollSpeaker(low(), std::nullopt, "Ann", false));
    const auto bea = d->enrollSpeaker(mixed, std::nullopt, "Bea", false);
    ASSERT_TRUE(bea);
    EXPECT_EQ(bea->index(), 1);

    // Without a name every existing speaker counts as taken; the best of them wins when all are.
    const auto unnamed = d->enrollSpeaker(low(), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->index(), 0);
    EXPECT_EQ(unnamed->name(), std::nullopt);
}

TEST(LSEENDDiarizer, EnrollmentThatFindsNoSpeakerChangesNothing) {
    const auto& recording = diarization::conversation().samples;
    const auto first = std::span(recording).first(64000), rest = std::span(recording).subspan(64000);
    const auto plain = diarizer(), tried = diarizer();
    for (const auto& d : {plain.get(), tried.get()}) d->process(first, std::nullopt);
    EXPECT_FALSE(tried->enrollSpeaker(silence(1.5), std::nullopt, "Ann", true));
    EXPECT_EQ(tried->timeline()->finalizedPredictions(), plain->timeline()->finalizedPredictions());
    for (const auto& d : {plain.get(), tried.get()}) {
        d->process(rest, std::nullopt);
        d->finalizeSession();
    }
    EXPECT_EQ(tried->timeline()->finalizedPredictions(), plain->timeline()->finalizedPredictions());
    EXPECT_EQ(names(*tried->timeline()), names(*plain->timeline()));

    // A timeline that stores no segments has no speaker to name.
    auto config = DiarizerTimelineConfig::defaultConfig();
    config.storeSegments = false;
    const auto unstored = diarizer(3, config);
    unstored->process(first, std::nullopt);
    const auto before = unstored->timeline()->finalizedPredictions();
    EXPECT_FALSE(unstored->enrollSpeaker(low(), std::nullopt, "Ann", true));
    EXPECT_EQ(unstored->timeline()->finalizedPredictions(), before);
}

TEST(LSEENDDiarizer, CleanupDropsTheModelButNotTheTimeline) {
    const auto d = diarizer();
    d->process(lseendtest::tone(2.2), std::nullopt);
    const auto frames = d->numFramesProcessed();
    d->cleanup();
    EXPECT_FALSE(d->isAvailable());
    EXPECT_FALSE(d->targetSampleRate() || d->modelFrameHz() || d->numSpeakers());
    EXPECT_EQ(testsupport::thrownError<LSEENDError>([&] { d->process(); }).kind(), LSEENDError::Kind::notInitialized);
    EXPECT_EQ(d->numFramesProcessed(), frames);
    EXPECT_EQ(d->timeline()->numFinalizedFrames(), 17);
    d->initialize(lseendtest::tinyModel());
    EXPECT_TRUE(d->isAvailable());
}

TEST(LSEENDDiarizer, TwoVoiceRecordingStreamedWholeAndFromAFile) {
    const auto& recording = diarization::longConversation();
    const auto reference = diarization::referenceTurns(recording);

    const auto streamed = diarizer();
    for (std::size_t at = 0; at < recording.samples.size(); at += 1600) {
        streamed->process(std::span(recording.samples).subspan(at, std::min<std::size_t>(1600, recording.samples.size() - at)),
                          std::nullopt);
    }
    streamed->finalizeSession();

    const auto whole = diarizer();
    whole->processComplete(recording.samples, std::nullopt, std::nullopt, true, {});

    testsupport::TemporaryDirectory folder("ravik-lseend");
    const auto file = folder.path() / "conversation.wav";
    {
        const auto bytes = AudioWAV::data(recording.samples, 16000);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const auto fromFile = diarizer(25);
    fromFile->processComplete(file, std::nullopt, true, {});

    for (const auto* d : {streamed.get(), whole.get(), fromFile.get()}) {
        SCOPED_TRACE(d == streamed.get() ? "streamed in 100 ms pieces" : d == whole.get() ? "whole" : "from a file");
        const auto der = DiarizationDER::compute(reference, hypothesis(*d->timeline()), 0.01, 0.5);
        EXPECT_LE(der.der, 0.2);
        EXPECT_EQ(der.mapping, (std::map<std::string, std::string>{{"slot0", "speaker0"}, {"slot1", "speaker1"}}));
    }
    EXPECT_EQ(streamed->timeline()->finalizedPredictions(), whole->timeline()->finalizedPredictions());
}
