#include <gtest/gtest.h>

#include <deque>

#include "ScriptedModel.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronChunkPipeline.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

namespace pipeline = korvane::NemotronChunkPipeline;
using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using testsupport::elements;
using testsupport::makeArray;

namespace {

using testsupport::scriptedModel;

// A [1, bins, frames] mel whose element [b, j] is b × 1000 + j + offset.
MultiArray melOf(std::size_t bins, std::size_t frames, double offset = 0) {
    std::vector<double> values;
    for (std::size_t b = 0; b < bins; ++b)
        for (std::size_t j = 0; j < frames; ++j) values.push_back(static_cast<double>(b * 1000 + j) + offset);
    return makeArray({1, bins, frames}, values);
}

double at(const MultiArray& array, std::size_t b, std::size_t j) {
    return array[b * array.shape()[2] + j];
}

// The prediction network of the tests: echoes the token as the output's first element, with
// a second time step that must never be read; h counts emissions.
struct Decoder {
    std::vector<int> tokens;  // the "token" input of every call
    std::shared_ptr<platform::ml::FunctionModel> model =
        scriptedModel({"token", "token_length", "h_in", "c_in"}, {"decoder_out", "h_out", "c_out"},
                      [this](const FeatureProvider& in, platform::ml::ModelState*) {
                          const int token = static_cast<int>(in.multiArray("token")[0]);
                          tokens.push_back(token);
                          EXPECT_EQ(in.multiArray("token_length")[0], 1);
                          auto h = in.multiArray("h_in");
                          return DictionaryFeatureProvider({{"decoder_out", makeArray({1, 2, 2}, {double(token), -7, 0.5, -7})},
                                                            {"h_out", makeArray({1, 1, 1}, {h[0] + 1})},
                                                            {"c_out", in.multiArray("c_in")}});
                      });
};

// A joint network that answers with queued logits and records its inputs.
struct Joint {
    std::deque<std::vector<double>> answers;
    std::vector<std::vector<double>> encoderInputs;
    std::vector<std::vector<double>> decoderInputs;
    std::shared_ptr<platform::ml::FunctionModel> model =
        scriptedModel({"encoder", "decoder"}, {"logits"}, [this](const FeatureProvider& in, platform::ml::ModelState*) {
            encoderInputs.push_back(elements(in.multiArray("encoder")));
            decoderInputs.push_back(elements(in.multiArray("decoder")));
            EXPECT_FALSE(answers.empty());
            auto logits = answers.front();
            answers.pop_front();
            return DictionaryFeatureProvider({{"logits", makeArray({1, 1, 1, logits.size()}, logits)}});
        });
};

constexpr std::int64_t blank = 3;
const std::vector<double> blankWins{0, 0, 0, 1};
std::vector<double> token(int id) {
    std::vector<double> logits{0, 0, 0, 0.5};
    logits[static_cast<std::size_t>(id)] = 1;
    return logits;
}

pipeline::DecoderState startState() {
    return {static_cast<std::int32_t>(blank), makeArray({1, 1, 1}, {0}), makeArray({1, 1, 1}, {5})};
}

}  // namespace

TEST(NemotronChunkPipeline, MelCacheGoesFirstAndTheChunkFromThePreEncodeOffset) {
    const korvane::NemotronStreamingConfig config;  // 128 bins, 121 frames, 9 of them context

    // A first chunk after a reset: no context, so frames 0 to 8 are zeros.
    const MultiArray mel = melOf(128, 113, 1);
    const MultiArray first = pipeline::prependMelCache(mel, std::nullopt, config);
    ASSERT_EQ(first.shape(), (MultiArray::Shape{1, 128, 121}));
    for (std::size_t b : {0u, 127u}) {
        for (std::size_t j = 0; j < 9; ++j) EXPECT_EQ(at(first, b, j), 0) << b << ", " << j;
        // Frames 0 to 111 of 113 fit; frame 112 does not reach the encoder.
        for (std::size_t j = 0; j < 112; ++j) ASSERT_EQ(at(first, b, 9 + j), at(mel, b, j)) << b << ", " << j;
    }

    // The context is the chunk's own last nine frames, 104 to 112.
    const MultiArray cache = pipeline::extractMelCache(mel, config);
    ASSERT_EQ(cache.shape(), (MultiArray::Shape{1, 128, 9}));
    for (std::size_t j = 0; j < 9; ++j) EXPECT_EQ(at(cache, 5, j), at(mel, 5, 104 + j));

    const MultiArray next = pipeline::prependMelCache(melOf(128, 112, 0.25), cache, config);
    for (std::size_t j = 0; j < 9; ++j) EXPECT_EQ(at(next, 5, j), at(mel, 5, 104 + j));
    EXPECT_EQ(at(next, 5, 9), 5000.25);
}

TEST(NemotronChunkPipeline, ShortChunksLeaveZerosBeforeThePreEncodeOffset) {
    const korvane::NemotronStreamingConfig config;
    const MultiArray shortMel = melOf(128, 5, 1);
    const MultiArray cache = pipeline::extractMelCache(shortMel, config);
    ASSERT_EQ(cache.shape(), (MultiArray::Shape{1, 128, 5}));
    EXPECT_EQ(elements(cache), elements(shortMel));

    const MultiArray input = pipeline::prependMelCache(melOf(128, 3, 0.5), cache, config);
    for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(at(input, 2, j), at(shortMel, 2, j));
    for (std::size_t j = 5; j < 9; ++j) EXPECT_EQ(at(input, 2, j), 0);
    EXPECT_EQ(at(input, 2, 9), 2000.5);
    EXPECT_EQ(at(input, 2, 12), 0);
}

TEST(NemotronChunkPipeline, PaddedArraysAreReadThroughTheirStrides) {
    korvane::NemotronStreamingConfig config;
    config.melFeatures = 2;
    config.totalMelFrames = 4;
    config.preEncodeCache = 1;
    // [1, 2, 3] with rows padded to 16 elements.
    MultiArray mel({1, 2, 3}, MultiArrayDataType::float32, {32, 16, 1});
    for (std::size_t i = 0; i < 6; ++i) mel.setValue(i, static_cast<double>(i + 1));
    EXPECT_EQ(elements(pipeline::prependMelCache(mel, std::nullopt, config)), (std::vector<double>{0, 1, 2, 3, 0, 4, 5, 6}));
    EXPECT_EQ(elements(pipeline::extractMelCache(mel, config)), (std::vector<double>{3, 6}));
    EXPECT_EQ(elements(pipeline::extractEncoderStep(mel, 1)), (std::vector<double>{2, 5}));
    EXPECT_EQ(elements(pipeline::sliceDecoderOutput(mel)), (std::vector<double>{1, 4}));
    EXPECT_EQ(pipeline::extractEncoderStep(mel, 1).shape(), (MultiArray::Shape{1, 2, 1}));
}

TEST(NemotronChunkPipeline, ArgmaxTakesTheFirstOfEqualMaxima) {
    EXPECT_EQ(pipeline::argmax(makeArray({4}, {0, 5, 2, 5})), 1u);
    EXPECT_EQ(pipeline::argmax(makeArray({1, 3}, {-3, -1, -2})), 1u);
    MultiArray padded({2, 2}, MultiArrayDataType::float32, {16, 1});
    for (std::size_t i = 0; i < 4; ++i) padded.setValue(i, i == 2 ? 9 : 1);
    EXPECT_EQ(pipeline::argmax(padded), 2u);
}

TEST(NemotronChunkPipeline, GreedyLoopEmitsUntilBlankThenMovesOn) {
    Decoder decoder;
    Joint joint;
    // Frame 0 emits 2 and 0, frame 1 nothing, frame 2 emits 1.
    joint.answers = {token(2), token(0), blankWins, blankWins, token(1), blankWins};
    MultiArray encoded({1, 2, 3}, MultiArrayDataType::float32, {48, 16, 1});  // padded strides
    for (std::size_t i = 0; i < 6; ++i) encoded.setValue(i, static_cast<double>(10 + i));
    std::vector<int> tokens{42};

    const auto state = pipeline::decodeFrames(*decoder.model, *joint.model, encoded, blank, startState(), tokens);
    EXPECT_EQ(tokens, (std::vector<int>{42, 2, 0, 1}));
    // The prediction network runs once per step, also after a blank, and starts from the given token.
    EXPECT_EQ(decoder.tokens, (std::vector<int>{3, 2, 0, 0, 0, 1}));
    EXPECT_EQ(state.token, 1);
    EXPECT_EQ(state.h[0], 3);  // only emissions advance the state
    EXPECT_EQ(state.c[0], 5);
    EXPECT_EQ(joint.encoderInputs[0], (std::vector<double>{10, 13}));
    EXPECT_EQ(joint.encoderInputs[5], (std::vector<double>{12, 15}));
    // Time 0 of the prediction output: the echoed token and 0.5, never the -7 of time 1.
    EXPECT_EQ(joint.decoderInputs[1], (std::vector<double>{2, 0.5}));
    EXPECT_TRUE(joint.answers.empty());
}

TEST(NemotronChunkPipeline, AFrameEmitsAtMostTenSymbols) {
    Decoder decoder;
    Joint joint;
    for (int i = 0; i < 20; ++i) joint.answers.push_back(token(2));
    std::vector<int> tokens;
    const auto state = pipeline::decodeFrames(*decoder.model, *joint.model, makeArray({1, 1, 2}, {0, 0}), blank, startState(), tokens);
    EXPECT_EQ(tokens, std::vector<int>(20, 2));
    EXPECT_EQ(decoder.tokens.size(), 20u);  // a frame closed by the limit has no blank step
    EXPECT_EQ(state.h[0], 20);
}

TEST(NemotronChunkPipeline, ABlankTiedWithALowerTokenEmitsTheToken) {
    Decoder decoder;
    Joint joint;
    joint.answers = {{0, 0, 2, 2}, blankWins};
    std::vector<int> tokens;
    pipeline::decodeFrames(*decoder.model, *joint.model, makeArray({1, 1, 1}, {0}), blank, startState(), tokens);
    EXPECT_EQ(tokens, std::vector<int>{2});
}

TEST(NemotronChunkPipeline, NoEncoderFramesRunNothing) {
    Decoder decoder;
    Joint joint;
    std::vector<int> tokens;
    const auto start = startState();
    const auto state =
        pipeline::decodeFrames(*decoder.model, *joint.model, MultiArray({1, 4, 0}, MultiArrayDataType::float32), blank, start, tokens);
    EXPECT_TRUE(decoder.tokens.empty());
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(state.token, blank);
    EXPECT_TRUE(state.h.isSameObject(start.h));
}

TEST(NemotronChunkPipeline, MissingOutputsFailAndKeepTheTokensFound) {
    struct Case {
        const char* name;
        std::function<DictionaryFeatureProvider(DictionaryFeatureProvider)> damage;
        bool inJoint;
        const char* message;
    };
    auto without = [](const std::string& name) {
        return [name](DictionaryFeatureProvider output) {
            auto dictionary = output.dictionary();
            dictionary.erase(name);
            return DictionaryFeatureProvider(dictionary);
        };
    };
    const Case cases[] = {
        {"no decoder_out", without("decoder_out"), false, "Decoder failed"},
        {"no h_out", without("h_out"), false, "Decoder failed"},
        {"no c_out", without("c_out"), false, "Decoder failed"},
        {"no logits", without("logits"), true, "Joint failed"},
        {"integer logits",
         [](DictionaryFeatureProvider) {
             return DictionaryFeatureProvider({{"logits", makeArray({2}, {1, 0}, MultiArrayDataType::int32)}});
         },
         true, "Joint output \"logits\" must hold 32-bit floats"},
    };
    for (const auto& c : cases) {
        Decoder decoder;
        Joint joint;
        joint.answers = {token(1), blankWins, token(2)};
        // The third call, the second frame's first step, is damaged; the first frame's token is already out.
        int calls = 0;
        auto& target = c.inJoint ? joint.model : decoder.model;
        auto inner = target;
        target = scriptedModel(
            c.inJoint ? std::vector<std::string>{"encoder", "decoder"} : std::vector<std::string>{"token", "token_length", "h_in", "c_in"},
            c.inJoint ? std::vector<std::string>{"logits"} : std::vector<std::string>{"decoder_out", "h_out", "c_out"},
            [&, inner](const FeatureProvider& in, platform::ml::ModelState*) {
                auto output = inner->predict(in);
                return ++calls == 3 ? c.damage(output) : output;
            });
        std::vector<int> tokens;
        const auto error = testsupport::thrownError<korvane::ASRError>([&] {
            pipeline::decodeFrames(*decoder.model, *joint.model, makeArray({1, 1, 2}, {0, 0}), blank, startState(), tokens);
        });
        EXPECT_EQ(error.kind(), korvane::ASRError::Kind::processingFailed) << c.name;
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(tokens, std::vector<int>{1}) << c.name;
    }
}
