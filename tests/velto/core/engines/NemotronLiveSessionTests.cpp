#include <gtest/gtest.h>

#include <future>

#include "EngineFixtures.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/ASRError.h"
#include "velto/core/engines/BufferHandOver.h"
#include "velto/core/engines/NemotronLiveSession.h"

using enginetest::FakeStreamingManager;
using enginetest::monoBuffer;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using velto::NemotronLiveSession;
using Strings = std::vector<std::string>;

namespace {

struct SessionFixture {
    std::shared_ptr<FakeStreamingManager> manager = std::make_shared<FakeStreamingManager>();
    std::shared_ptr<NemotronLiveSession> session = std::make_shared<NemotronLiveSession>(manager);

    void append(std::uint32_t frames, float value = 0.25f) { session->append(monoBuffer(std::vector<float>(frames, value))); }
    // What endAudio() gives: the text, or the description of its ASRError.
    std::string end() {
        try {
            return testsupport::awaitTask(session->endAudio());
        } catch (const velto::ASRError& error) {
            return "error: " + error.description();
        }
    }
    // Every partial published, once the session has ended.
    Strings partials() {
        Strings texts;
        auto stream = session->partials();
        while (auto text = testsupport::awaitTask(stream->next())) texts.push_back(*text);
        return texts;
    }
};

}  // namespace

TEST(NemotronLiveSession, FeedsEveryBufferInOrderAndPublishesTheGrowingTranscript) {
    SessionFixture f;
    f.manager->transcripts = {"", "the", "the", "the cat"};
    f.append(100);
    f.append(0);  // nothing to queue
    f.append(200);
    f.append(300);
    f.append(400);
    EXPECT_EQ(f.end(), "final text");
    EXPECT_EQ(f.manager->journal(),
              (Strings{"append 100", "process", "append 200", "process", "append 300", "process", "append 400", "process", "finish"}));
    // An empty transcript is not published; an unchanged one is published again.
    EXPECT_EQ(f.partials(), (Strings{"the", "the", "the cat"}));
}

TEST(NemotronLiveSession, FailuresWhileFeeding) {
    struct Case {
        const char* name;
        std::set<int> appendFailures, processFailures;
        std::string outcome;
        int appended;  // append calls that reached the recognizer
    } cases[] = {
        {"one failure", {}, {1}, "final text", 6},
        {"two, a success, two", {}, {1, 2, 4, 5}, "final text", 6},
        {"three in a row stop the feeding", {}, {2, 3, 4}, "error: Speech recognizer error: process failure 4", 4},
        {"appending fails three times", {1, 2, 3}, {}, "error: Speech recognizer error: append failure 3", 3},
        {"a failed append counts with a failed decode", {2}, {2, 3}, "error: Speech recognizer error: process failure 3", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.manager->appendFailures = c.appendFailures;
        f.manager->processFailures = c.processFailures;
        for (int i = 0; i < 6; ++i) f.append(10);
        EXPECT_EQ(f.end(), c.outcome);
        EXPECT_EQ(f.manager->count("append 10"), c.appended);
        EXPECT_EQ(f.manager->count("finish"), c.outcome.starts_with("error") ? 0 : 1);
    }
}

TEST(NemotronLiveSession, TheFinalStepsFailureIsWrapped) {
    SessionFixture f;
    f.manager->finishError = std::make_exception_ptr(platform::Error("no tokenizer"));
    f.append(10);
    EXPECT_EQ(f.end(), "error: Speech recognizer error: no tokenizer");
}

TEST(NemotronLiveSession, OnlyTheFirstOfEndAudioAndCancelActs) {
    {
        SessionFixture f;
        f.append(10);
        testsupport::awaitTask(f.session->cancel());
        EXPECT_EQ(f.end(), "");
        f.append(20);  // after the end: dropped
        EXPECT_EQ(f.manager->count("finish"), 0);
        EXPECT_EQ(f.manager->count("append 20"), 0);
    }
    {
        SessionFixture f;
        f.append(10);
        EXPECT_EQ(f.end(), "final text");
        testsupport::awaitTask(f.session->cancel());
        EXPECT_EQ(f.end(), "");
        EXPECT_EQ(f.manager->journal(), (Strings{"append 10", "process", "finish"}));
    }
}

TEST(NemotronLiveSession, AppendDoesNotWaitAndCancelDropsWhatIsQueued) {
    SessionFixture f;
    std::promise<void> gate;
    f.manager->processGate = gate.get_future().share();
    f.manager->transcripts = {"the"};
    f.append(10);
    f.manager->waitForProcessCalls(1);
    // The recognizer is busy with the first buffer; these are queued at once.
    f.append(20);
    f.append(30);
    auto cancelling = f.session->cancel();
    gate.set_value();
    testsupport::awaitTask(std::move(cancelling));
    // The buffer under way finished; the queued ones were dropped; the
    // recognizer was neither finished nor reset.
    EXPECT_EQ(f.manager->journal(), (Strings{"append 10", "process"}));
    EXPECT_EQ(f.partials(), (Strings{"the"}));
}

TEST(NemotronLiveSession, KeepsItsOwnCopyOfEachBuffer) {
    SessionFixture f;
    std::promise<void> gate;
    f.manager->processGate = gate.get_future().share();
    PcmBuffer buffer = monoBuffer({0.5f, 0.25f, 0.125f});
    f.session->append(buffer);
    f.session->append(buffer);
    // The recorder reuses its buffer once the call returns.
    buffer.floatChannelData(0)[0] = -1;
    gate.set_value();
    f.end();
    const auto fed = f.manager->appended();
    ASSERT_EQ(fed.size(), 2u);
    for (const auto& copy : fed) EXPECT_EQ(copy.floatChannelData(0)[0], 0.5f);
}

TEST(NemotronLiveSession, CopiesTheValidFramesOfEveryLayout) {
    struct Case {
        CommonFormat sampleType;
        std::uint32_t channels;
        bool interleaved;
    } cases[] = {
        {CommonFormat::float32, 1, false}, {CommonFormat::float32, 2, false}, {CommonFormat::float32, 2, true},
        {CommonFormat::int16, 2, true},    {CommonFormat::int32, 3, false},   {CommonFormat::float64, 2, true},
    };
    for (const Case& c : cases) {
        const auto format = *AudioFormat::make(c.sampleType, 44100, c.channels, c.interleaved);
        SCOPED_TRACE(format.description());
        for (std::uint32_t capacity : {5u, 9u}) {
            PcmBuffer source(format, capacity);
            source.setFrameLength(5);
            for (std::uint32_t channel = 0; channel < c.channels; ++channel) {
                std::vector<float> samples{0.5f, -0.25f, 0.125f, -0.5f, 0.75f};
                for (float& sample : samples) sample *= float(channel + 1) / 4;
                source.assignChannel(channel, samples.data(), 5);
            }
            const auto copy = velto::BufferHandOver::copyOf(source);
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->format(), format);
            EXPECT_EQ(copy->frameCapacity(), 5u);
            EXPECT_EQ(copy->frameLength(), 5u);
            for (std::uint32_t channel = 0; channel < c.channels; ++channel) {
                std::vector<float> expected(5), actual(5);
                source.copyChannel(channel, expected.data(), 5);
                copy->copyChannel(channel, actual.data(), 5);
                EXPECT_EQ(actual, expected) << "channel " << channel;
            }
        }
    }
    PcmBuffer empty(*AudioFormat::standard(16000, 1), 16);
    EXPECT_FALSE(velto::BufferHandOver::copyOf(empty));
}
