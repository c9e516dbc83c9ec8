#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "PocketTtsHubFixture.h"
#include "PocketTtsSynthesisKit.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSession.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Context.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Streaming.h"
#include "korvane/tts/shared/AudioPostProcessor.h"
#include "platform/concurrency/Cancellation.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

namespace pocketttstests {

namespace {

namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::PocketTtsLanguage;
using korvane::PocketTtsModelStore;
using korvane::PocketTtsPrecision;
using Synth::AudioFrame;
using Synth::FrameStream;

constexpr auto english = PocketTtsLanguage::english;
// English in chunks of at most 50 tokens, seeded.
Synth::SynthesisOptions seeded(std::uint64_t seed) {
    return {.temperature = 0.7f, .seed = seed, .maxTokensPerChunk = 50, .language = english};
}
const std::string contextMessage = "PocketTtsSynthesizer requires a model store context.";

std::vector<AudioFrame> drain(const FrameStream& stream) {
    std::vector<AudioFrame> frames;
    while (auto frame = stream.next()) frames.push_back(std::move(*frame));
    return frames;
}

std::vector<float> joined(const std::vector<AudioFrame>& frames) {
    std::vector<float> samples;
    for (const auto& frame : frames) samples.insert(samples.end(), frame.samples.begin(), frame.samples.end());
    return samples;
}

FrameStream stream(const SynthesisKit& kit, const std::string& text, std::optional<std::uint64_t> seed = 1,
                   std::int64_t maxTokensPerChunk = 50, float temperature = 0.7f) {
    return Synth::synthesizeStreaming(
        kit.models(), text, SynthesisKit::voice(),
        {.temperature = temperature, .seed = seed, .maxTokensPerChunk = maxTokensPerChunk, .language = english});
}

TEST(PocketTtsSynthesisEntryPoints, WithoutAStoreEveryEntryPointFailsAndOnlyVoiceDataBatchLogsFirst) {
    const auto& voice = SynthesisKit::voice();
    struct Case {
        const char* name;
        std::function<void()> call;
        bool logsFirst;
    };
    const std::vector<Case> cases = {
        {"streaming, voice name", [] { Synth::synthesizeStreaming("Hi", "alba", seeded(1)); }, false},
        {"streaming, voice data", [&] { Synth::synthesizeStreaming("Hi", voice, seeded(1)); }, false},
        {"batch, voice name", [] { Synth::synthesize("Hi", "alba", seeded(1), false); }, false},
        {"batch, voice data", [&] { Synth::synthesize("Hi", voice, seeded(1), false); }, true},
        {"session", [&] { Synth::makeSession(voice, 0.7f, 1, english); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CapturingLog log;
        const auto error = testsupport::thrownError<PocketTTSError>(c.call);
        EXPECT_EQ(error.kind(), PocketTTSError::Kind::processingFailed);
        EXPECT_EQ(error.detail(), contextMessage);
        EXPECT_EQ(log.messages(),
                  c.logsFirst ? std::vector<std::string>{"PocketTTS synthesizing with custom voice: 'Hi'"} : std::vector<std::string>{});
    }
}

// Answers from the tiny models, failing from the `missingFrom`-th accessor on.
struct PartlyLoadedStore {
    std::size_t missingFrom;
    Synth::SynthesisModels models;

    template <typename T>
    T answer(std::size_t index, const char* text, T value) const {
        if (index >= missingFrom) throw PocketTTSError::modelNotFound(text);
        return value;
    }
    auto constants() const { return answer(0, "PocketTTS constants not loaded", models.constants); }
    auto condStep() const { return answer(1, "PocketTTS cond_step model not loaded", models.condStep); }
    auto flowlmStep() const { return answer(2, "PocketTTS flowlm_step model not loaded", models.flowlmStep); }
    auto flowDecoder() const { return answer(3, "PocketTTS flow_decoder model not loaded", models.flowDecoder); }
    auto mimiDecoder() const { return answer(4, "PocketTTS mimi_decoder model not loaded", models.mimiDecoder); }
    auto condStepLayerKeys() const { return answer(5, "PocketTTS cond_step layer keys not discovered", models.condLayerKeys); }
    auto flowLMStepLayerKeys() const { return answer(6, "PocketTTS flowlm_step layer keys not discovered", models.flowlmLayerKeys); }
    auto mimiDecoderKeys() const { return answer(7, "PocketTTS mimi_decoder keys not discovered", models.mimiKeys); }
    auto repoDir() const { return answer(8, "PocketTTS repository not loaded", models.repoDir); }
};

TEST(PocketTtsSynthesisEntryPoints, TheFirstMissingPieceNamesItself) {
    const std::vector<std::string> texts = {"PocketTTS constants not loaded",
                                            "PocketTTS cond_step model not loaded",
                                            "PocketTTS flowlm_step model not loaded",
                                            "PocketTTS flow_decoder model not loaded",
                                            "PocketTTS mimi_decoder model not loaded",
                                            "PocketTTS cond_step layer keys not discovered",
                                            "PocketTTS flowlm_step layer keys not discovered",
                                            "PocketTTS mimi_decoder keys not discovered",
                                            "PocketTTS repository not loaded"};
    const SynthesisKit kit;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PartlyLoadedStore store{i, kit.models()};
        EXPECT_EQ(testsupport::thrownError<PocketTTSError>([&] { Synth::takeModels(store); }).description(),
                  "Model " + texts[i] + " not found");
    }
    EXPECT_EQ(Synth::takeModels(PartlyLoadedStore{texts.size(), kit.models()}).repoDir, kit.models().repoDir);

    // A store that never loaded fails at its first accessor, from every entry point, and the
    // binding ends with the call.
    PocketTtsModelStore store(english, std::nullopt, PocketTtsPrecision::fp16);
    const auto error = testsupport::thrownError<PocketTTSError>(
        [&] { Synth::withModelStore(store, [&] { return Synth::makeSession(SynthesisKit::voice(), 0.7f, 1, english); }); });
    EXPECT_EQ(error.detail(), "PocketTTS constants not loaded");
    EXPECT_EQ(testsupport::thrownError<PocketTTSError>([] { Synth::currentModelStore(); }).detail(), contextMessage);
}

// A set made without one of its pieces once ran into a null model or null constants.
TEST(PocketTtsSynthesisEntryPoints, ASetMissingAPieceIsRefusedByBothEntryPoints) {
    const SynthesisKit kit;
    const std::pair<const char*, void (*)(Synth::SynthesisModels&)> cases[] = {
        {"PocketTTS constants not loaded", [](Synth::SynthesisModels& m) { m.constants = nullptr; }},
        {"PocketTTS cond_step model not loaded", [](Synth::SynthesisModels& m) { m.condStep = nullptr; }},
        {"PocketTTS flowlm_step model not loaded", [](Synth::SynthesisModels& m) { m.flowlmStep = nullptr; }},
        {"PocketTTS flow_decoder model not loaded", [](Synth::SynthesisModels& m) { m.flowDecoder = nullptr; }},
        {"PocketTTS mimi_decoder model not loaded", [](Synth::SynthesisModels& m) { m.mimiDecoder = nullptr; }},
        {"PocketTTS repository not loaded", [](Synth::SynthesisModels& m) { m.repoDir.clear(); }},
    };
    for (const auto& [text, remove] : cases) {
        SCOPED_TRACE(text);
        auto models = kit.models();
        remove(models);
        const auto stream =
            testsupport::thrownError<PocketTTSError>([&] { Synth::synthesizeStreaming(models, "Hi", SynthesisKit::voice(), seeded(1)); });
        EXPECT_EQ(stream.kind(), PocketTTSError::Kind::modelNotFound);
        EXPECT_EQ(stream.detail(), text);
        EXPECT_EQ(
            testsupport::thrownError<PocketTTSError>([&] { Synth::makeSession(models, SynthesisKit::voice(), 0.7f, 1, english); }).detail(),
            text);
    }
}

TEST(PocketTtsSynthesisEntryPoints, RefusesATemperatureWhoseRootIsNoNumber) {
    const SynthesisKit kit;
    const std::vector<std::pair<float, std::string>> cases = {
        {-1.0f, "-1.0"}, {std::numeric_limits<float>::quiet_NaN(), "nan"}, {std::numeric_limits<float>::infinity(), "inf"}};
    for (const auto& [value, text] : cases) {
        const float temperature = value;
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { stream(kit, "Hi", 1, 50, temperature); },
                 [&] { Synth::makeSession(kit.models(), SynthesisKit::voice(), temperature, 1, english); }}) {
            const auto error = testsupport::thrownError<PocketTTSError>(call);
            EXPECT_EQ(error.kind(), PocketTTSError::Kind::processingFailed);
            EXPECT_EQ(error.detail(), "Invalid temperature: " + text);
        }
    }
    EXPECT_EQ(kit.flowlm.callCount(), 0u);
    EXPECT_EQ(drain(stream(kit, "Hi", 1, 50, 0.0f)).size(), 37u) << "zero is a valid temperature";
}

TEST(PocketTtsStreaming, LabelsTheFramesOfEachChunk) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t) { return 0.0f; };
    const auto frames = drain(stream(kit, "hello world. the world.", 1, 3));
    ASSERT_FALSE(frames.empty());
    const auto chunkCount = frames.back().chunkIndex + 1;
    EXPECT_GE(chunkCount, 2);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool chunkStart = i == 0 || frames[i].chunkIndex != frames[i - 1].chunkIndex;
        EXPECT_EQ(frames[i].chunkIndex, i == 0 ? 0 : frames[i - 1].chunkIndex + (chunkStart ? 1 : 0));
        EXPECT_EQ(frames[i].frameIndex, chunkStart ? 0 : frames[i - 1].frameIndex + 1);
        EXPECT_EQ(frames[i].chunkCount, chunkCount);
        EXPECT_EQ(frames[i].utteranceIndex, std::nullopt);
        EXPECT_EQ(frames[i].samples.size(), 1920u);
    }
}

TEST(PocketTtsStreaming, TheSeedFixesTheDraws) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t) { return 0.0f; };
    const auto first = joined(drain(stream(kit, "Hello.", 9)));
    EXPECT_EQ(joined(drain(stream(kit, "Hello.", 9))), first);
    EXPECT_NE(joined(drain(stream(kit, "Hello.", 10))), first);
    EXPECT_NE(joined(drain(stream(kit, "Hello.", std::nullopt))), joined(drain(stream(kit, "Hello.", std::nullopt))));
}

TEST(PocketTtsStreaming, AFailingStepEndsTheStreamWithItsErrorAfterTheFramesBeforeIt) {
    SynthesisKit kit;
    kit.beforeFlowStep = [](std::size_t call) {
        if (call == 2) throw PocketTTSError::processingFailed("flow step broke");
    };
    const auto frames = stream(kit, "Hello.");
    EXPECT_TRUE(frames.next());
    EXPECT_TRUE(frames.next());
    EXPECT_EQ(testsupport::thrownError<PocketTTSError>([&] { frames.next(); }).detail(), "flow step broke");
    EXPECT_EQ(frames.next(), std::nullopt);
}

TEST(PocketTtsStreaming, ReleasingTheStreamStopsAfterTheStepInProgress) {
    // Cancelled by the reader on the generation thread during step 1: that step still delivers,
    // no step follows, and releasing the stream afterwards waits for the thread's end.
    {
        SynthesisKit kit;
        std::optional<FrameStream> held;
        std::latch assigned(1);
        kit.beforeFlowStep = [&](std::size_t call) {
            if (call != 1) return;
            assigned.wait();
            held->cancel();
        };
        held = stream(kit, "Hello.");
        assigned.count_down();
        drain(*held);
        held.reset();
        EXPECT_EQ(kit.flowlm.callCount(), 2u);
        EXPECT_EQ(kit.flowSteps(), 2u);
    }
    // Released by the reader after its first frame: the release returns once generation ended.
    {
        SynthesisKit kit;
        auto frames = std::make_unique<FrameStream>(stream(kit, "Hello."));
        ASSERT_TRUE(frames->next());
        frames.reset();
        // Every flow-LM step that ran was also decoded, and none runs after the release.
        const auto steps = kit.flowlm.callCount();
        EXPECT_EQ(kit.flowSteps(), steps);
        std::this_thread::yield();
        EXPECT_EQ(kit.flowlm.callCount(), steps);
    }
}

class PocketTtsBatchTest : public PocketTtsHubTest {
protected:
    PocketTtsBatchTest() {
        serveVoice("v2/english", "alba");
        store.loadIfNeeded();
    }

    template <typename Operation>
    decltype(auto) bound(Operation&& operation) {
        return Synth::withModelStore(store, std::forward<Operation>(operation));
    }

    PocketTtsModelStore store{english, std::nullopt, PocketTtsPrecision::fp16};
};

TEST_F(PocketTtsBatchTest, JoinsTheStreamAndWritesItsWav) {
    // The tiny pack never signals the end of speech: one word runs its whole budget.
    const auto streamed = joined(bound([] { return drain(Synth::synthesizeStreaming("Hello.", "alba", seeded(5))); }));
    ASSERT_EQ(streamed.size(), 37u * 1920);
    log.clear();
    const auto plain = bound([] { return Synth::synthesize("Hello.", "alba", seeded(5), false); });
    EXPECT_EQ(plain.frameCount, 37);
    EXPECT_EQ(plain.samples, streamed);
    EXPECT_EQ(plain.eosStep, std::nullopt);
    EXPECT_GT(std::ranges::max(plain.samples), 1.0f) << "the samples are not peak-normalised";
    EXPECT_EQ(plain.audio, korvane::AudioWAV::data(plain.samples, 24000));

    const auto messages = log.messages();
    const auto first = std::ranges::find(messages, "PocketTTS synthesizing with custom voice: 'Hello.'");
    ASSERT_NE(first, messages.end());
    EXPECT_NE(std::find(first, messages.end(), "PocketTTS streaming synthesis with custom voice: 'Hello.'"), messages.end());
    EXPECT_TRUE(std::ranges::any_of(
        messages, [](const std::string& m) { return std::regex_match(m, std::regex(R"(Generated 37 frames in \d+\.\d\ds)")); }));
    EXPECT_TRUE(log.hasMessage("Audio duration: 2.96s"));

    const auto deEssed = bound([] { return Synth::synthesize("Hello.", "alba", seeded(5), true); });
    auto expected = streamed;
    korvane::AudioPostProcessor::applyTtsPostProcessing(expected, 24000, -3, false);
    EXPECT_EQ(deEssed.samples, expected);
    EXPECT_EQ(deEssed.audio, korvane::AudioWAV::data(expected, 24000));
}

TEST_F(PocketTtsBatchTest, AStopWhileCollectingThrowsCancellation) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(bound([&] { return Synth::synthesize("Hello.", "alba", seeded(5), false, stop.get_token()); }),
                 platform::concurrency::CancellationError);
}

}  // namespace

}  // namespace pocketttstests
