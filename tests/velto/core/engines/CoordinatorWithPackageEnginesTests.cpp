// A dictation through the coordinator with each package engine, its model
// fetched from the loopback hub at the first warm-up.
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "velto/core/CoordinatorHarness.h"
#include "velto/core/engines/ParakeetEngine.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

using coordinatortest::Harness;
using coordinatortest::Phase;
using enginetest::processEventsUntil;
using Strings = std::vector<std::string>;

namespace {

class CoordinatorWithPackageEngine : public enginetest::PackageModels {
protected:
    // The harness's data home holds the models; its microphone records 16 kHz mono.
    void run(Harness& h, velto::EnginePreference kind, std::shared_ptr<velto::ASREngine> engine) {
        h.microphone.format = platform::audio::AudioFormat::standard(16000, 1);
        h.coordinator = h.make(kind, std::move(engine));
        auto starting = h.coordinator->start();
        ASSERT_TRUE(processEventsUntil([&] { return !h.coordinator->warmupTask(); }));
        EXPECT_EQ(h.phase(), Phase::idle()) << "warmed up";
        EXPECT_FALSE(fileRequests().empty()) << "the model came from the hub";
        h.press();
        ASSERT_TRUE(processEventsUntil([&] { return h.coordinator->isRecording(); }));
    }
    void speak(Harness& h, const std::vector<float>& samples) {
        h.microphone.deliver(enginetest::monoBuffer(samples));
        h.wait(std::chrono::seconds(1));
    }
    void release(Harness& h) {
        h.release();
        ASSERT_TRUE(processEventsUntil([&] { return !h.coordinator->isProcessing() && h.transcripts.latest(); }));
    }
};

}  // namespace

TEST_F(CoordinatorWithPackageEngine, StreamingEngineShowsPartialsAndDeliversItsFinalText) {
    Harness h(velto::EnginePreference::parakeetStreaming);
    publishStreamingModel(tinynemotron::scripted({tinynemotron::the, tinynemotron::cat, tinynemotron::sat}));
    run(h, velto::EnginePreference::parakeetStreaming, std::make_shared<velto::ParakeetStreamingEngine>());
    ASSERT_TRUE(h.coordinator->liveSession());
    for (int chunk = 0; chunk < 3; ++chunk) speak(h, tinynemotron::audio(4));
    ASSERT_TRUE(processEventsUntil([&] { return h.overlay.lastPartial() == "the cat sat"; }));
    release(h);
    EXPECT_EQ(h.transcripts.latest()->text, "The cat sat.");
    EXPECT_EQ(h.output, (Strings{"clear", "set The cat sat.", "key 9 0x100000", "clear"}));
    EXPECT_EQ(h.phase(), Phase::idle());
    coordinatortest::expectIdle(h);
}

TEST_F(CoordinatorWithPackageEngine, BatchEngineTranscribesTheRecordedFile) {
    Harness h(velto::EnginePreference::parakeetTdtV3);
    publishBatchModel({{1, "\u2581The"}, {2, "\u2581quick"}, {3, "\u2581road"}});
    run(h, velto::EnginePreference::parakeetTdtV3, std::make_shared<velto::ParakeetEngine>());
    EXPECT_FALSE(h.coordinator->liveSession()) << "no streaming model on disk: no partials";
    speak(h, tdttest::codedRecording({{5, 1}, {12, 2}, {20, 3}}, 32000));
    release(h);
    EXPECT_EQ(h.transcripts.latest()->text, "The quick road.");
    EXPECT_EQ(h.phase(), Phase::idle());
    coordinatortest::expectIdle(h);
}
