#include <gtest/gtest.h>

#include <limits>

#include "TdtFakeModels.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/EncoderFrameView.h"
#include "korvane/asr/parakeet/tdt/decoder/ReusableJointInputProvider.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtModelInference.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "support/ThrownError.h"

using korvane::ANEMemoryUtils;
using korvane::ASRError;
using korvane::EncoderFrameView;
using korvane::ReusableJointInputProvider;
using korvane::TdtModelInference;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

namespace {

template <typename Call>
std::string failure(Call&& call) {
    const auto error = testsupport::thrownError<ASRError>(call);
    EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
    return error.message();
}

MultiArray alignedStep(std::size_t width) { return ANEMemoryUtils::createAlignedArray({1, width, 1}, Type::float32, true); }

// Every 16th float of an aligned [1, W, 1] array holds one feature.
std::vector<float> features(const MultiArray& step) {
    std::vector<float> values(step.shape()[1]);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(step[i]);
    return values;
}

}  // namespace

TEST(EncoderFrameView, FindsTheLayoutAndCopiesFramesOfEither) {
    for (bool hiddenFirst : {true, false}) {
        const MultiArray output = tdttest::frameIndexEncoderOutput(188, 1024, hiddenFirst);
        const EncoderFrameView view(output, 150, 1024);
        EXPECT_EQ(view.hiddenAxis, hiddenFirst ? 1 : 2);
        EXPECT_EQ(view.timeAxis, hiddenFirst ? 2 : 1);
        EXPECT_EQ(view.count, 150);
        EXPECT_EQ(view.timeStride, hiddenFirst ? 1 : 1024);
        EXPECT_EQ(view.hiddenStride, hiddenFirst ? 188 : 1);

        // Into a padded step (strided copy) and into plain floats (one block move).
        const MultiArray step = alignedStep(1024);
        view.copyFrame(149, step.data<float>(), 16);
        std::vector<float> plain(1024);
        view.copyFrame(149, plain.data(), 1);
        EXPECT_EQ(features(step), plain);
        EXPECT_EQ(plain[0], 149.0f);
        EXPECT_EQ(plain[1023], 149.0f + 511.5f);

        for (int index : {150, -1}) {
            EXPECT_EQ(failure([&] { view.copyFrame(index, plain.data(), 1); }), "Encoder frame index out of range: " + std::to_string(index));
        }
    }
    // A square output takes axis 1 as the hidden one.
    EXPECT_EQ(EncoderFrameView(MultiArray({1, 1024, 1024}, Type::float32), 1024, 1024).hiddenAxis, 1);
}

TEST(EncoderFrameView, RefusesOutputsItCannotRead) {
    const auto withStrides = [](MultiArray::Shape shape, MultiArray::Strides strides) {
        return MultiArray(std::move(shape), Type::float32, std::move(strides));
    };
    struct Case {
        MultiArray output;
        int validLength;
        std::string message;
    } cases[] = {
        {MultiArray({1, 1024}, Type::float32), 10, "Invalid encoder output shape: [1, 1024]"},
        {MultiArray({2, 4, 10}, Type::float32), 10, "Unsupported batch dimension: 2"},
        {MultiArray({1, 8, 10}, Type::float32), 10, "Encoder hidden size mismatch: [1, 8, 10], expected 4"},
        {MultiArray({1, 4, 10}, Type::float32), 0, "Encoder output has no frames"},
        {MultiArray({1, 4, 10}, Type::float16), 10, "Unsupported encoder output type: float16"},
        // A one-frame output whose time stride reads as negative.
        {withStrides({1, 1, 4}, {4, static_cast<std::size_t>(-4), 1}), 1, "Unsupported negative encoder output stride: [4, -4, 1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure([&] { EncoderFrameView(c.output, c.validLength, 4); }), c.message);

    // A broadcast hidden axis has no frame to copy.
    const EncoderFrameView broadcast(withStrides({1, 4, 3}, {3, 0, 1}), 3, 4);
    float destination[4];
    EXPECT_EQ(failure([&] { broadcast.copyFrame(0, destination, 1); }), "Invalid hidden stride: 0");
    const EncoderFrameView view(MultiArray({1, 4, 3}, Type::float32), 3, 4);
    EXPECT_EQ(failure([&] { view.copyFrame(0, destination, std::ptrdiff_t{1} << 31); }), "Destination stride exceeds supported range");
}

TEST(TdtModelInference, NormalizesEitherProjectionLayoutIntoThePreparedStep) {
    for (const MultiArray::Shape& shape : {MultiArray::Shape{1, 1, 640}, MultiArray::Shape{1, 640, 1}}) {
        MultiArray projection(shape, Type::float32);
        for (std::size_t i = 0; i < 640; ++i) projection.setValue(i, static_cast<double>(i) / 4);
        const MultiArray prepared = alignedStep(640);
        EXPECT_TRUE(TdtModelInference::normalizeDecoderProjection(projection, prepared).isSameObject(prepared));
        EXPECT_EQ(prepared[639], 639.0 / 4);
        EXPECT_EQ(prepared[1], 0.25);
    }
    const MultiArray made = TdtModelInference::normalizeDecoderProjection(MultiArray({1, 1, 640}, Type::float32));
    EXPECT_EQ(made.shape(), (MultiArray::Shape{1, 640, 1}));
    EXPECT_EQ(made.strides()[1], 16u);

    struct Case {
        MultiArray projection;
        std::optional<MultiArray> destination;
        std::string message;
    } cases[] = {
        {MultiArray({640, 1}, Type::float32), std::nullopt, "Invalid decoder projection rank: [640, 1]"},
        {MultiArray({2, 1, 640}, Type::float32), std::nullopt, "Unsupported decoder batch dimension: 2"},
        {MultiArray({1, 1, 640}, Type::float16), std::nullopt, "Unsupported decoder projection type: float16"},
        {MultiArray({1, 2, 320}, Type::float32), std::nullopt, "Decoder projection hidden size mismatch: [1, 2, 320]"},
        // Axis 2 is tried first, so the time axis is then 640 long.
        {MultiArray({1, 640, 640}, Type::float32), std::nullopt, "Decoder projection time axis must be 1: [1, 640, 640]"},
        {MultiArray({1, 1, 640}, Type::float32), MultiArray({1, 640, 2}, Type::float32), "Prepared decoder step shape mismatch: 1x640x2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { TdtModelInference::normalizeDecoderProjection(c.projection, c.destination); }), c.message);
    }
}

TEST(ReusableJointInputProvider, PresentsTheTwoStepArrays) {
    const MultiArray encoder = alignedStep(4), decoder = alignedStep(640);
    const ReusableJointInputProvider provider(encoder, decoder);
    EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"encoder_step", "decoder_step"}));
    EXPECT_TRUE(provider.featureValue("encoder_step")->multiArrayValue()->isSameObject(encoder));
    EXPECT_TRUE(provider.featureValue("decoder_step")->multiArrayValue()->isSameObject(decoder));
    EXPECT_EQ(provider.featureValue("targets"), std::nullopt);
}

class JointStepTest : public ::testing::Test {
protected:
    korvane::TdtJointDecision step(const platform::ml::Model& model, bool needsTopK) {
        return inference.runJointPrepared(view, 2, model,
                                          {.encoderDestPtr = encoderStep.data<float>(),
                                           .encoderDestStride = 16,
                                           .inputProvider = input,
                                           .tokenIdBacking = tokenId,
                                           .tokenProbBacking = tokenProb,
                                           .durationBacking = duration},
                                          needsTopK);
    }

    // A joint that answers `outputs` whatever its input, declaring those it is given as optional.
    static std::shared_ptr<platform::ml::FunctionModel> joint(std::map<std::string, platform::ml::FeatureValue> outputs,
                                                              std::vector<platform::ml::FeatureDescription> declared) {
        platform::ml::ModelDescription description;
        description.inputs = {tdttest::arrayFeature("encoder_step", Type::float32, {1, 4, 1}),
                              tdttest::arrayFeature("decoder_step", Type::float32, {1, 640, 1})};
        description.outputs = std::move(declared);
        return std::make_shared<platform::ml::FunctionModel>(
            description, [outputs](const platform::ml::FeatureProvider&, platform::ml::ModelState*) {
                return platform::ml::DictionaryFeatureProvider(outputs);
            });
    }

    static std::vector<platform::ml::FeatureDescription> decisionOutputs(bool optional = false) {
        return {tdttest::arrayFeature("token_id", Type::int32, {1, 1, 1}, optional),
                tdttest::arrayFeature("token_prob", Type::float32, {1, 1, 1}, optional),
                tdttest::arrayFeature("duration", Type::int32, {1, 1, 1}, optional)};
    }

    static std::map<std::string, platform::ml::FeatureValue> decision() {
        return {{"token_id", filled({1, 1, 1}, 42, Type::int32)},
                {"token_prob", filled({1, 1, 1}, 0.75, Type::float32)},
                {"duration", filled({1, 1, 1}, 3, Type::int32)}};
    }

    static MultiArray filled(MultiArray::Shape shape, double value, Type type) {
        MultiArray array(std::move(shape), type);
        for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, value + static_cast<double>(i));
        return array;
    }

    TdtModelInference inference;
    EncoderFrameView view{tdttest::frameIndexEncoderOutput(5, 4), 5, 4};
    MultiArray encoderStep = alignedStep(4);
    ReusableJointInputProvider input{encoderStep, alignedStep(640)};
    MultiArray tokenId{{1, 1, 1}, Type::int32}, tokenProb{{1, 1, 1}, Type::float32}, duration{{1, 1, 1}, Type::int32};
};

TEST_F(JointStepTest, CopiesTheFrameAndReadsTheDecisionFromTheBackings) {
    const auto result = step(*joint(decision(), decisionOutputs()), false);
    EXPECT_EQ(result.token, 42);
    EXPECT_EQ(result.probability, 0.75f);
    EXPECT_EQ(result.durationBin, 3);
    EXPECT_EQ(result.topKIds, std::nullopt);
    EXPECT_EQ(static_cast<int>(tokenId[0]), 42);  // written into the caller's backing
    EXPECT_EQ(features(encoderStep), (std::vector<float>{2, 2.5f, 3, 3.5f}));
}

TEST_F(JointStepTest, ReadsTopKOnlyWhenAskedAndOnlyAsAPair) {
    auto outputs = decisionOutputs();
    outputs.push_back(tdttest::arrayFeature("top_k_ids", Type::int32, {std::nullopt}, true));
    outputs.push_back(tdttest::arrayFeature("top_k_logits", Type::float32, {std::nullopt}, true));
    const auto with = [&](std::map<std::string, platform::ml::FeatureValue> extra) {
        auto answers = decision();
        answers.merge(extra);
        return joint(answers, outputs);
    };

    const auto both = with({{"top_k_ids", filled({3}, 7, Type::int32)}, {"top_k_logits", filled({3}, 0.5, Type::float32)}});
    auto result = step(*both, true);
    EXPECT_EQ(result.topKIds, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(result.topKLogits, (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(step(*both, false).topKIds, std::nullopt);

    // A joint without top-K outputs yields neither list.
    result = step(*joint(decision(), decisionOutputs()), true);
    EXPECT_EQ(result.topKIds, std::nullopt);
    EXPECT_EQ(result.topKLogits, std::nullopt);

    EXPECT_EQ(failure([&] { step(*with({{"top_k_ids", filled({3}, 7, Type::int32)}}), true); }),
              "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
    EXPECT_EQ(failure([&] {
                  step(*with({{"top_k_ids", filled({3}, 7, Type::int32)}, {"top_k_logits", filled({2}, 0, Type::float32)}}),
                       true);
              }),
              "Joint decision top-K length mismatch: 3 vs 2");
    outputs[3] = tdttest::arrayFeature("top_k_ids", Type::float32, {std::nullopt}, true);
    EXPECT_EQ(failure([&] {
                  step(*with({{"top_k_ids", filled({3}, 7, Type::float32)}, {"top_k_logits", filled({3}, 0, Type::float32)}}),
                       true);
              }),
              "Expected Int32 for top_k_ids, got 65568");
}

TEST_F(JointStepTest, RefusesMissingOrOversizedDecisions) {
    for (const char* missing : {"token_id", "token_prob", "duration"}) {
        auto answers = decision();
        answers.erase(missing);
        EXPECT_EQ(failure([&] { step(*joint(answers, decisionOutputs(true)), false); }),
                  std::string("Joint decision output missing ") + missing);
    }
    // Backings of two elements, bound by a caller that prepared the wrong shape.
    auto outputs = decisionOutputs();
    outputs[0] = tdttest::arrayFeature("token_id", Type::int32, {1, 1, 2});
    auto answers = decision();
    answers.insert_or_assign("token_id", filled({1, 1, 2}, 1, Type::int32));
    tokenId = MultiArray({1, 1, 2}, Type::int32);
    EXPECT_EQ(failure([&] { step(*joint(answers, outputs), false); }), "Joint decision returned unexpected tensor shapes");
}
