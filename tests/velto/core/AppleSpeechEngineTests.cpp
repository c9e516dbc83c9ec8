#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/audio/AudioFile.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"

using enginetest::EngineFixture;
using enginetest::failure;
using enginetest::outcomeOf;
using enginetest::text;
using platform::desktop::SpeechAuthorizationStatus;
using platform::desktop::SpeechRecognitionError;
using velto::AppleSpeechEngine;
using velto::ASRError;

namespace {
ASRError::Kind prepareFailure(AppleSpeechEngine& engine) {
    return testsupport::thrownError<ASRError>([&] { testsupport::awaitTask(engine.prepare()); }).kind();
}

// A silent 16-bit WAV of this many seconds at 16 kHz.
std::filesystem::path writeSilence(const std::filesystem::path& path, double seconds) {
    auto format = *platform::audio::AudioFormat::make(platform::audio::CommonFormat::int16, 16000, 1, true);
    auto file = platform::audio::AudioFile::createForWriting(path, format);
    platform::audio::PcmBuffer buffer(format, static_cast<std::uint32_t>(seconds * 16000));
    buffer.setFrameLength(buffer.frameCapacity());
    file.write(buffer);
    file.close();
    return path;
}
}  // namespace

TEST(AppleSpeechEngine, PrepareFailsWithoutAuthorisationLocaleOrOnDeviceSupport) {
    struct Case {
        SpeechAuthorizationStatus status;
        const char* locale;
        bool onDevice;
        ASRError::Kind expected;
    } cases[] = {
        {SpeechAuthorizationStatus::denied, "en-US", true, ASRError::Kind::authorizationDenied},
        {SpeechAuthorizationStatus::notDetermined, "en-US", true, ASRError::Kind::authorizationDenied},
        {SpeechAuthorizationStatus::restricted, "en-US", true, ASRError::Kind::authorizationDenied},
        {SpeechAuthorizationStatus::authorized, "fr-FR", true, ASRError::Kind::recognizerUnavailable},
        {SpeechAuthorizationStatus::authorized, "en-US", false, ASRError::Kind::onDeviceUnsupported},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        f.speech->status = c.status;
        f.speech->supportsOnDevice = c.onDevice;
        f.engine = std::make_shared<AppleSpeechEngine>("name", c.locale, velto::EngineServices{f.speech, f.timers});
        EXPECT_EQ(prepareFailure(*f.engine), c.expected) << c.locale;
        EXPECT_FALSE(f.engine->isPrepared());
        EXPECT_TRUE(f.speech->recognitions().empty()) << "no warm-up without a usable recognizer";
    }
}

TEST(AppleSpeechEngine, DeniedAccessGrantedLaterLetsTheNextPrepareSucceed) {
    EngineFixture f;
    f.speech->status = SpeechAuthorizationStatus::denied;
    EXPECT_EQ(prepareFailure(*f.engine), ASRError::Kind::authorizationDenied);
    EXPECT_EQ(f.speech->recognizersMade(), 0);

    f.speech->status = SpeechAuthorizationStatus::authorized;
    testsupport::awaitTask(f.engine->prepare());
    EXPECT_TRUE(f.engine->isPrepared());
}

TEST(AppleSpeechEngine, EveryPrepareAsksMakesAndWarmsUpAgain) {
    EngineFixture f;
    testsupport::awaitTask(f.engine->prepare());
    testsupport::awaitTask(f.engine->prepare());
    EXPECT_EQ(f.speech->authorizationRequests(), 2);
    EXPECT_EQ(f.speech->recognizersMade(), 2);
    auto warmups = f.speech->recognitions();
    ASSERT_EQ(warmups.size(), 2u);
    for (const auto& warmup : warmups) {
        // A tenth of a second of silence, on device, without partial results.
        ASSERT_TRUE(warmup->bufferRequest);
        EXPECT_TRUE(warmup->bufferRequest->requiresOnDeviceRecognition);
        EXPECT_FALSE(warmup->bufferRequest->shouldReportPartialResults);
        auto audio = warmup->bufferRequest->takeAudio({});
        EXPECT_TRUE(audio.ended);
        ASSERT_EQ(audio.buffers.size(), 1u);
        EXPECT_EQ(audio.buffers[0].frameLength(), 1600u);
        EXPECT_EQ(audio.buffers[0].format(), *platform::audio::AudioFormat::standard(16000, 1));
    }
}

TEST(AppleSpeechEngine, AWarmupWithoutAnswerEndsAtTheTimeLimitWithoutFailing) {
    EngineFixture f;
    testsupport::CapturingLog log;
    f.speech->answersWarmups = false;
    auto prepare = f.engine->prepare();
    enginetest::settle();
    EXPECT_FALSE(prepare.isReady());
    f.timers->advance(AppleSpeechEngine::resultTimeLimit(0.1));
    testsupport::awaitTask(std::move(prepare));  // no error
    EXPECT_TRUE(f.engine->isPrepared());
    EXPECT_TRUE(f.lastRecognition()->task->isCancelled());
    EXPECT_TRUE(log.contains("Warm-up ended without an answer"));
}

TEST(AppleSpeechEngine, TranscribePreparesFirstAndReturnsTheFinalTextUnchanged) {
    EngineFixture f;
    f.speech->onStart = [](const auto& recognition) {
        if (!recognition.urlRequest) return;
        recognition.partial("hel");
        recognition.partial("hello");
        recognition.final(" Hello there\n");
    };
    EXPECT_EQ(outcomeOf(f.engine->transcribe("/tmp/recording.caf")), text(" Hello there\n"));
    EXPECT_TRUE(f.engine->isPrepared());
    const auto request = f.lastRecognition()->urlRequest;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "/tmp/recording.caf");
    EXPECT_TRUE(request->requiresOnDeviceRecognition);
    EXPECT_FALSE(request->shouldReportPartialResults);
}

TEST(AppleSpeechEngine, TranscribeFailsWithTheRecognizersErrorWhichWinsOverAResult) {
    EngineFixture f;
    f.speech->onStart = [](const auto& recognition) {
        if (!recognition.urlRequest) return;
        recognition.handler(platform::desktop::SpeechRecognitionResult{"ignored", true}, SpeechRecognitionError::recognitionFailed("bad"));
        recognition.final("too late");
    };
    EXPECT_EQ(outcomeOf(f.engine->transcribe("/tmp/a.caf")), failure("Speech recognizer error: Recognition failed: bad"));

    f.speech->status = SpeechAuthorizationStatus::denied;
    auto unprepared = std::make_shared<AppleSpeechEngine>("n", "en-US", velto::EngineServices{f.speech, f.timers});
    EXPECT_EQ(outcomeOf(unprepared->transcribe("/tmp/a.caf")), failure(ASRError::authorizationDenied().description()));
}

TEST(AppleSpeechEngine, ATranscriptionWithoutAnswerFailsAtALimitThatGrowsWithTheAudio) {
    testsupport::TemporaryDirectory folder;
    EngineFixture f;
    testsupport::CapturingLog log;
    testsupport::awaitTask(f.engine->prepare());
    const auto shortFile = writeSilence(folder.path() / "short.wav", 1), longFile = writeSilence(folder.path() / "long.wav", 4);

    auto transcription = f.engine->transcribe(longFile);
    const auto limit = f.timers->requestedDelays().back();
    EXPECT_EQ(limit, AppleSpeechEngine::resultTimeLimit(4));
    EXPECT_GT(limit, AppleSpeechEngine::resultTimeLimit(1));
    f.timers->advance(limit - std::chrono::milliseconds(1));
    enginetest::settle();
    EXPECT_FALSE(transcription.isReady());

    f.timers->advance(std::chrono::milliseconds(1));
    const auto seconds = std::to_string((limit.count() + 999) / 1000);
    EXPECT_EQ(outcomeOf(std::move(transcription)), failure("Speech recognizer error: No result within " + seconds + " s"));
    EXPECT_TRUE(f.lastRecognition()->task->isCancelled());

    // An answer that beats the limit disarms it.
    auto answered = f.engine->transcribe(shortFile);
    EXPECT_EQ(f.timers->requestedDelays().back(), AppleSpeechEngine::resultTimeLimit(1));
    f.lastRecognition()->final("fine");
    EXPECT_EQ(outcomeOf(std::move(answered)), text("fine"));
    EXPECT_EQ(f.timers->pendingCount(), 0u);
}

TEST(AppleSpeechEngine, StartLivePreparesAndFeedsABufferRequestWithPartials) {
    EngineFixture f;
    auto session = testsupport::awaitTask(f.engine->startLive());
    ASSERT_TRUE(session);
    EXPECT_TRUE(f.engine->isPrepared());
    const auto request = f.lastRecognition()->bufferRequest;
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->requiresOnDeviceRecognition);
    EXPECT_TRUE(request->shouldReportPartialResults);

    platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(48000, 1), 480);
    buffer.setFrameLength(480);
    session->append(buffer);
    buffer.setFrameLength(0);  // the caller reuses its buffer at once
    EXPECT_EQ(request->takeAudio({}).buffers.at(0).frameLength(), 480u);
}
