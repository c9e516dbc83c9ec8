#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "EngineTestSupport.h"
#include "velto/core/LiveSession.h"

using enginetest::EngineFixture;
using enginetest::failure;
using enginetest::Outcome;
using enginetest::outcomeOf;
using enginetest::text;
using platform::desktop::SpeechRecognitionError;
using velto::AppleSpeechEngine;

namespace {
struct LiveFixture : EngineFixture {
    LiveFixture() {
        session = testsupport::awaitTask(engine->startLive());
        recognition = lastRecognition();
    }

    // Everything the partials stream gives until it ends.
    std::vector<std::string> drainPartials() {
        std::vector<std::string> texts;
        auto stream = session->partials();
        while (auto text = testsupport::awaitTask(stream->next())) texts.push_back(*text);
        return texts;
    }

    std::shared_ptr<velto::LiveSession> session;
    std::shared_ptr<testsupport::FakeSpeechRecognitionService::Recognition> recognition;
};

const std::string boom = "Speech recognizer error: Recognition failed: boom";
}  // namespace

TEST(AppleSpeechLiveSession, PartialsAreTheWholeTextSoFarAndEndWithTheFinalResult) {
    LiveFixture f;
    f.recognition->partial("hello");
    f.recognition->partial("hello wor");
    f.recognition->partial("hello wor");
    f.recognition->final("hello world");
    f.recognition->partial("after the end");
    EXPECT_EQ(f.drainPartials(), (std::vector<std::string>{"hello", "hello wor", "hello wor"}));
    EXPECT_EQ(outcomeOf(f.session->endAudio()), text("hello world"));
}

TEST(AppleSpeechLiveSession, AnOutcomeThatCameFirstIsReturnedWithoutWaiting) {
    {
        LiveFixture f;
        f.recognition->final("early");
        const auto timersBefore = f.timers->requestedDelays().size();
        EXPECT_EQ(outcomeOf(f.session->endAudio()), text("early"));
        EXPECT_EQ(f.timers->requestedDelays().size(), timersBefore) << "no wait, so no time limit";
        EXPECT_EQ(outcomeOf(f.session->endAudio()), text("early"));
    }
    {
        LiveFixture f;
        f.recognition->fail(SpeechRecognitionError::recognitionFailed("boom"));
        EXPECT_EQ(outcomeOf(f.session->endAudio()), failure(boom));
    }
}

TEST(AppleSpeechLiveSession, EndAudioEndsTheRequestAndWaitsForTheOutcome) {
    LiveFixture f;
    auto ending = f.session->endAudio();
    EXPECT_TRUE(f.recognition->bufferRequest->takeAudio({}).ended);
    enginetest::settle();
    EXPECT_FALSE(ending.isReady());
    f.recognition->final("done");
    EXPECT_EQ(outcomeOf(std::move(ending)), text("done"));
    EXPECT_EQ(outcomeOf(f.session->endAudio()), text("done")) << "a second call answers at once";
}

TEST(AppleSpeechLiveSession, CancelEndsEverythingWithTheEmptyTextAndIgnoresTheLateCancellationError) {
    LiveFixture f;  // the fake task reports its cancellation as an error, like the real one
    auto waiting = f.session->endAudio();
    testsupport::awaitTask(f.session->cancel());
    EXPECT_TRUE(f.recognition->task->isCancelled());
    EXPECT_EQ(outcomeOf(std::move(waiting)), text(""));
    EXPECT_EQ(outcomeOf(f.session->endAudio()), text(""));
    EXPECT_TRUE(f.drainPartials().empty());

    LiveFixture before;
    testsupport::awaitTask(before.session->cancel());
    EXPECT_EQ(outcomeOf(before.session->endAudio()), text(""));
}

TEST(AppleSpeechLiveSession, CancelAfterTheFinalResultChangesNothing) {
    LiveFixture f;
    f.recognition->final("kept");
    testsupport::awaitTask(f.session->cancel());
    EXPECT_EQ(outcomeOf(f.session->endAudio()), text("kept"));
}

TEST(AppleSpeechLiveSession, ARecognizerThatNeverAnswersFailsAtALimitThatGrowsWithTheAudio) {
    LiveFixture f;
    platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(16000, 1), 8000);
    buffer.setFrameLength(8000);
    for (int i = 0; i < 6; ++i) f.session->append(buffer);  // 3 s

    auto ending = f.session->endAudio();
    const auto limit = f.timers->requestedDelays().back();
    EXPECT_EQ(limit, AppleSpeechEngine::resultTimeLimit(3));
    f.timers->advance(limit);
    const auto seconds = std::to_string((limit.count() + 999) / 1000);
    EXPECT_EQ(outcomeOf(std::move(ending)), failure("Speech recognizer error: No result within " + seconds + " s"));
    EXPECT_TRUE(f.recognition->task->isCancelled());
    EXPECT_TRUE(f.drainPartials().empty());
    f.recognition->final("too late");
    EXPECT_EQ(outcomeOf(f.session->endAudio()), failure("Speech recognizer error: No result within " + seconds + " s"));
}

// The recognizer's final result and error arrive on their own threads while
// the caller ends or cancels the session: whichever acts first decides, once.
TEST(AppleSpeechLiveSession, ResolvesExactlyOnceUnderRacingOutcomes) {
    for (int round = 0; round < 400; ++round) {
        LiveFixture f;
        f.recognition->task->reportsCancellation = round % 2 == 0;
        const bool cancels = round % 3 != 1;
        std::latch start(3);
        std::jthread finalThread([&] {
            start.arrive_and_wait();
            f.recognition->partial("fin");
            f.recognition->final("final");
        });
        std::jthread errorThread([&] {
            start.arrive_and_wait();
            f.recognition->fail(SpeechRecognitionError::recognitionFailed("boom"));
        });
        start.arrive_and_wait();
        auto ending = f.session->endAudio();
        if (cancels) testsupport::awaitTask(f.session->cancel());
        const Outcome first = outcomeOf(std::move(ending));
        finalThread.join();
        errorThread.join();

        if (cancels) {
            EXPECT_TRUE(first == text("final") || first == failure(boom) || first == text("")) << round;
        } else {
            EXPECT_TRUE(first == text("final") || first == failure(boom)) << round;
        }
        EXPECT_EQ(outcomeOf(f.session->endAudio()), first) << "the outcome never changes, round " << round;
        testsupport::awaitTask(f.session->cancel());
        EXPECT_EQ(outcomeOf(f.session->endAudio()), first) << round;
        f.drainPartials();  // ends
        EXPECT_EQ(f.timers->pendingCount(), 0u);
    }
}
