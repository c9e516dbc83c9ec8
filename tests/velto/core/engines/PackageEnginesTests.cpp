// Both package engines end to end on the tiny model sets, fetched from the
// loopback hub into a private data home.
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "platform/concurrency/Cancellation.h"
#include "support/ThrownError.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/engines/ParakeetEngine.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/core/settings/engines/EngineModelFiles.h"

using testsupport::awaitTask;
using namespace tinynemotron;
namespace fs = std::filesystem;

namespace {

class BatchEngine : public enginetest::PackageModels {
protected:
    BatchEngine() { publishBatchModel({{1, "\u2581The"}, {2, "\u2581quick"}, {3, "\u2581road\\n"}}); }

    fs::path recording(std::size_t samples, const std::vector<tdttest::CodedToken>& tokens = {{5, 1}, {12, 2}, {20, 3}}) {
        const fs::path path = home / ("recording-" + std::to_string(samples) + ".caf");
        enginetest::writeAudioFile(path, enginetest::monoBuffer(tdttest::codedRecording(tokens, samples)));
        return path;
    }

    std::shared_ptr<velto::ParakeetEngine> engine = std::make_shared<velto::ParakeetEngine>();
};

class StreamingEngine : public enginetest::PackageModels {
protected:
    StreamingEngine() { publishStreamingModel(scripted({the, cat, sat})); }

    std::shared_ptr<velto::ParakeetStreamingEngine> engine = std::make_shared<velto::ParakeetStreamingEngine>();
};

}  // namespace

TEST_F(BatchEngine, PreparesOnItsFirstTranscriptionAndTrimsEveryText) {
    const auto file = recording(32000);
    EXPECT_EQ(awaitTask(engine->transcribe(file)), "The quick road");
    EXPECT_TRUE(engine->isPrepared());
    EXPECT_FALSE(fileRequests().empty());
    EXPECT_TRUE(log.contains("Successfully downloaded ASR models"));
    EXPECT_TRUE(log.contains("Parakeet TDT v3: 1 of "));

    // The decoder state is new for every file: the same recording gives the same text.
    EXPECT_EQ(awaitTask(engine->transcribe(file)), "The quick road");

    // Prepared once: nothing is fetched, checked or loaded again.
    hub.clearRequests();
    log.clear();
    awaitTask(engine->prepare());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(log.contains("ASR models"));

    // Too short for the recognizer: its own error, unchanged.
    const auto error = testsupport::thrownError<platform::Error>([&] { awaitTask(engine->transcribe(recording(3200, {}))); });
    EXPECT_EQ(error.description(), "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
}

TEST_F(BatchEngine, ALoadedModelOutlivesItsFolder) {
    awaitTask(engine->prepare());
    fs::remove_all(batchModelFolder());
    EXPECT_EQ(awaitTask(engine->transcribe(recording(32000))), "The quick road");
}

TEST_F(BatchEngine, AFailedDownloadLeavesItUnprepared) {
    hub.addFault(testsupport::LoopbackHub::listingPath(korvane::remotePath(korvane::Repo::parakeetV3)), testsupport::HubFault::reply(503));
    EXPECT_THROW(awaitTask(engine->prepare()), std::exception);
    EXPECT_FALSE(engine->isPrepared());
    hub.clearFaults();
    EXPECT_EQ(awaitTask(engine->transcribe(recording(32000))), "The quick road");
}

TEST_F(StreamingEngine, TranscribesFilesAndLiveAudio) {
    const fs::path file = home / "recording.wav";
    enginetest::writeAudioFile(file, enginetest::monoBuffer(audio(12)));
    EXPECT_EQ(awaitTask(engine->transcribe(file)), "the cat sat");
    EXPECT_TRUE(velto::ParakeetStreamingEngine::isModelDownloaded());
    EXPECT_TRUE(log.contains("Parakeet Streaming: 1 of "));
    // The warm-up's text and every earlier file's are gone.
    EXPECT_EQ(awaitTask(engine->transcribe(file)), "the cat sat");

    hub.clearRequests();
    auto session = awaitTask(engine->startLive());
    ASSERT_TRUE(session);
    for (int chunk = 0; chunk < 3; ++chunk) session->append(enginetest::monoBuffer(audio(4)));
    EXPECT_EQ(awaitTask(session->endAudio()), "the cat sat");
    std::vector<std::string> partials;
    while (auto text = awaitTask(session->partials()->next())) partials.push_back(*text);
    EXPECT_EQ(partials, (std::vector<std::string>{"the", "the cat", "the cat sat"}));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StreamingEngine, ALoadedModelOutlivesItsFolder) {
    awaitTask(engine->prepare());
    velto::ParakeetStreamingEngine::clearCacheDirectory();
    EXPECT_FALSE(fs::exists(velto::ParakeetStreamingEngine::modelCacheDirectory()));
    const fs::path file = home / "recording.wav";
    enginetest::writeAudioFile(file, enginetest::monoBuffer(audio(8)));
    EXPECT_EQ(awaitTask(engine->transcribe(file)), "the cat");
}

TEST_F(StreamingEngine, AFailedDownloadLeavesItUnprepared) {
    hub.addFault(testsupport::LoopbackHub::listingPath(korvane::remotePath(korvane::Repo::nemotronStreaming1120),
                                                       korvane::subdirectory(korvane::NemotronChunkSize::ms1120)),
                 testsupport::HubFault::reply(503));
    EXPECT_THROW(awaitTask(engine->prepare()), std::exception);
    EXPECT_FALSE(engine->isPrepared());
    hub.clearFaults();
    awaitTask(engine->prepare());
    EXPECT_TRUE(engine->isPrepared());
}

TEST_F(BatchEngine, ThePanesDownloadFetchesAndLoadsTheModelOnly) {
    velto::EngineDownloads::fetchModel(velto::EnginePreference::parakeetTdtV3, {});
    EXPECT_TRUE(velto::EngineModelFiles::isPresent(velto::EnginePreference::parakeetTdtV3));
    EXPECT_EQ(velto::EngineModelFiles::folder(velto::EnginePreference::parakeetTdtV3), batchModelFolder());
    EXPECT_FALSE(velto::EngineModelFiles::isPresent(velto::EnginePreference::parakeetStreaming));
}

TEST_F(StreamingEngine, ThePanesDownloadFetchesAndLoadsTheModelOnly) {
    velto::EngineDownloads::fetchModel(velto::EnginePreference::parakeetStreaming, {});
    EXPECT_TRUE(velto::ParakeetStreamingEngine::isModelDownloaded());
    EXPECT_TRUE(log.contains("StreamingNemotronAsrManager resources cleaned up"));
    // A stop ends the download with the hub client's cancellation.
    velto::ParakeetStreamingEngine::clearCacheDirectory();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(velto::EngineDownloads::fetchModel(velto::EnginePreference::parakeetStreaming, stop.get_token()),
                 platform::concurrency::CancellationError);
}
