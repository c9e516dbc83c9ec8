// The recognizer's pure parts: token selection, text, masks, frame counts and stream joining.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "korvane/asr/cohere/CoherePipeline.h"
#include "platform/dsp/HalfFloat.h"
#include "support/ml/TinyBundle.h"

using korvane::CoherePipeline;
namespace ml = platform::ml;
using Type = ml::MultiArrayDataType;

TEST(CohereTokenRules, RepetitionPenalty) {
    const std::vector<float> scores{4.0f, -4.0f, 1.5f, 0.0f, -0.0f};
    for (const auto& [history, penalty] : std::vector<std::pair<std::vector<int>, float>>{{{0, 1}, 1.0f}, {{}, 2.0f}}) {
        auto same = scores;
        CoherePipeline::applyRepetitionPenalty(same, history, penalty);
        EXPECT_EQ(std::memcmp(same.data(), scores.data(), scores.size() * sizeof(float)), 0);
    }
    auto penalised = scores;
    // Repeats count once; ids outside the scores are ignored.
    CoherePipeline::applyRepetitionPenalty(penalised, std::vector<int>{0, 1, 0, 0, 4, -1, 5, 99}, 2.0f);
    EXPECT_EQ(penalised, (std::vector<float>{2.0f, -8.0f, 1.5f, 0.0f, -0.0f}));
    EXPECT_TRUE(std::signbit(penalised[4])) << "-0 is not negative: it is divided";
}

TEST(CohereTokenRules, NoRepeatNgram) {
    const struct {
        std::vector<int> history;
        int n;
        std::vector<int> banned;
    } cases[] = {
        {{7, 8, 9, 7, 8}, 3, {9}},    {{7, 8}, 3, {}},     {{5, 5, 6}, 1, {5, 6}}, {{5, 5, 6}, 0, {}},  {{5, 5, 6}, -2, {}},
        {{1, 2, 1, 3, 1}, 2, {2, 3}}, {{1, 1, 1}, 2, {1}}, {{2, 9, 2, 1}, 4, {}},  {{4, 20, 4}, 2, {}},  // 20 is no score
    };
    for (const auto& c : cases) {
        std::vector<float> scores(10, 1.0f);
        CoherePipeline::applyNoRepeatNgram(scores, c.history, c.n);
        std::vector<int> banned;
        for (int id = 0; id < 10; ++id) {
            if (scores[static_cast<std::size_t>(id)] == -1e9f)
                banned.push_back(id);
            else
                EXPECT_EQ(scores[static_cast<std::size_t>(id)], 1.0f);
        }
        EXPECT_EQ(banned, c.banned) << "n = " << c.n;
    }
}

TEST(CohereTokenRules, ByteFallbackPieces) {
    const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases{
        {"<0xC3>", 0xC3},
        {"<0xa9>", 0xA9},
        {"<0x00>", 0},
        {"<0x+F>", 15},
        {"<0x-0>", 0},
        {"<0x-1>", std::nullopt},
        {"<0xZZ>", std::nullopt},
        {"<0x1G>", std::nullopt},
        {"<0xC3", std::nullopt},
        {"<0xC3>>", std::nullopt},
        {"<0XC3>", std::nullopt},
        {"(0xC3>", std::nullopt},
        {"<0x \u00e9>", std::nullopt},
    };
    for (const auto& [piece, byte] : cases) EXPECT_EQ(CoherePipeline::parseByteFallback(piece), byte) << piece;
}

TEST(CohereTokenRules, TextFromTokens) {
    const CoherePipeline::Vocabulary vocabulary{
        {0, "zero"},   {3, "end"},     {4, "start"},   {5, "<|pnc|>"}, {6, "\u2581Hel"}, {7, "lo"},
        {8, "<0xC3>"}, {9, "<0xA9>"},  {10, "<0xZZ>"}, {11, "<0xC3"},  {12, ""},         {13, "\t\u2581x"},
        {14, "\n"},    {15, "\u2581"}, {16, "<0xE2>"}, {17, "<0x82>"}, {18, "<0xAC>"},   {-2, "minus"},
    };
    const struct {
        std::vector<int> ids;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{6, 7}, "Hello"},
        {{8, 9}, "\u00e9"},
        {{16, 17, 18, 7}, "\u20aclo"},
        {{8, 7}, "\ufffdlo"},
        {{6, 8}, "Hel\ufffd"},
        // Skipped ids do not end a byte sequence.
        {{8, 5, 3, 99, 12, 9}, "\u00e9"},
        {{10, 11}, "<0xZZ><0xC3"},
        {{0, 1, 2, 3, 4, -2, 6}, "Hel"},
        {{13, 15, 6, 15}, "x  Hel"},
        {{14, 6, 14}, "\n Hel\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(CoherePipeline::convertTokensToText(c.ids, vocabulary), c.text);
    EXPECT_EQ(CoherePipeline::convertTokensToText(std::vector<int>{6, 7}, {}), "");
}

TEST(CohereTokenRules, Masks) {
    auto values = [](const ml::MultiArray& mask) { return testsupport::elements(mask); };
    auto blockedFrom = [](std::size_t length, std::size_t from) {
        std::vector<double> v(length, 0.0);
        for (std::size_t i = from; i < length; ++i) v[i] = -10000.0;
        return v;
    };
    for (const Type type : {Type::float16, Type::float32, Type::float64, Type::int32}) {
        SCOPED_TRACE(std::string(ml::name(type)));
        const auto first = CoherePipeline::buildSelfAttentionMask(0, true, type);
        EXPECT_EQ(first.shape(), (ml::MultiArray::Shape{1, 1, 1, 108}));
        EXPECT_EQ(first.dataType(), type);
        EXPECT_EQ(values(first), blockedFrom(108, 1));
        EXPECT_EQ(values(CoherePipeline::buildSelfAttentionMask(106, true, type)), blockedFrom(108, 107));
        EXPECT_EQ(values(CoherePipeline::buildSelfAttentionMask(107, true, type)), blockedFrom(108, 108));
        EXPECT_EQ(values(CoherePipeline::buildSelfAttentionMask(4, false, type)), std::vector<double>(5, 0.0));
        EXPECT_EQ(CoherePipeline::buildSelfAttentionMask(4, false, type).shape(), (ml::MultiArray::Shape{1, 1, 1, 5}));

        EXPECT_EQ(values(CoherePipeline::buildCrossAttentionMask(5, 3, type)), blockedFrom(5, 3));
        EXPECT_EQ(values(CoherePipeline::buildCrossAttentionMask(5, 5, type)), blockedFrom(5, 5));
        EXPECT_EQ(values(CoherePipeline::buildCrossAttentionMask(5, 9, type)), blockedFrom(5, 5));
        EXPECT_EQ(values(CoherePipeline::buildCrossAttentionMask(5, -2, type)), blockedFrom(5, 0));
    }
    EXPECT_EQ(CoherePipeline::buildCrossAttentionMask(1, 0, Type::float16).data<platform::dsp::Half>()[0],
              platform::dsp::halfFromFloat(-10000.0f));
}

TEST(CohereTokenRules, EncoderValidFrames) {
    const struct {
        int featureLength, sequence, melFrames, encoderFrames, expected;
    } cases[] = {
        {100, 438, 3500, 438, 13},   {0, 438, 3500, 438, 1},   {1, 438, 3500, 438, 1}, {3500, 438, 3500, 438, 438}, {8, 438, 3500, 438, 2},
        {3500, 400, 3500, 438, 400}, {-50, 438, 3500, 438, 1}, {100, 0, 3500, 438, 1}, {100, 438, 0, 438, 438},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoherePipeline::encoderValidFrames(c.featureLength, c.sequence, c.melFrames, c.encoderFrames), c.expected)
            << c.featureLength << ", " << c.sequence << ", " << c.melFrames;
    }
}

TEST(CohereTokenRules, LogitsAndZeroFill) {
    const std::vector<double> values{1.5, -2.0, 0.25, 7.0, -0.5, 3.0};
    for (const Type type : {Type::float16, Type::float32, Type::float64, Type::int32}) {
        const auto array = testsupport::makeArray({1, 2, 3}, values, type);
        std::vector<float> expected;
        for (double v : values) expected.push_back(type == Type::int32 ? static_cast<float>(static_cast<int>(v)) : static_cast<float>(v));
        EXPECT_EQ(CoherePipeline::copyLogitsFloat32(array), expected) << ml::name(type);
        ml::MultiArray cleared = array;
        CoherePipeline::zeroFill(cleared);
        EXPECT_EQ(testsupport::elements(array), std::vector<double>(6, 0.0)) << ml::name(type);
    }
    // Padded rows: read and cleared in logical order, the padding left alone.
    ml::MultiArray padded({2, 3}, Type::float32, {4, 1});
    for (std::size_t i = 0; i < 7; ++i) padded.data<float>()[i] = static_cast<float>(i);
    EXPECT_EQ(CoherePipeline::copyLogitsFloat32(padded), (std::vector<float>{0, 1, 2, 4, 5, 6}));
    CoherePipeline::zeroFill(padded);
    EXPECT_EQ(padded.data<float>()[3], 3.0f);
    EXPECT_EQ(testsupport::elements(padded), std::vector<double>(6, 0.0));
}

TEST(CohereTokenRules, MergeTokenStreams) {
    std::vector<int> longPrefix;
    for (int i = 0; i < 40; ++i) longPrefix.push_back(100 + i);
    const struct {
        std::string name;
        std::vector<int> prefix, suffix;
        int window, minMatch;
        std::vector<int> merged;
    } cases[] = {
        {"joined at the shared run", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a run too short", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 5, {1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7, 8}},
        {"empty prefix", {}, {1, 2}, 32, 4, {1, 2}},
        {"empty suffix", {1, 2}, {}, 32, 4, {1, 2}},
        {"the suffix resumes after the run wherever it lies", {9, 1, 2, 3, 4}, {7, 1, 2, 3, 4, 8, 1, 2}, 32, 4, {9, 1, 2, 3, 4, 8, 1, 2}},
        {"of equal runs the first found wins",
         {1, 2, 3, 4, 0, 5, 6, 7, 8},
         {5, 6, 7, 8, 1, 2, 3, 4, 9},
         32,
         4,
         {1, 2, 3, 4, 0, 5, 6, 7, 8, 9}},
        {"only the prefix's last ids are searched",
         longPrefix,
         {100, 101, 102, 103, 104, 1},
         32,
         4,
         [&] {
             auto all = longPrefix;
             for (int id : {100, 101, 102, 103, 104, 1}) all.push_back(id);
             return all;
         }()},
        {"only the suffix's first ids are searched", {5, 6, 7, 8}, {1, 2, 5, 6, 7, 8, 9}, 2, 1, {5, 6, 7, 8, 1, 2, 5, 6, 7, 8, 9}},
        {"no minimum", {1, 2}, {3, 4}, 32, 0, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(CoherePipeline::mergeTokenStreams(c.prefix, c.suffix, c.window, c.minMatch), c.merged) << c.name;
}
