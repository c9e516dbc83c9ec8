#include <gtest/gtest.h>

#include <limits>
#include <stop_token>

#include "AllocationCounter.h"
#include "TdtFakeModels.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/ReusableJointInputProvider.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderV3.h"
#include "platform/concurrency/Cancellation.h"
#include "support/ThrownError.h"

using korvane::ASRConfig;
using korvane::ASRError;
using korvane::Language;
using korvane::TdtDecoderState;
using korvane::TdtDecoderV2;
using korvane::TdtDecoderV3;
using korvane::TdtHypothesis;
using platform::ml::MultiArray;
using tdttest::blank;
using tdttest::FrameScript;
using tdttest::JointReply;

namespace {

constexpr int hidden = 4;

using DecodeParameters = TdtDecoderV3::DecodeParameters;

JointReply token(int id, int durationBin = 1, float probability = 1) {
    JointReply reply;
    reply.token = id;
    reply.probability = probability;
    reply.durationBin = durationBin;
    return reply;
}

}  // namespace

class TdtDecoderTest : public ::testing::Test {
protected:
    // Decodes `frames` frames of encoder output; without lengths in `parameters` every frame is
    // valid and holds audio.
    TdtHypothesis decode(int frames, DecodeParameters parameters = {}) {
        if (parameters.encoderSequenceLength == 0 && parameters.actualAudioFrames == 0) {
            parameters.encoderSequenceLength = parameters.actualAudioFrames = frames;
        }
        parameters.vocabulary = &vocabulary;
        return decoder.decodeWithTimings(tdttest::frameIndexEncoderOutput(frames, hidden), *network.model, *joint.model, state, parameters);
    }

    int jointCalls() const { return static_cast<int>(joint.frames->size()); }
    const std::vector<int>& fed() const { return *network.fed; }

    static ASRConfig smallConfig() {
        ASRConfig config;
        config.encoderHiddenSize = hidden;
        return config;
    }

    FrameScript script;
    tdttest::FakePredictionNetwork network = tdttest::makePredictionNetwork();
    tdttest::FakeJoint joint = tdttest::makeJoint(hidden, [this](int frame) { return script(frame); }, true);
    TdtDecoderV3 decoder{korvane::AppLogger("TDT"), smallConfig()};
    TdtDecoderState state{2};
    std::unordered_map<int, std::string> vocabulary{{1, "\u2581hello"}, {2, "\u2581\u043f\u0440\u0438"}, {3, "\u2581hi"}};
};

TEST_F(TdtDecoderTest, TooShortOrSilentChunksLeaveTheStateAlone) {
    state.timeJump = 2;
    const DecodeParameters cases[] = {{.encoderSequenceLength = 1, .actualAudioFrames = 10},
                                      {.encoderSequenceLength = 10, .actualAudioFrames = 0},
                                      {.contextFrameAdjustment = 8}};
    for (const auto& args : cases) {
        const TdtHypothesis hypothesis = decode(10, args);
        EXPECT_TRUE(hypothesis.ySequence.empty());
        EXPECT_EQ(hypothesis.lastToken, std::nullopt);
        ASSERT_TRUE(hypothesis.decState);
        EXPECT_TRUE(hypothesis.decState->hiddenState.isSameObject(state.hiddenState));
    }
    EXPECT_EQ(jointCalls(), 0);
    EXPECT_TRUE(fed().empty());
    EXPECT_EQ(state.timeJump, 2);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
}

TEST_F(TdtDecoderTest, FirstFrameFollowsTheCarriedJumpTheAdjustmentOrTheOverride) {
    struct Case {
        std::optional<int> timeJump;
        int adjustment;
        std::optional<int> override_;
        int firstFrame;
    } cases[] = {
        {0, 0, std::nullopt, 25}, {3, -5, std::nullopt, 0}, {4, 2, std::nullopt, 6}, {std::nullopt, 7, std::nullopt, 7}, {0, 0, 3, 3},
    };
    for (const auto& c : cases) {
        state.reset();
        state.timeJump = c.timeJump;
        joint.frames->clear();
        decode(40, {.contextFrameAdjustment = c.adjustment, .initialTimeIndexOverride = c.override_});
        ASSERT_FALSE(joint.frames->empty());
        EXPECT_EQ(joint.frames->front(), c.firstFrame) << "jump " << c.timeJump.value_or(-1) << ", adjustment " << c.adjustment;
    }

    for (const DecodeParameters& args :
         {DecodeParameters{.contextFrameAdjustment = -2}, DecodeParameters{.initialTimeIndexOverride = -2}}) {
        state.reset();
        const auto error = testsupport::thrownError<ASRError>([&] { decode(40, args); });
        EXPECT_EQ(error.message(), "Encoder frame index out of range: -2");
    }
}

TEST_F(TdtDecoderTest, BlankChunkTakesOneJointStepPerFrameAndOnlyThePrimingRun) {
    script = FrameScript(token(blank, 0, 0.9f));
    for (int frame = 0; frame < 12; frame += 3) script.at(frame, token(blank, 1, 0.9f));
    const TdtHypothesis hypothesis = decode(12);
    EXPECT_EQ(jointCalls(), 12);
    EXPECT_EQ(fed(), std::vector<int>{blank});
    EXPECT_TRUE(hypothesis.ySequence.empty());
    EXPECT_EQ(state.timeJump, 0);
    EXPECT_EQ(state.lastToken, std::nullopt);
    ASSERT_TRUE(state.predictorOutput);
    EXPECT_EQ((*state.predictorOutput)[0], blank);
}

TEST_F(TdtDecoderTest, RecordsTokensWithFramesDurationsAndConfidences) {
    script.at(2, token(1, 2, 0.75f)).at(4, token(3, 3, 1.5f)).at(9, token(1, 1, std::numeric_limits<float>::quiet_NaN())).at(11, token(3, 2, 0.5f));
    const TdtHypothesis hypothesis = decode(12, {.globalFrameOffset = 100});
    // The token at the last frame would advance past the chunk: dropped, and never fed back.
    EXPECT_EQ(hypothesis.ySequence, (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{102, 104, 109}));
    EXPECT_EQ(hypothesis.tokenDurations, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(hypothesis.tokenConfidences, (std::vector<float>{0.75f, 1.0f, 0.0f}));
    EXPECT_EQ(hypothesis.score, 1.75f);
    EXPECT_EQ(hypothesis.lastToken, 1);
    EXPECT_EQ(fed(), (std::vector<int>{blank, 1, 3, 1}));
    EXPECT_EQ(state.lastToken, 1);
    EXPECT_EQ(state.timeJump, 1);  // the dropped token's step went one frame past the chunk
}

TEST_F(TdtDecoderTest, SymbolsAtOneFrameAdvanceAfterTheFirstAndAtTheCap) {
    // Duration 0 keeps the decoder on the frame; the second token there is moved on by one frame.
    script.at(3, token(1, 0)).at(3, token(3, 0));
    TdtHypothesis hypothesis = decode(10);
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{3, 3}));
    EXPECT_EQ(hypothesis.tokenDurations, (std::vector<int>{0, 1}));
    EXPECT_EQ(*joint.frames, (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));

    // With one symbol per step every token moves the decoder to min(F - 1, t + d + 1).
    decoder.config.tdtConfig.maxSymbolsPerStep = 1;
    state.reset();
    joint.frames->clear();
    script = FrameScript().at(2, token(1, 0)).at(3, token(3, 2)).at(6, token(1, 3));
    hypothesis = decode(10);
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(hypothesis.tokenDurations, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(*joint.frames, (std::vector<int>{0, 1, 2, 3, 6, 9}));

    // The cap on symbols at one frame pushes the decoder one frame past the token's advance.
    decoder.config.tdtConfig.maxSymbolsPerStep = 2;
    state.reset();
    joint.frames->clear();
    script = FrameScript().at(1, token(1, 0)).at(1, token(3, 0)).at(1, token(1, 0));
    hypothesis = decode(10);
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{1, 1}));
    EXPECT_EQ((std::vector<int>(joint.frames->begin(), joint.frames->begin() + 4)), (std::vector<int>{0, 1, 1, 3}));
}

TEST_F(TdtDecoderTest, TokenCapEndsTheMainLoop) {
    script = FrameScript(token(1, 1));
    const TdtHypothesis hypothesis = decode(200);
    EXPECT_EQ(hypothesis.ySequence.size(), 150u);
    EXPECT_EQ(hypothesis.timestamps.back(), 149);
    EXPECT_EQ(jointCalls(), 151);
    EXPECT_EQ(fed().size(), 151u);  // priming and the 150 recorded tokens, not the 151st
    EXPECT_EQ(state.timeJump, 151 - 200);
}

TEST_F(TdtDecoderTest, TokensBeforeTheEmitFrameAreFedBackButNotRecorded) {
    script.at(5, token(1)).at(9, token(3)).at(10, token(1)).at(14, token(3));
    const TdtHypothesis hypothesis = decode(20, {.globalFrameOffset = 90, .emitTokensAfterGlobalFrame = 100});
    EXPECT_EQ(hypothesis.ySequence, (std::vector<int>{1, 3}));
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{100, 104}));
    EXPECT_EQ(fed(), (std::vector<int>{blank, 1, 3, 1, 3}));
    EXPECT_EQ(hypothesis.lastToken, 3);
}

TEST_F(TdtDecoderTest, LastChunkFlushesUntilFiveBlanksInARow) {
    // The main loop ends in blanks; the flush visits the current frame, the last, the one before...
    script.at(9, {}).at(9, {}).at(9, {}).at(9, token(3, 2, 0.5f));
    const TdtHypothesis hypothesis = decode(10, {.isLastChunk = true, .globalFrameOffset = 40});
    const std::vector<int> flushFrames(joint.frames->begin() + 10, joint.frames->end());
    EXPECT_EQ(flushFrames, (std::vector<int>{9, 9, 8, 9, 9, 8, 9, 9, 8}));
    // The token of the fourth flush step resets the blank count: 3 blanks, the token, 5 blanks.
    EXPECT_EQ(hypothesis.ySequence, (std::vector<int>{3}));
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{49}));
    EXPECT_EQ(hypothesis.tokenDurations, (std::vector<int>{2}));
    EXPECT_EQ(fed(), (std::vector<int>{blank, 3}));
    EXPECT_EQ(state.lastToken, 3);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
    EXPECT_EQ(state.timeJump, std::nullopt);
}

TEST_F(TdtDecoderTest, FlushIsSkippedWithoutSymbolsPerStepButStillDropsTheStoredOutput) {
    decoder.config.tdtConfig.maxSymbolsPerStep = 0;
    decode(6, {.isLastChunk = true});
    EXPECT_EQ(jointCalls(), 6);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
}

TEST_F(TdtDecoderTest, StateCarriesFromChunkToChunk) {
    script.at(3, token(1, 4));
    decode(10);
    // The LSTM arrays advanced in place: two runs (priming, token 1).
    const MultiArray hiddenState = state.hiddenState;
    EXPECT_EQ(hiddenState[0], 2);
    EXPECT_EQ(state.cellState[0], blank + 1);
    EXPECT_EQ(state.lastToken, 1);
    ASSERT_TRUE(state.predictorOutput);
    EXPECT_EQ((*state.predictorOutput)[0], 1);
    EXPECT_EQ(state.timeJump, 0);

    // The next chunk continues from the stored output without priming again.
    network.fed->clear();
    joint.frames->clear();
    script = FrameScript().at(30, token(3, 1));
    decode(40, {.contextFrameAdjustment = 5});
    EXPECT_EQ(joint.frames->front(), 5);
    EXPECT_EQ(fed(), std::vector<int>{3});
    EXPECT_TRUE(state.hiddenState.isSameObject(hiddenState));
    EXPECT_EQ(hiddenState[0], 3);
}

TEST_F(TdtDecoderTest, EndingOnPunctuationRunsTheNetworkOnItFirstInTheNextChunk) {
    script.at(2, token(7883, 1));
    decode(10);
    EXPECT_EQ(state.lastToken, 7883);
    EXPECT_EQ(state.predictorOutput, std::nullopt);

    network.fed->clear();
    decode(40);
    ASSERT_FALSE(fed().empty());
    EXPECT_EQ(fed().front(), 7883);
    EXPECT_EQ(state.lastToken, 7883);
}

TEST_F(TdtDecoderTest, FailureKeepsTheEntryTokenAndJump) {
    state.lastToken = 3;
    state.timeJump = 1;
    script.at(2, token(1, 1)).at(4, token(3, 9));
    const auto error = testsupport::thrownError<ASRError>([&] { decode(10); });
    EXPECT_EQ(error.message(), "Duration bin index out of range: 9");
    EXPECT_EQ(state.lastToken, 3);
    EXPECT_EQ(state.timeJump, 1);
    ASSERT_TRUE(state.predictorOutput);  // as last stored: the output for token 1
    EXPECT_EQ((*state.predictorOutput)[0], 1);
}

TEST_F(TdtDecoderTest, CancellationIsCheckedBeforeTheFirstStep) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(decode(10, {.stop = source.get_token()}), platform::concurrency::CancellationError);
    EXPECT_EQ(jointCalls(), 0);
}

TEST_F(TdtDecoderTest, LanguageHintReplacesTokensOfTheWrongScriptInTheMainLoopOnly) {
    const auto cyrillic = [](float probability) {
        JointReply reply = token(2, 1, probability);
        reply.topKIds = std::vector<int>{2, 3};
        reply.topKLogits = std::vector<float>{2.0f, 1.0f};
        return reply;
    };
    script.at(2, cyrillic(0.9f)).at(6, cyrillic(0.9f)).at(9, {}).at(9, cyrillic(0.8f));
    TdtHypothesis hypothesis = decode(10, {.isLastChunk = true, .language = Language::english});
    // Frames 2 and 6 are replaced by the Latin candidate with its top-K softmax; the flush keeps token 2.
    ASSERT_EQ(hypothesis.ySequence, (std::vector<int>{3, 3, 2}));
    EXPECT_FLOAT_EQ(hypothesis.tokenConfidences[0], 0.26894142f);
    EXPECT_EQ(hypothesis.tokenConfidences[2], 0.8f);

    // Without a hint the joint's token stands and top-K outputs are not read.
    state.reset();
    script = FrameScript().at(2, cyrillic(0.9f));
    hypothesis = decode(10);
    EXPECT_EQ(hypothesis.ySequence, std::vector<int>{2});
}

TEST_F(TdtDecoderTest, LoopsAllocateNothingOfTheirOwnPerStep) {
    using Type = platform::ml::MultiArrayDataType;
    network.fed->reserve(1000);
    joint.frames->reserve(1000);
    const auto allocationsOf = [](auto&& call) {
        allocationcount::Scope scope;
        call();
        return static_cast<long>(scope.count());
    };

    // What one bare prediction of each model costs, with its outputs bound as the decoder binds them.
    const korvane::ReusableJointInputProvider jointInput(tdttest::frameIndexEncoderOutput(1, hidden).view(0, {1, hidden, 1}, {hidden, 1, 1}),
                                                         MultiArray({1, 640, 1}, Type::float32));
    platform::ml::PredictionOptions jointOptions;
    jointOptions.outputBackings = {{"token_id", MultiArray({1, 1, 1}, Type::int32)},
                                   {"token_prob", MultiArray({1, 1, 1}, Type::float32)},
                                   {"duration", MultiArray({1, 1, 1}, Type::int32)}};
    const long perJointStep = allocationsOf([&] { joint.model->predict(jointInput, jointOptions); });
    const MultiArray targets({1, 1}, Type::int32), length({1}, Type::int32);
    const platform::ml::DictionaryFeatureProvider networkInput(
        {{"targets", targets}, {"target_length", length}, {"h_in", state.hiddenState}, {"c_in", state.cellState}});
    platform::ml::PredictionOptions networkOptions;
    networkOptions.outputBackings = {{"h_out", state.hiddenState}, {"c_out", state.cellState}};
    const long perNetworkRun = allocationsOf([&] { network.model->predict(networkInput, networkOptions); });

    const auto blankChunk = [&](int frames) {
        state.reset();
        return allocationsOf([&] { decode(frames, {.isLastChunk = true}); });
    };
    blankChunk(20);  // the decoder's first call binds its joint backings
    const long shortChunk = blankChunk(20);
    EXPECT_EQ(blankChunk(120) - shortChunk, 100 * perJointStep);

    script = FrameScript();
    for (int frame = 0; frame < 100; ++frame) script.at(frame, token(frame % 2 ? 1 : 3));
    state.reset();
    const long withTokens = allocationsOf([&] { decode(120, {.isLastChunk = true}); });
    EXPECT_EQ(withTokens - blankChunk(120), 100 * perNetworkRun);
}

TEST(TdtDecoderV2, UsesTheSmallVocabularyBlank) {
    ASRConfig config;
    config.parallelChunkConcurrency = 0;
    const TdtDecoderV2 adapted(config);
    EXPECT_EQ(adapted.config.tdtConfig.blankId, 1024);
    EXPECT_EQ(adapted.config.parallelChunkConcurrency, 1);
    config.tdtConfig.blankId = 1024;
    EXPECT_EQ(TdtDecoderV2(config).config, config);  // stored unchanged
}
