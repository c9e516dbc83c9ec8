#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "ScriptedModel.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/RnntDecoder.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

using korvane::RnntDecoder;
using korvane::RnntDecoderError;
using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using testsupport::elements;
using testsupport::makeArray;

namespace {

constexpr int eou = RnntDecoder::eouId;
constexpr int blank = RnntDecoder::blankId;

// The prediction network of the tests: its "decoder" output has two time steps, of which only
// the last, (target, h[0]), may be read; h_out adds one to h_in and c_out subtracts one. A
// transform may damage its outputs.
struct Decoder {
    std::vector<int> targets;  // "targets" of every call
    std::vector<double> hIn;   // h_in[0] of every call
    std::vector<double> cIn;   // c_in[639] of every call
    std::function<DictionaryFeatureProvider(DictionaryFeatureProvider)> damage = [](auto output) { return output; };
    std::shared_ptr<platform::ml::FunctionModel> model = testsupport::scriptedModel(
        {"targets", "target_length", "h_in", "c_in"}, {"decoder", "h_out", "c_out"},
        [this](const FeatureProvider& in, platform::ml::ModelState*) {
            const auto targetArray = in.multiArray("targets");
            EXPECT_EQ(targetArray.shape(), (MultiArray::Shape{1, 1}));
            EXPECT_EQ(in.multiArray("target_length")[0], 1);
            const auto h = in.multiArray("h_in");
            const auto c = in.multiArray("c_in");
            EXPECT_EQ(h.shape(), (MultiArray::Shape{1, 1, 640}));
            targets.push_back(static_cast<int>(targetArray[0]));
            hIn.push_back(h[0]);
            cIn.push_back(c[639]);
            MultiArray hOut({1, 1, 640}, MultiArrayDataType::float32);
            MultiArray cOut({1, 1, 640}, MultiArrayDataType::float32);
            hOut.setValue(0, h[0] + 1);
            cOut.setValue(639, c[639] - 1);
            return damage(DictionaryFeatureProvider(
                {{"decoder", makeArray({1, 2, 2}, {-7, double(targets.back()), -7, h[0]})}, {"h_out", hOut}, {"c_out", cOut}}));
        });
};

// A joint network that answers with queued token ids and records its inputs.
struct Joint {
    std::deque<int> answers;
    std::vector<std::vector<double>> encoderSteps;
    std::vector<std::vector<double>> decoderSteps;
    std::shared_ptr<platform::ml::FunctionModel> model = testsupport::scriptedModel(
        {"encoder_step", "decoder_step"}, {"token_id"}, [this](const FeatureProvider& in, platform::ml::ModelState*) {
            encoderSteps.push_back(elements(in.multiArray("encoder_step")));
            decoderSteps.push_back(elements(in.multiArray("decoder_step")));
            EXPECT_FALSE(answers.empty());
            const int token = answers.empty() ? blank : answers.front();
            if (!answers.empty()) answers.pop_front();
            return DictionaryFeatureProvider({{"token_id", makeArray({1, 1}, {double(token)}, MultiArrayDataType::int32)}});
        });
};

// [1, 2, frames] with rows padded to 16 elements; element (0, i, t) is 10 i + t.
MultiArray encoderOutput(std::size_t frames) {
    MultiArray array({1, 2, frames}, MultiArrayDataType::float32, {32, 16, 1});
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t t = 0; t < frames; ++t) array.setValue(i * frames + t, double(10 * i + t));
    return array;
}

}  // namespace

TEST(RnntDecoder, WalksTheFramesWithAtMostTwoSymbolsEach) {
    Decoder decoder;
    Joint joint;
    RnntDecoder rnnt(decoder.model, joint.model);
    // Frame 0 emits two tokens and asks no third; frame 1 is blank; frame 2 emits one token and
    // then ends the utterance, so frame 3 is never decoded.
    joint.answers = {7, 8, blank, 9, eou};
    const auto result = rnnt.decodeWithEOU(encoderOutput(4), 0, 0, std::nullopt);
    EXPECT_EQ(result.tokenIds, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(result.tokenFrames, (std::vector<int>{0, 0, 2}));
    EXPECT_TRUE(result.eouDetected);

    EXPECT_EQ(joint.encoderSteps, (std::vector<std::vector<double>>{{0, 10}, {0, 10}, {1, 11}, {2, 12}, {2, 12}}));
    // Only emitted tokens move the prediction network on.
    EXPECT_EQ(decoder.targets, (std::vector<int>{blank, 7, 8, 8, 9}));
    EXPECT_EQ(decoder.hIn, (std::vector<double>{0, 1, 2, 2, 3}));
    EXPECT_EQ(decoder.cIn, (std::vector<double>{0, -1, -2, -2, -3}));
    // The joint network sees the last time step of the prediction output.
    EXPECT_EQ(joint.decoderSteps.front(), (std::vector<double>{double(blank), 0}));
    EXPECT_EQ(joint.decoderSteps.back(), (std::vector<double>{9, 3}));

    // The next chunk continues from the last token; a reset starts over.
    joint.answers = {blank};
    rnnt.decodeWithEOU(encoderOutput(1));
    EXPECT_EQ(decoder.targets.back(), 9);
    EXPECT_EQ(decoder.hIn.back(), 3);
    rnnt.resetState();
    joint.answers = {blank};
    rnnt.decodeWithEOU(encoderOutput(1));
    EXPECT_EQ(decoder.targets.back(), blank);
    EXPECT_EQ(decoder.hIn.back(), 0);
    EXPECT_EQ(decoder.cIn.back(), 0);
}

TEST(RnntDecoder, EndOfUtteranceFirstLeavesTheStateAlone) {
    Decoder decoder;
    Joint joint;
    RnntDecoder rnnt(decoder.model, joint.model);
    joint.answers = {eou};
    const auto result = rnnt.decodeWithEOU(encoderOutput(3));
    EXPECT_TRUE(result.tokenIds.empty());
    EXPECT_TRUE(result.tokenFrames.empty());
    EXPECT_TRUE(result.eouDetected);
    joint.answers = {blank};
    rnnt.decodeWithEOU(encoderOutput(1));
    EXPECT_EQ(decoder.targets, (std::vector<int>{blank, blank}));
    EXPECT_EQ(decoder.hIn, (std::vector<double>{0, 0}));
}

TEST(RnntDecoder, SkipAndValidLengthBoundTheFrames) {
    struct Case {
        int skip;
        std::optional<int> valid;
        std::vector<std::vector<double>> framesDecoded;
    };
    const Case cases[] = {
        {0, std::nullopt, {{0, 10}, {1, 11}, {2, 12}}},
        {0, 5, {{0, 10}, {1, 11}, {2, 12}}},
        {1, 2, {{1, 11}}},
        {-1, 1, {{0, 10}}},
        {2, 2, {}},
        {3, std::nullopt, {}},
        {0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skip) + " " + (c.valid ? std::to_string(*c.valid) : "none"));
        Decoder decoder;
        Joint joint;
        joint.answers.assign(c.framesDecoded.size(), blank);
        RnntDecoder rnnt(decoder.model, joint.model);
        const auto result = rnnt.decodeWithEOU(encoderOutput(3), 7, c.skip, c.valid);
        EXPECT_EQ(joint.encoderSteps, c.framesDecoded);
        EXPECT_TRUE(result.tokenIds.empty());
        EXPECT_FALSE(result.eouDetected);
    }
}

TEST(RnntDecoder, MissingOrUnreadableOutputsFail) {
    using Damage = std::function<DictionaryFeatureProvider(DictionaryFeatureProvider)>;
    auto without = [](std::string name) -> Damage {
        return [name](DictionaryFeatureProvider output) {
            auto values = output.dictionary();
            values.erase(name);
            return DictionaryFeatureProvider(values);
        };
    };
    for (const char* name : {"decoder", "h_out", "c_out"}) {
        SCOPED_TRACE(name);
        Decoder decoder;
        decoder.damage = without(name);
        Joint joint;
        joint.answers = {7};
        RnntDecoder rnnt(decoder.model, joint.model);
        const auto error = testsupport::thrownError<RnntDecoderError>([&] { rnnt.decodeWithEOU(encoderOutput(1)); });
        EXPECT_EQ(error.kind(), RnntDecoderError::Kind::missingOutput);
        EXPECT_EQ(error.name(), name);
        EXPECT_EQ(error.description(), std::string("RNNT decoder missing expected output: ") + name);
    }

    Decoder decoder;
    Joint joint;
    auto silentJoint =
        testsupport::scriptedModel({"encoder_step", "decoder_step"}, {"token_id"},
                                   [](const FeatureProvider&, platform::ml::ModelState*) { return DictionaryFeatureProvider(); });
    RnntDecoder noToken(decoder.model, silentJoint);
    EXPECT_EQ(testsupport::thrownError<RnntDecoderError>([&] { noToken.decodeWithEOU(encoderOutput(1)); }).name(), "token_id");

    // Shapes the model contract rules out are refused, not read out of bounds.
    RnntDecoder rnnt(decoder.model, joint.model);
    const auto flat = testsupport::thrownError<korvane::ASRError>([&] { rnnt.decodeWithEOU(makeArray({2, 3}, {0, 0, 0, 0, 0, 0})); });
    EXPECT_EQ(flat.kind(), korvane::ASRError::Kind::processingFailed);
    auto emptyJoint =
        testsupport::scriptedModel({"encoder_step", "decoder_step"}, {"token_id"}, [](const FeatureProvider&, platform::ml::ModelState*) {
            return DictionaryFeatureProvider({{"token_id", MultiArray({0}, MultiArrayDataType::int32)}});
        });
    RnntDecoder noElements(decoder.model, emptyJoint);
    EXPECT_EQ(testsupport::thrownError<korvane::ASRError>([&] { noElements.decodeWithEOU(encoderOutput(1)); }).message(),
              "Joint output \"token_id\" holds no element");
}

TEST(RnntDecoder, AFailureKeepsTheStateOfTokensAlreadyEmitted) {
    Decoder decoder;
    int calls = 0;
    decoder.damage = [&](DictionaryFeatureProvider output) {
        if (++calls < 3) return output;
        auto values = output.dictionary();
        values.erase("decoder");
        return DictionaryFeatureProvider(values);
    };
    Joint joint;
    joint.answers = {7, blank};
    RnntDecoder rnnt(decoder.model, joint.model);
    EXPECT_THROW(rnnt.decodeWithEOU(encoderOutput(2)), RnntDecoderError);
    decoder.damage = [](auto output) { return output; };
    joint.answers = {blank};
    rnnt.decodeWithEOU(encoderOutput(1));
    EXPECT_EQ(decoder.targets.back(), 7);
    EXPECT_EQ(decoder.hIn.back(), 1);
}
