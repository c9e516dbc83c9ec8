#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PocketTtsSynthesisKit.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSession.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

namespace pocketttstests {

namespace {

namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::PocketTtsSession;
using korvane::PocketTtsVoiceData;
using Synth::AudioFrame;
using Synth::FrameStream;

constexpr auto english = korvane::PocketTtsLanguage::english;

std::vector<AudioFrame> drain(const FrameStream& stream) {
    std::vector<AudioFrame> frames;
    while (auto frame = stream.next()) frames.push_back(std::move(*frame));
    return frames;
}

std::vector<std::int64_t> utterances(const std::vector<AudioFrame>& frames) {
    std::vector<std::int64_t> indices;
    for (const auto& frame : frames) indices.push_back(frame.utteranceIndex.value_or(-1));
    return indices;
}

std::shared_ptr<PocketTtsSession> session(const SynthesisKit& kit, const PocketTtsVoiceData& voice = SynthesisKit::voice(),
                                          std::shared_ptr<const korvane::PocketTtsConstantsBundle> constants = nullptr) {
    auto models = kit.models();
    if (constants) models.constants = std::move(constants);
    return Synth::makeSession(std::move(models), voice, 0.7f, 3, english);
}

// Every chunk signals the end of speech at once: five frames for a short sentence.
struct QuickKit : SynthesisKit {
    QuickKit() {
        eosLogit = [](std::size_t) { return 0.0f; };
    }
};

TEST(PocketTtsSession, PrefillsTheVoiceOnceAsItsKindAsks) {
    const PocketTtsVoiceData cloned(std::vector<float>(2 * 1024, 0.25f), 2, std::nullopt);
    const auto withBos = [](std::optional<std::vector<float>> bos) {
        QuickKit kit;
        auto constants = std::make_shared<korvane::PocketTtsConstantsBundle>(*kit.models().constants);
        constants->bosBeforeVoice = std::move(bos);
        return constants;
    };
    struct Case {
        const char* name;
        const PocketTtsVoiceData& voice;
        std::optional<std::vector<float>> bos;
        std::size_t conditioningSteps;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"snapshot", SynthesisKit::voice(), std::vector<float>(1024, 7), 0, "Session voice prefill at position 2"},
        {"snapshot needs no bos_before_voice", SynthesisKit::voice(), std::vector<float>(1023, 7), 0,
         "Session voice prefill at position 2"},
        {"cloned: bos_before_voice then each frame", cloned, std::vector<float>(1024, 7), 3, "Session voice prefill at position 3"},
        {"cloned without bos_before_voice", cloned, std::nullopt, 0,
         "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack to get "
         "constants_bin/bos_before_voice.bin (added in the Korvane #592 fix)."},
        {"cloned with a short bos_before_voice", cloned, std::vector<float>(1023, 7), 0, "bos_before_voice has 1023 floats, expected 1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickKit kit;
        testsupport::CapturingLog log;
        try {
            const auto made = session(kit, c.voice, withBos(c.bos));
            EXPECT_TRUE(log.hasMessage(c.outcome));
        } catch (const PocketTTSError& error) {
            EXPECT_EQ(error.detail(), c.outcome);
        }
        EXPECT_EQ(kit.cond.callCount(), c.conditioningSteps);
        if (c.conditioningSteps > 0) {
            EXPECT_EQ(kit.cond.calls()[0].at("conditioning").value(1023), 7.0);
        }
    }
}

TEST(PocketTtsSession, GeneratesBufferedTextsInOrderAfterFinishAndSkipsBlankOnes) {
    QuickKit kit;
    testsupport::CapturingLog log;
    const auto made = session(kit);
    const auto frames = made->frames();
    made->enqueue("Hello.");
    made->enqueue(" \n\t ");
    made->enqueue("  the world.\n");
    made->finish();
    made->enqueue("hello");  // after finish: dropped
    const auto delivered = drain(frames);
    EXPECT_EQ(utterances(delivered), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(delivered[5].chunkIndex, 0);
    EXPECT_EQ(delivered[5].chunkCount, 1);

    std::vector<std::string> enqueued;
    for (const auto& message : log.messages())
        if (message.starts_with("Session enqueued")) enqueued.push_back(message);
    EXPECT_EQ(enqueued, (std::vector<std::string>{"Session enqueued 'Hello.', 1 chunk(s)", "Session enqueued 'the world.', 1 chunk(s)"}));
    EXPECT_TRUE(log.hasMessage("Session chunk 0: '        The world.'"));
}

TEST(PocketTtsSession, ReleasingTheSessionFinishesItsTexts) {
    QuickKit kit;
    auto made = session(kit);
    const auto frames = made->frames();
    made->enqueue("Hello.");
    made.reset();
    EXPECT_EQ(drain(frames).size(), 5u);
}

TEST(PocketTtsSession, CancelStopsAfterTheStepInProgressAndEndsTheFramesQuietly) {
    // From the generation thread itself, during step 1.
    {
        SynthesisKit kit;
        std::shared_ptr<PocketTtsSession> made;
        kit.beforeFlowStep = [&](std::size_t call) {
            if (call == 1) made->cancel();
        };
        made = session(kit);
        made->enqueue("Hello.");
        made->enqueue("the world.");
        EXPECT_EQ(drain(made->frames()).size(), 2u);
        EXPECT_EQ(kit.flowlm.callCount(), 2u);
        made->cancel();
    }
    // From the reader's thread: cancel() returns once generation has ended.
    {
        SynthesisKit kit;
        const auto made = session(kit);
        const auto frames = made->frames();
        made->enqueue("Hello.");
        made->enqueue("the world.");
        ASSERT_TRUE(frames.next());
        made->cancel();
        const auto steps = kit.flowlm.callCount();
        EXPECT_EQ(kit.flowSteps(), steps);
        drain(frames);
        made->enqueue("hello");
        EXPECT_EQ(kit.flowlm.callCount(), steps);
    }
}

TEST(PocketTtsSession, EndingTheFramesCancelsGeneration) {
    const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<FrameStream>&)>>> endings = {
        {"cancelled by the reader", [](auto& frames) { frames->cancel(); }},
        {"a stopped wait for the next frame",
         [](auto& frames) {
             std::stop_source stop;
             stop.request_stop();
             EXPECT_EQ(frames->next(stop.get_token()), std::nullopt);
         }},
        {"released", [](auto& frames) { frames.reset(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        SynthesisKit kit;
        const auto made = session(kit);
        auto frames = std::make_unique<FrameStream>(made->frames());
        made->enqueue("Hello.");
        ASSERT_TRUE(frames->next());
        end(frames);
        const auto steps = kit.flowlm.callCount();
        made->enqueue("the world.");
        made->cancel();  // returns at once: generation has ended already
        EXPECT_EQ(kit.flowlm.callCount(), steps);
        EXPECT_EQ(made->frames().next(), std::nullopt);
    }
}

TEST(PocketTtsSession, AFailingChunkEndsTheFramesWithItsErrorForGood) {
    QuickKit kit;
    kit.beforeFlowStep = [](std::size_t call) {
        if (call == 1) throw PocketTTSError::processingFailed("flow step broke");
    };
    {
        const auto made = session(kit);
        const auto frames = made->frames();
        made->enqueue("Hello.");
        made->enqueue("the world.");
        EXPECT_TRUE(frames.next());
        EXPECT_EQ(testsupport::thrownError<PocketTTSError>([&] { frames.next(); }).detail(), "flow step broke");
        made->enqueue("hello");
    }
    EXPECT_EQ(kit.flowlm.callCount(), 2u);
}

}  // namespace

}  // namespace pocketttstests
