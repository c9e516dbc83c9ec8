#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "PocketTtsSynthesisKit.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/SeededRNG.h"
#include "support/CapturingLog.h"
#include "support/pockettts/SentencePieceModels.h"

namespace pocketttstests {

namespace {

namespace Synth = korvane::PocketTtsSynthesizer;
using Synth::AudioFrame;
using Synth::FrameGenerator;
using Synth::TextChunk;

const korvane::AppLogger streamLog("PocketTtsSynthesizer");
const korvane::AppLogger sessionLog("PocketTtsSession");

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const std::string fiveWords = "one two three four five.";  // long enough for one frame after EOS

// A stream-form generator (prefilling the voice per chunk) or a session-form one (copying `cache`).
FrameGenerator generator(const SynthesisKit& kit, std::optional<Synth::KVCacheState> cache = std::nullopt, float temperature = 0,
                         std::uint64_t seed = 1) {
    const auto voice = [&](const Synth::SynthesisModels&) {
        if (cache) return FrameGenerator::Voice(*cache);
        return FrameGenerator::Voice(std::make_shared<const korvane::PocketTtsVoiceData>(SynthesisKit::voice()));
    };
    return FrameGenerator(kit.models(), voice, temperature, seed, korvane::PocketTtsLanguage::english, cache ? sessionLog : streamLog);
}

std::vector<AudioFrame> run(FrameGenerator& frames, const TextChunk& chunk, std::int64_t chunkIndex = 0, std::int64_t chunkCount = 1,
                            std::optional<std::int64_t> utterance = std::nullopt, std::stop_token stop = {}) {
    std::vector<AudioFrame> delivered;
    frames.generateChunk(
        chunk, chunkIndex, chunkCount, utterance, [&](AudioFrame f) { delivered.push_back(std::move(f)); }, stop);
    return delivered;
}

TEST(PocketTtsFrameLoop, EmbedsTokensClampingIdsOutsideTheTable) {
    korvane::PocketTtsConstantsBundle constants{{}, {}, pt::characterTokenizer(), {}};
    for (int row = 0; row < 3; ++row) constants.textEmbedTable.insert(constants.textEmbedTable.end(), 1024, static_cast<float>(row));
    constants.textEmbedTable.push_back(99);  // a partial row does not count
    testsupport::CapturingLog log;
    const std::vector<std::int64_t> ids{-5, 1, 3, 2};
    const auto rows = Synth::embedTokens(ids, constants);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<float> firstValues{rows[0][0], rows[1][0], rows[2][1023], rows[3][0]};
    EXPECT_EQ(firstValues, (std::vector<float>{0, 1, 2, 2}));
    for (const auto& row : rows) EXPECT_EQ(row.size(), 1024u);
    EXPECT_TRUE(log.hasMessage("Token ID -5 out of range [0, 3), clamping"));
    EXPECT_TRUE(log.hasMessage("Token ID 3 out of range [0, 3), clamping"));
    EXPECT_EQ(log.stderrLines().size(), 2u) << "one warning per clamped id";
    EXPECT_TRUE(Synth::embedTokens({}, constants).empty());
}

TEST(PocketTtsFrameLoop, FrameBudgetIsTwoSecondsPlusOnePerSpaceSeparatedWord) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"", 25}, {"word", 37}, {"a  b ", 50}, {"a\tb\nc", 37}, {"one two three four five six seven eight nine ten", 150}};
    for (const auto& [text, frames] : cases) EXPECT_EQ(Synth::estimateMaxFrames(text), frames) << text;
}

TEST(PocketTtsFrameLoop, SequenceAndBosTensors) {
    const auto nanSequence = Synth::createNaNSequence();
    EXPECT_EQ(nanSequence.shape(), (platform::ml::MultiArray::Shape{1, 1, 32}));
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(nanSequence.data<const float>()[i]), 0x7FC00000u);
    std::vector<float> values(40);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    const auto latent = Synth::createSequenceFromLatent(values);
    const auto bos = Synth::createBosEmbedding(values);
    EXPECT_EQ(latent.shape(), (platform::ml::MultiArray::Shape{1, 1, 32}));
    EXPECT_EQ(bos.shape(), (platform::ml::MultiArray::Shape{32}));
    EXPECT_EQ(latent.data<const float>()[31], 31.0f);
    EXPECT_EQ(bos.data<const float>()[31], 31.0f);
}

TEST(PocketTtsFrameLoop, EndOfSpeechRule) {
    struct Case {
        const char* name;
        std::string text;
        std::function<float(std::size_t)> eos;
        std::size_t frames;
        std::optional<std::string> eosLine;
    };
    const auto at = [](std::size_t step, float logit) { return [=](std::size_t call) { return call == step ? logit : -4.5f; }; };
    const std::vector<Case> cases = {
        {"step 0, short text: three frames after it", "Hello.", at(0, 0), 5, "Stream chunk 1 EOS at step 0"},
        {"step 0, long text: one frame after it", fiveWords, at(0, 0), 3, "Stream chunk 1 EOS at step 0"},
        {"-3.99 counts", "Hello.", at(4, -3.99f), 9, "Stream chunk 1 EOS at step 4"},
        {"later logits are not examined", "Hello.", [](std::size_t call) { return call == 2 ? 5.0f : (call > 2 ? nan : -9.0f); }, 7,
         "Stream chunk 1 EOS at step 2"},
        {"exactly -4 never ends", "Hello.", [](std::size_t) { return -4.0f; }, 37, std::nullopt},
        {"NaN never ends", "Hello.", [](std::size_t) { return nan; }, 37, std::nullopt},
        {"the budget wins over a late stop", "Hello.", at(35, 0), 37, "Stream chunk 1 EOS at step 35"},
        {"the budget counts the normalised words", "Hello\nthere\tnow", [](std::size_t) { return -9.0f; }, 62, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthesisKit kit;
        kit.eosLogit = c.eos;
        auto frames = generator(kit);
        testsupport::CapturingLog log;
        const auto delivered = run(frames, {c.text, false});
        EXPECT_EQ(delivered.size(), c.frames);
        for (std::size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i].frameIndex, static_cast<std::int64_t>(i));
        EXPECT_EQ(kit.flowSteps(), c.frames);
        // A stop by the end-of-speech rule ran one more flow-LM step, whose output is dropped.
        EXPECT_EQ(kit.flowlm.callCount(), c.frames + (c.frames < 37 && c.eosLine ? 1 : 0));
        if (c.eosLine) {
            EXPECT_TRUE(log.hasMessage(*c.eosLine));
        } else {
            EXPECT_FALSE(log.contains("EOS"));
        }
    }
}

TEST(PocketTtsFrameLoop, LabelsAndLinesOfBothCallers) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t) { return 0.0f; };
    testsupport::CapturingLog log;
    auto stream = generator(kit);
    const auto streamFrames = run(stream, {"hello world", true}, 1, 2);
    ASSERT_FALSE(streamFrames.empty());
    EXPECT_EQ(streamFrames[0], (AudioFrame{streamFrames[0].samples, 0, 1, 2, std::nullopt}));
    EXPECT_TRUE(log.hasMessage("Stream chunk 2/2: 'hello world'"));
    EXPECT_TRUE(log.hasMessage("Stream chunk 2 EOS at step 0"));

    auto session = generator(kit, Synth::emptyKVCacheState(6));
    const auto sessionFrames = run(session, {"Hello.", false}, 0, 3, 4);
    ASSERT_FALSE(sessionFrames.empty());
    EXPECT_EQ(sessionFrames.back(), (AudioFrame{sessionFrames.back().samples, 4, 0, 3, 4}));
    EXPECT_TRUE(log.hasMessage("Session chunk 0: '        Hello.'"));
    EXPECT_TRUE(log.hasMessage("Session chunk 0 EOS at step 0"));
    for (const auto& entry : log.entries()) {
        if (entry.message.starts_with("Session")) {
            EXPECT_EQ(entry.category, "PocketTtsSession");
        }
        if (entry.message.starts_with("Stream")) {
            EXPECT_EQ(entry.category, "PocketTtsSynthesizer");
        }
    }
}

TEST(PocketTtsFrameLoop, StreamChunksPrefillTheVoiceAndSessionChunksCopyTheirCache) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t) { return 0.0f; };
    auto stream = generator(kit);
    run(stream, {"ab", false});
    // The voice snapshot ends at position 2; "ab" is one token per letter.
    const auto firstStep = kit.flowlm.calls().at(0);
    EXPECT_EQ(firstStep.at("position0").value(0), 2.0 + static_cast<double>(kit.cond.callCount()));

    SynthesisKit sessionKit;
    sessionKit.eosLogit = [](std::size_t) { return 0.0f; };
    auto cache = Synth::emptyKVCacheState(6);
    for (auto& position : cache.positions) position.setValue(0, 40);
    auto session = generator(sessionKit, cache);
    run(session, {"ab", false});
    run(session, {"ab", false});
    const auto calls = sessionKit.flowlm.calls();
    const auto conditioning = static_cast<double>(sessionKit.cond.callCount()) / 2;
    EXPECT_EQ(calls.front().at("position0").value(0), 40 + conditioning);
    EXPECT_EQ(calls.back().at("position0").value(0), 40 + conditioning + 5) << "each chunk starts from the untouched voice cache";
}

TEST(PocketTtsFrameLoop, BudgetIsHeldWithinTheCacheWithAWarning) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t) { return -9.0f; };
    auto cache = Synth::emptyKVCacheState(6);
    for (auto& position : cache.positions) position.setValue(0, 500);
    auto session = generator(kit, cache);
    testsupport::CapturingLog log;
    const auto frames = run(session, {"ab", false});
    const auto position = 500 + static_cast<std::int64_t>(kit.cond.callCount());
    EXPECT_EQ(static_cast<std::int64_t>(frames.size()), 512 - position);
    EXPECT_TRUE(log.hasMessage("Session chunk 0 frame budget 37 capped at " + std::to_string(512 - position) +
                               " by the KV cache (position " + std::to_string(position) + " of 512)"));
}

TEST(PocketTtsFrameLoop, MimiStateAndRandomSourceRunOnAcrossChunks) {
    SynthesisKit kit;
    kit.eosLogit = [](std::size_t call) { return call == 0 || call == 6 ? 0.0f : -9.0f; };
    auto frames = generator(kit, std::nullopt, 1.0f, 42);
    auto all = run(frames, {"Hello.", false}, 0, 2);
    const auto second = run(frames, {"Hello.", false}, 1, 2);
    ASSERT_EQ(all.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    all.insert(all.end(), second.begin(), second.end());

    // The latents are the noise: replay the random source over both chunks.
    korvane::SeededRNG rng(42);
    const auto flowCalls = kit.flow.calls();
    for (std::size_t n = 0; n < all.size(); ++n) {
        const auto noise = korvane::flowNoise(rng, 1.0f);
        const auto& latent = flowCalls[8 * n].at("latent");
        for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(static_cast<float>(latent.value(i)), noise[i]) << n;
        // The tiny decoder's offset grows by one a frame from 10, and from frame 2 its
        // convolution term is the latent of two frames before.
        if (n >= 2) {
            const float before = static_cast<float>(flowCalls[8 * (n - 2)].at("latent").value(0));
            EXPECT_EQ(all[n].samples[0], noise[0] + before + 10.0f + static_cast<float>(n)) << n;
        }
    }
    EXPECT_EQ(all[5].frameIndex, 0);
    EXPECT_EQ(all[5].chunkIndex, 1);
}

TEST(PocketTtsFrameLoop, AStopEndsTheChunkQuietlyAfterTheStepInProgress) {
    SynthesisKit kit;
    std::stop_source stop;
    auto frames = generator(kit);
    std::vector<AudioFrame> delivered;
    frames.generateChunk(
        {"Hello.", false}, 0, 1, std::nullopt,
        [&](AudioFrame f) {
            delivered.push_back(std::move(f));
            if (delivered.size() == 2) stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(kit.flowlm.callCount(), 2u);
}

TEST(PocketTtsFrameLoop, AFailingStepEndsTheChunkWithItsError) {
    SynthesisKit kit;
    kit.beforeFlowStep = [](std::size_t call) {
        if (call == 3) throw korvane::PocketTTSError::processingFailed("step 3 broke");
    };
    auto frames = generator(kit);
    std::vector<AudioFrame> delivered;
    EXPECT_THROW(frames.generateChunk({"Hello.", false}, 0, 1, std::nullopt, [&](AudioFrame f) { delivered.push_back(std::move(f)); }, {}),
                 korvane::PocketTTSError);
    EXPECT_EQ(delivered.size(), 3u);
}

}  // namespace

}  // namespace pocketttstests
