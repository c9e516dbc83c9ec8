#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <latch>
#include <thread>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/SpeechAudioConverter.h"
#include "support/TemporaryDirectory.h"

using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using platform::desktop::SpeechAudioBufferRecognitionRequest;
using platform::desktop::SpeechRecognitionError;
using platform::desktop::SpeechRecognitionResult;

namespace {
PcmBuffer tone(const AudioFormat& format, std::uint32_t frames) {
    PcmBuffer buffer(format, frames);
    std::vector<float> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i) samples[i] = 0.25f * static_cast<float>((i % 50) < 25 ? 1 : -1);
    for (std::uint32_t c = 0; c < format.channelCount; ++c) buffer.assignChannel(c, samples.data(), frames);
    buffer.setFrameLength(frames);
    return buffer;
}

// What a recognition handed its handler, collected from the recognizer's thread.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SpeechRecognitionResult> results;
    std::optional<SpeechRecognitionError> error;
    std::thread::id thread;
    int finals = 0;

    platform::desktop::SpeechResultHandler handler() {
        return [this](const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& failure) {
            std::lock_guard lock(mutex);
            thread = std::this_thread::get_id();
            if (result) results.push_back(*result);
            if (failure) error = failure;
            if (failure || (result && result->isFinal)) ++finals;
            changed.notify_all();
        };
    }
    void waitForEnd() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [this] { return finals > 0; }));
    }
};
}  // namespace

TEST(SpeechAudioBufferRecognitionRequest, HandsOverCopiesInOrderUntilTheEnd) {
    SpeechAudioBufferRecognitionRequest request;
    const auto format = *AudioFormat::standard(16000, 1);
    PcmBuffer buffer = tone(format, 100);
    request.append(buffer);
    buffer.setFrameLength(50);  // the caller's buffer is its own again
    request.append(buffer);
    request.append(PcmBuffer(format, 10));  // empty: dropped
    auto audio = request.takeAudio({});
    ASSERT_EQ(audio.buffers.size(), 2u);
    EXPECT_EQ(audio.buffers[0].frameLength(), 100u);
    EXPECT_EQ(audio.buffers[1].frameLength(), 50u);
    EXPECT_FALSE(audio.ended);

    request.endAudio();
    request.append(buffer);  // after the end: dropped
    audio = request.takeAudio({});
    EXPECT_TRUE(audio.buffers.empty());
    EXPECT_TRUE(audio.ended);
}

TEST(SpeechAudioBufferRecognitionRequest, AWaitingTakeEndsWhenStopped) {
    SpeechAudioBufferRecognitionRequest request;
    std::stop_source stop;
    std::latch waiting(1);
    std::jthread consumer([&] {
        waiting.count_down();
        auto audio = request.takeAudio(stop.get_token());
        EXPECT_TRUE(audio.buffers.empty());
        EXPECT_FALSE(audio.ended);
    });
    waiting.wait();
    stop.request_stop();
}

TEST(SpeechAudioConverter, AnyFormatBecomes16kHzMono16Bit) {
    platform::desktop::SpeechAudioConverter converter;
    std::vector<std::int16_t> samples;
    // Half a second of 48 kHz stereo float in pieces, then half a second of 8 kHz mono 16-bit.
    const auto stereo = *AudioFormat::standard(48000, 2);
    for (int i = 0; i < 6; ++i) converter.convert(tone(stereo, 4000), samples);
    const auto telephone = *AudioFormat::make(CommonFormat::int16, 8000, 1, true);
    converter.convert(tone(telephone, 4000), samples);
    converter.finish(samples);
    EXPECT_EQ(samples.size(), 16000u);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 4000);  // 0.25 full scale survives
}

// Audio at a rate too low to be speech is not multiplied 16,000-fold into the recognizer, nor is
// audio declaring a rate far beyond any audio's handed to a resampler that would never be set up:
// after the audio before it, such a buffer is refused with the rate named.
TEST(SpeechAudioConverter, RefusesBuffersBelow1000HzOrBeyond768kHz) {
    const std::pair<double, const char*> rates[] = {
        {1, "The sample rate 1 Hz is below the lowest supported rate of 1000 Hz."},
        {1e300, "The sample rate 1e+300 Hz is above the highest supported rate of 768000 Hz."},
    };
    for (const auto& [rate, refusal] : rates) {
        platform::desktop::SpeechAudioConverter converter;
        std::vector<std::int16_t> samples;
        converter.convert(tone(*AudioFormat::standard(16000, 1), 1600), samples);
        try {
            converter.convert(tone(*AudioFormat::standard(rate, 2), 40), samples);
            ADD_FAILURE() << "converted";
        } catch (const SpeechRecognitionError& error) {
            EXPECT_EQ(error.kind(), SpeechRecognitionError::Kind::audioUnreadable);
            EXPECT_EQ(error.description(), std::string("The audio cannot be read: ") + refusal);
        }
        EXPECT_EQ(samples.size(), 1600u);
    }
}

TEST(PocketSphinxSpeechService, AuthorisationAndOnDeviceSupportMeanTheModelIsInstalled) {
    testsupport::TemporaryDirectory empty;
    platform::desktop::PocketSphinxSpeechService missing(empty.path());
    EXPECT_EQ(missing.authorizationStatus(), platform::desktop::SpeechAuthorizationStatus::denied);
    auto status = platform::desktop::SpeechAuthorizationStatus::notDetermined;
    missing.requestAuthorization([&](auto answer) { status = answer; });
    EXPECT_EQ(status, platform::desktop::SpeechAuthorizationStatus::denied);
    auto recognizer = missing.makeRecognizer("en-US");
    ASSERT_TRUE(recognizer);
    EXPECT_FALSE(recognizer->supportsOnDeviceRecognition());

    platform::desktop::PocketSphinxSpeechService installed;
    EXPECT_EQ(installed.authorizationStatus(), platform::desktop::SpeechAuthorizationStatus::authorized);
    EXPECT_TRUE(installed.makeRecognizer("en_US")->supportsOnDeviceRecognition());
    EXPECT_FALSE(installed.makeRecognizer("fr-FR"));
    EXPECT_FALSE(installed.makeRecognizer("en-GB"));
}

TEST(PocketSphinxSpeechService, FailuresReachTheHandlerOnTheRecognizersThread) {
    testsupport::TemporaryDirectory folder;
    folder.write("not-audio.wav", "RIFF? no");
    const auto format = *AudioFormat::standard(16000, 1);
    struct Case {
        std::string name;
        std::filesystem::path modelFolder;
        std::function<std::shared_ptr<platform::desktop::SpeechRecognitionTask>(platform::desktop::SpeechRecognizer&, Answers&)> start;
        SpeechRecognitionError::Kind expected;
    } cases[] = {
        {"unreadable file", platform::desktop::PocketSphinxSpeechService::defaultModelFolder,
         [&](auto& recognizer, Answers& answers) {
             return recognizer.recognitionTask(platform::desktop::SpeechURLRecognitionRequest{folder / "not-audio.wav"}, answers.handler());
         },
         SpeechRecognitionError::Kind::audioUnreadable},
        {"missing file", platform::desktop::PocketSphinxSpeechService::defaultModelFolder,
         [&](auto& recognizer, Answers& answers) {
             return recognizer.recognitionTask(platform::desktop::SpeechURLRecognitionRequest{folder / "none.wav"}, answers.handler());
         },
         SpeechRecognitionError::Kind::audioUnreadable},
        {"missing model", folder.path(),
         [&](auto& recognizer, Answers& answers) {
             auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
             request->append(tone(format, 1600));
             request->endAudio();
             return recognizer.recognitionTask(request, answers.handler());
         },
         SpeechRecognitionError::Kind::modelUnavailable},
        {"cancelled before any audio", folder.path(),
         [&](auto& recognizer, Answers& answers) {
             auto task = recognizer.recognitionTask(std::make_shared<SpeechAudioBufferRecognitionRequest>(), answers.handler());
             task->cancel();
             EXPECT_TRUE(task->isCancelled());
             return task;
         },
         SpeechRecognitionError::Kind::cancelled},
    };
    for (auto& c : cases) {
        platform::desktop::PocketSphinxSpeechService service(c.modelFolder);
        Answers answers;
        auto task = c.start(*service.makeRecognizer("en-US"), answers);
        answers.waitForEnd();
        std::lock_guard lock(answers.mutex);
        ASSERT_TRUE(answers.error) << c.name;
        EXPECT_EQ(answers.error->kind(), c.expected) << c.name << ": " << answers.error->description();
        EXPECT_TRUE(answers.results.empty()) << c.name;
        EXPECT_NE(answers.thread, std::this_thread::get_id()) << c.name;
    }
}

TEST(PocketSphinxSpeechService, NoAudioIsAnEmptyFinalResultWithoutLoadingTheModel) {
    testsupport::TemporaryDirectory noModel;  // any use of the model would fail
    platform::desktop::PocketSphinxSpeechService service(noModel.path());
    auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    request->endAudio();
    Answers answers;
    auto task = service.makeRecognizer("en-US")->recognitionTask(request, answers.handler());
    answers.waitForEnd();
    std::lock_guard lock(answers.mutex);
    EXPECT_FALSE(answers.error);
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_TRUE(answers.results[0].isFinal);
    EXPECT_EQ(answers.results[0].bestTranscription, "");
}
