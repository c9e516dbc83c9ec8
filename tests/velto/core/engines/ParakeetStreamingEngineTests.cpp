#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "support/ThrownError.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/ASRError.h"
#include "velto/core/engines/NemotronLiveSession.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

using enginetest::FakeManagers;
using testsupport::awaitTask;
using velto::ParakeetStreamingEngine;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const Strings warmUp{"load", "reset", "append 16000", "process", "finish", "reset"};

struct StreamingEngineFixture {
    FakeManagers managers;
    std::shared_ptr<ParakeetStreamingEngine> engine =
        std::make_shared<ParakeetStreamingEngine>(korvane::StreamingModelVariant::nemotron1120ms, managers.factory());
    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;

    // A recording of that many frames, 48 kHz stereo.
    fs::path recording(std::uint32_t frames) {
        platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(48000, 2), frames);
        buffer.setFrameLength(frames);
        const fs::path path = folder / ("recording-" + std::to_string(frames) + ".wav");
        enginetest::writeAudioFile(path, buffer);
        return path;
    }
};

}  // namespace

TEST(ParakeetStreamingEngine, PreparesOnceAndWarmsUpWithASecondOfSilence) {
    StreamingEngineFixture f;
    EXPECT_FALSE(f.engine->isPrepared());
    awaitTask(f.engine->prepare());
    awaitTask(f.engine->prepare());
    ASSERT_EQ(f.managers.made.size(), 1u);
    EXPECT_TRUE(f.engine->isPrepared());
    EXPECT_EQ(f.managers.last().journal(), warmUp);
    const auto silence = f.managers.last().appended().front();
    EXPECT_EQ(silence.format(), *platform::audio::AudioFormat::standard(16000, 1));
    EXPECT_EQ(silence.floatChannelData(0)[15999], 0.0f);

    // A failing warm-up stops where it failed and is no failure of the engine.
    StreamingEngineFixture failing;
    failing.managers.setUp = [](enginetest::FakeStreamingManager& m) { m.processFailures = {1}; };
    awaitTask(failing.engine->prepare());
    EXPECT_TRUE(failing.engine->isPrepared());
    EXPECT_EQ(failing.managers.last().journal(), (Strings{"load", "reset", "append 16000", "process"}));
    EXPECT_TRUE(failing.log.contains("Warm-up stopped: process failure 1"));
}

TEST(ParakeetStreamingEngine, AFailedLoadLeavesItUnpreparedForTheNextTry) {
    StreamingEngineFixture f;
    bool failLoads = true;
    f.managers.setUp = [&](enginetest::FakeStreamingManager& m) {
        if (failLoads) m.loadError = std::make_exception_ptr(platform::Error("The hub is unreachable"));
    };
    for (auto attempt : std::initializer_list<std::function<void()>>{[&] { awaitTask(f.engine->prepare()); },
                                                                     [&] { awaitTask(f.engine->transcribe(f.recording(10))); },
                                                                     [&] { awaitTask(f.engine->startLive()); }}) {
        const auto error = testsupport::thrownError<platform::Error>(attempt);
        EXPECT_EQ(error.description(), "The hub is unreachable") << "passed on unchanged";
        EXPECT_FALSE(f.engine->isPrepared());
    }
    failLoads = false;
    awaitTask(f.engine->prepare());
    EXPECT_EQ(f.managers.made.size(), 4u);
    EXPECT_TRUE(f.engine->isPrepared());
}

TEST(ParakeetStreamingEngine, TranscribesTheWholeFileInOnePieceAfterAReset) {
    StreamingEngineFixture f;
    awaitTask(f.engine->prepare());
    auto& manager = f.managers.last();
    manager.finalText = " the cat sat ";
    EXPECT_EQ(awaitTask(f.engine->transcribe(f.recording(3000))), " the cat sat ") << "returned unchanged";
    Strings expected = warmUp;
    for (const char* call : {"reset", "append 3000", "process", "finish"}) expected.push_back(call);
    EXPECT_EQ(manager.journal(), expected);
    // In the file's own rate and channels; the recognizer converts.
    EXPECT_EQ(manager.appended().back().format(), *platform::audio::AudioFormat::standard(48000, 2));

    // A file without frames never reaches the recognizer.
    EXPECT_EQ(awaitTask(f.engine->transcribe(f.recording(0))), "");
    EXPECT_EQ(manager.journal(), expected);
}

TEST(ParakeetStreamingEngine, FileErrorsPassAndRecognizerErrorsAreWrapped) {
    StreamingEngineFixture f;
    f.managers.setUp = [](enginetest::FakeStreamingManager& m) { m.processFailures = {2}; };
    const auto missing =
        testsupport::thrownError<platform::SystemError>([&] { awaitTask(f.engine->transcribe(f.folder / "missing.wav")); });
    EXPECT_EQ(missing.domain(), "AudioFile") << "the file's own error";
    EXPECT_TRUE(f.engine->isPrepared()) << "it prepared before it opened the file";

    const auto failed = testsupport::thrownError<velto::ASRError>([&] { awaitTask(f.engine->transcribe(f.recording(10))); });
    EXPECT_EQ(failed.kind(), velto::ASRError::Kind::underlying);
    EXPECT_EQ(failed.description(), "Speech recognizer error: process failure 2");
}

TEST(ParakeetStreamingEngine, EachLiveSessionStartsFromAReset) {
    StreamingEngineFixture f;
    auto session = awaitTask(f.engine->startLive());
    ASSERT_TRUE(std::dynamic_pointer_cast<velto::NemotronLiveSession>(session));
    session->append(enginetest::monoBuffer(std::vector<float>(640)));
    EXPECT_EQ(awaitTask(session->endAudio()), "final text");
    awaitTask(f.engine->startLive());
    Strings expected = warmUp;
    for (const char* call : {"reset", "append 640", "process", "finish", "reset"}) expected.push_back(call);
    EXPECT_EQ(f.managers.last().journal(), expected);
}

TEST(ParakeetStreamingEngine, DroppingTheRecognizerLetsItGoUntilTheNextUse) {
    StreamingEngineFixture f;
    awaitTask(f.engine->dropManager());  // nothing loaded: nothing to do
    awaitTask(f.engine->prepare());
    awaitTask(f.engine->dropManager());
    awaitTask(f.engine->dropManager());
    EXPECT_FALSE(f.engine->isPrepared());
    EXPECT_EQ(f.managers.last().count("cleanup"), 1);
    awaitTask(f.engine->transcribe(f.recording(10)));
    EXPECT_EQ(f.managers.made.size(), 2u);
}
