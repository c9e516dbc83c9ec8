#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <cstdio>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "support/TemporaryDirectory.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/AppleSpeechEngine.h"

using testsupport::awaitTask;
using velto::AppleSpeechEngine;

namespace {
// One engine and one spoken sample for the whole program: loading the model
// is the slow part.
class SystemEngineSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TemporaryDirectory("ravik-speech");
        sample_ = folder_->path() / "sample.wav";
        const int status = QProcess::execute(
            "espeak-ng", {"-w", QString::fromStdString(sample_.string()), "hello world this is a test of the dictation system"});
        ASSERT_EQ(status, 0) << "espeak-ng is needed to speak the sample";
        engine_ = new std::shared_ptr<AppleSpeechEngine>(
            std::make_shared<AppleSpeechEngine>(AppleSpeechEngine::standardDisplayName, AppleSpeechEngine::standardLocale,
                                                velto::EngineServices{std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                                                                      std::make_shared<platform::desktop::QtTimerScheduler>()}));
    }
    static void TearDownTestSuite() {
        delete engine_;
        delete folder_;
    }

    static AppleSpeechEngine& engine() { return **engine_; }
    static const std::filesystem::path& sample() { return sample_; }

    // The sample in buffers of the size the recorder hands out.
    static std::vector<platform::audio::PcmBuffer> sampleBuffers() {
        auto file = platform::audio::AudioFile::openForReading(sample_);
        std::vector<platform::audio::PcmBuffer> buffers;
        for (;;) {
            platform::audio::PcmBuffer buffer(file.processingFormat(), 4096);
            file.read(buffer);
            if (buffer.frameLength() == 0) return buffers;
            buffers.push_back(std::move(buffer));
        }
    }

private:
    static inline testsupport::TemporaryDirectory* folder_ = nullptr;
    static inline std::filesystem::path sample_;
    static inline std::shared_ptr<AppleSpeechEngine>* engine_ = nullptr;
};

QCoro::Task<std::vector<std::string>> collect(std::shared_ptr<velto::AsyncStream<std::string>> partials) {
    std::vector<std::string> texts;
    while (auto text = co_await partials->next()) texts.push_back(*text);
    co_return texts;
}
}  // namespace

TEST_F(SystemEngineSpeech, TranscribesASpokenFile) {
    awaitTask(engine().prepare());
    const auto start = std::chrono::steady_clock::now();
    const std::string text = awaitTask(engine().transcribe(sample()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "transcribed %s in %.3f s: \"%s\"\n", sample().filename().c_str(), took.count(), text.c_str());
    EXPECT_FALSE(text.empty());
}

TEST_F(SystemEngineSpeech, ALiveSessionFedInBuffersGivesPartialsAndAFinalText) {
    auto session = awaitTask(engine().startLive());
    ASSERT_TRUE(session);
    auto partials = collect(session->partials());
    for (const auto& buffer : sampleBuffers()) session->append(buffer);
    const std::string text = awaitTask(session->endAudio());
    const auto seen = awaitTask(std::move(partials));
    EXPECT_FALSE(text.empty());
    ASSERT_FALSE(seen.empty());
    for (const auto& partial : seen) EXPECT_FALSE(partial.empty());
    std::fprintf(stderr, "%zu partials, last \"%s\"; final \"%s\"\n", seen.size(), seen.back().c_str(), text.c_str());
}

TEST_F(SystemEngineSpeech, ACancelledLiveSessionEndsEmptyAndTheEngineStillTranscribes) {
    auto session = awaitTask(engine().startLive());
    const auto buffers = sampleBuffers();
    for (std::size_t i = 0; i < buffers.size() / 2; ++i) session->append(buffers[i]);
    awaitTask(session->cancel());
    EXPECT_EQ(awaitTask(session->endAudio()), "");
    EXPECT_FALSE(awaitTask(engine().transcribe(sample())).empty());
}
