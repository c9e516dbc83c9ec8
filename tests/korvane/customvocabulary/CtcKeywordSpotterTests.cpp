#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <stop_token>

#include "CtcFixture.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/FunctionModel.h"
#include "support/ThrownError.h"

using korvane::CtcKeywordSpotter;
using korvane::CustomVocabularyContext;
using korvane::CustomVocabularyTerm;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Frames = std::vector<std::vector<float>>;
using Detection = CtcKeywordSpotter::KeywordDetection;
namespace fs = std::filesystem;

namespace {

constexpr int blank = 11;
constexpr std::size_t window = 240000;

Frames logSoftmaxOfLevels(const std::vector<float>& levels) {
    Frames logits;
    for (float level : levels) logits.push_back(ctctest::spotterLogits(level));
    return CtcKeywordSpotter::applyLogSoftmax(logits, blank, 1.0f, 0.0f);
}

// The levels the programs read from the samples: one per frame, at multiples of the hop.
std::vector<float> levelsRead(const std::vector<float>& samples, std::size_t frames, std::size_t kept) {
    const std::size_t hop = window / frames;
    std::vector<float> levels;
    for (std::size_t k = 0; k < kept; ++k) levels.push_back(k * hop < samples.size() ? samples[k * hop] : 0.0f);
    return levels;
}

// A different level at every sample, so frames show which samples a window held.
std::vector<float> ramp(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 9973) / 9973.0f * 1.2f;
    return samples;
}

CustomVocabularyContext vocabularyOf(std::vector<CustomVocabularyTerm> terms, int minTermLength = 3) {
    CustomVocabularyContext vocabulary;
    vocabulary.terms = std::move(terms);
    vocabulary.minTermLength = minTermLength;
    return vocabulary;
}

CustomVocabularyTerm termWithCtcIds(const std::string& text, std::vector<int> ids) {
    return CustomVocabularyTerm(text, std::nullopt, std::nullopt, std::nullopt, std::move(ids));
}

// The spotting programs published on a loopback hub as the 110M repository and loaded through
// the model loader.
class SpotterProgramTest : public ::testing::Test {
protected:
    SpotterProgramTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        environment.set("XDG_DATA_HOME", scratch.path().string());
    }

    CtcKeywordSpotter spotter(const ctctest::SpotterPrograms& programs = {}) {
        const fs::path folder = scratch / std::to_string(hubs.size());
        const fs::path published = folder / "published";
        fs::create_directories(published);
        ctctest::spotterMelSpectrogram(programs).writeTo(published);
        ctctest::spotterEncoder(programs).writeTo(published);
        std::ofstream(published / "vocab.json") << ctctest::vocabularyJson;
        auto& hub = *hubs.emplace_back(std::make_unique<testsupport::LoopbackHub>());
        hub.addFolder("Tessaly/parakeet-ctc-110m-coreml", published);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
        auto models = korvane::CtcModels::downloadAndLoad(folder / "models" / "parakeet-ctc-110m-coreml");
        return CtcKeywordSpotter(models, static_cast<int>(models.vocabulary.size()));
    }

    testsupport::ScopedEnvironment environment;
    testsupport::TemporaryDirectory scratch{"ravik-ctc-spotter"};
    std::vector<std::unique_ptr<testsupport::LoopbackHub>> hubs;
    testsupport::CapturingLog log;
};

// Stand-ins for the two stages that count their calls: the mel model yields four zero frames,
// the encoder answers call i with outputs[i] (a thrown error for a null entry).
class ScriptedStages {
public:
    explicit ScriptedStages(std::vector<std::function<MultiArray()>> outputs) : outputs_(std::move(outputs)) {}

    korvane::CtcModels models() {
        using namespace platform::ml;
        ModelDescription mel;
        mel.inputs = {{"audio", FeatureType::multiArray, false, MultiArrayConstraint{MultiArrayDataType::float32, {1, window}, {}, {}}},
                      {"audio_length", FeatureType::multiArray, false, MultiArrayConstraint{MultiArrayDataType::int32, {1}, {}, {}}}};
        mel.outputs = {{"melspectrogram_features", FeatureType::multiArray, false, std::nullopt}};
        ModelDescription encoder;
        encoder.inputs = {
            {"melspectrogram_features", FeatureType::multiArray, false, std::nullopt},
            {"mel_length", FeatureType::multiArray, false, MultiArrayConstraint{MultiArrayDataType::int32, {1}, {}, {}}},
            {"input_1", FeatureType::multiArray, false, MultiArrayConstraint{MultiArrayDataType::float16, {1, 1, 1, 1}, {}, {}}}};
        encoder.outputs = {{"ctc_head_raw_output", FeatureType::multiArray, false, std::nullopt}};
        korvane::CtcModels models;
        models.melSpectrogram = std::make_shared<FunctionModel>(mel, [this](const FeatureProvider&, ModelState*) {
            ++melCalls;
            if (onMel) onMel();
            return DictionaryFeatureProvider({{"melspectrogram_features", MultiArray({1, 1, 4}, MultiArrayDataType::float32)}});
        });
        models.encoder = std::make_shared<FunctionModel>(encoder, [this](const FeatureProvider& input, ModelState*) {
            EXPECT_EQ(input.multiArray("mel_length")[0], 4) << "the features' last dimension";
            EXPECT_EQ(input.multiArray("input_1")[0], 1);
            const std::size_t call = encoderCalls++;
            if (call >= outputs_.size() || !outputs_[call]) throw platform::Error("encoder broke");
            return DictionaryFeatureProvider({{"ctc_head_raw_output", outputs_[call]()}});
        });
        return models;
    }

    int melCalls = 0;
    std::size_t encoderCalls = 0;
    std::function<void()> onMel;

private:
    std::vector<std::function<MultiArray()>> outputs_;
};

// Frames × classes as a [1, T, V] output.
MultiArray rank3(const Frames& frames, std::size_t classes = ctctest::spotterClasses) {
    MultiArray array({1, frames.size(), classes}, MultiArrayDataType::float32);
    for (std::size_t t = 0; t < frames.size(); ++t)
        for (std::size_t v = 0; v < classes; ++v) array.setValue(t * classes + v, frames[t][v]);
    return array;
}

Frames logitFrames(std::size_t count, float base) {
    Frames frames;
    for (std::size_t t = 0; t < count; ++t) frames.push_back(ctctest::spotterLogits(base + 0.01f * static_cast<float>(t)));
    return frames;
}

}  // namespace

TEST(CtcLogSoftmaxTest, NormalisesEachFrameAfterTheTemperatureAndBiasesTheBlank) {
    const float ln2 = std::log(2.0f), ln3 = std::log(3.0f), ln4 = std::log(4.0f);
    struct Row {
        const char* name;
        Frames logits;
        int blankId;
        float temperature;
        float blankBias;
        Frames expected;
    };
    const Row rows[] = {
        {"even", {{1, 1}}, 1, 1, 0, {{-ln2, -ln2}}},
        {"one to three", {{0, ln3}, {100, 100 + ln3}}, 1, 1, 0, {{-ln4, ln3 - ln4}, {-ln4, ln3 - ln4}}},
        {"temperature divides first", {{0, 2 * ln3}}, 1, 2, 0, {{-ln4, ln3 - ln4}}},
        {"blank bias after the normalisation", {{1, 1}}, 1, 1, 0.5f, {{-ln2, -ln2 - 0.5f}}},
        {"a blank the frame does not have", {{1, 1}}, 2, 1, 0.5f, {{-ln2, -ln2}}},
        {"an empty frame stays empty", {{}, {1, 1}}, 0, 1, 0.5f, {{}, {-ln2 - 0.5f, -ln2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Frames actual = CtcKeywordSpotter::applyLogSoftmax(row.logits, row.blankId, row.temperature, row.blankBias);
        ASSERT_EQ(actual.size(), row.expected.size());
        for (std::size_t t = 0; t < actual.size(); ++t) {
            ASSERT_EQ(actual[t].size(), row.expected[t].size());
            for (std::size_t v = 0; v < actual[t].size(); ++v) EXPECT_NEAR(actual[t][v], row.expected[t][v], 1e-5f);
        }
    }
}

TEST_F(SpotterProgramTest, OneWindowKeepsTheFramesOfItsRealSamples) {
    auto ctc = spotter();
    EXPECT_EQ(ctc.blankId(), blank);
    struct Row {
        std::size_t samples;
        std::size_t kept;  // ceil(samples / (240000 / 188)), at least 1
    };
    for (const Row row : {Row{window, 188}, Row{92000, 73}, Row{1276, 1}, Row{1277, 2}, Row{1, 1}}) {
        SCOPED_TRACE(row.samples);
        const auto samples = ramp(row.samples);
        const auto result = ctc.spotKeywordsWithLogProbs(samples, {}, std::nullopt);
        EXPECT_EQ(result.logProbs, logSoftmaxOfLevels(levelsRead(samples, 188, row.kept)));
        EXPECT_EQ(result.totalFrames, static_cast<int>(row.kept));
        EXPECT_DOUBLE_EQ(result.frameDuration, static_cast<double>(row.samples) / static_cast<double>(row.kept) / 16000.0);
        EXPECT_TRUE(result.detections.empty());
    }
    const auto empty = ctc.spotKeywordsWithLogProbs({}, {}, std::nullopt);
    EXPECT_TRUE(empty.logProbs.empty());
    EXPECT_EQ(empty.frameDuration, 0.0);
    EXPECT_EQ(empty.totalFrames, 0);
}

TEST_F(SpotterProgramTest, LongAudioRunsInOverlappingWindowsWithTheOverlapAveraged) {
    struct Row {
        std::size_t frames;  // per window
        std::size_t samples;
        std::vector<std::size_t> starts;
        std::size_t overlap;  // trunc(2 s / the first window's frame duration)
        std::size_t total;
    };
    const Row rows[] = {
        {188, window + 1, {0, 208000}, 25, 188 + 26 - 25},
        {188, 300000, {0, 208000}, 25, 188 + 73 - 25},
        {187, window + 1, {0, 208000}, 24, 187 + 25 - 24},
        {188, 500000, {0, 208000, 416000}, 25, 188 + 188 - 25 + 66 - 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.samples);
        ctctest::SpotterPrograms programs;
        programs.frames = row.frames;
        programs.melLength = static_cast<int>(row.frames);
        auto ctc = spotter(programs);
        const auto samples = ramp(row.samples);
        const auto result = ctc.spotKeywordsWithLogProbs(samples, {}, std::nullopt);

        // Each window alone, then stitched.
        Frames expected;
        double firstDuration = 0;
        for (std::size_t start : row.starts) {
            const std::size_t length = std::min(window, row.samples - start);
            const auto alone = ctc.spotKeywordsWithLogProbs(std::span(samples).subspan(start, length), {}, std::nullopt);
            if (start == 0) {
                expected = alone.logProbs;
                firstDuration = alone.frameDuration;
                continue;
            }
            for (std::size_t k = 0; k < row.overlap; ++k) {
                auto& frame = expected[expected.size() - row.overlap + k];
                for (std::size_t v = 0; v < frame.size(); ++v) frame[v] = (frame[v] + alone.logProbs[k][v]) * 0.5f;
            }
            expected.insert(expected.end(), alone.logProbs.begin() + static_cast<std::ptrdiff_t>(row.overlap), alone.logProbs.end());
        }
        EXPECT_EQ(result.totalFrames, static_cast<int>(row.total));
        EXPECT_EQ(result.logProbs, expected);
        EXPECT_EQ(result.frameDuration, firstDuration);
    }
}

TEST_F(SpotterProgramTest, EveryModelLayoutTheSpotterReadsGivesTheSameFrames) {
    // Levels that half precision holds exactly.
    std::vector<float> samples(100000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i / 1276 % 19) / 16.0f;
    const auto reference = spotter().spotKeywordsWithLogProbs(samples, {}, std::nullopt);
    ASSERT_EQ(reference.totalFrames, 79);

    struct Row {
        const char* name;
        std::function<void(ctctest::SpotterPrograms&)> change;
    };
    const Row rows[] = {
        {"encoder output [1, V, 1, T]", [](auto& p) { p.encoderRank = 4; }},
        {"half-precision audio", [](auto& p) { p.halfAudio = true; }},
        {"one-dimensional audio", [](auto& p) { p.flatAudio = true; }},
        {"no mel_length: the features' last dimension", [](auto& p) { p.melLength.reset(); }},
        {"four-dimensional mel features: their frame dimension, whatever mel_length says",
         [](auto& p) {
             p.rank4Mel = true;
             p.melLength = 0;
         }},
        {"only ctc_head_output", [](auto& p) { p.head = "ctc_head_output"; }},
        {"both heads: the raw one", [](auto& p) { p.bothHeads = true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ctctest::SpotterPrograms programs;
        row.change(programs);
        const auto result = spotter(programs).spotKeywordsWithLogProbs(samples, {}, std::nullopt);
        EXPECT_EQ(result.logProbs, reference.logProbs);
        EXPECT_EQ(result.frameDuration, reference.frameDuration);
    }
}

TEST_F(SpotterProgramTest, UnreadableModelOutputsFailWithTheirTexts) {
    struct Row {
        std::function<void(ctctest::SpotterPrograms&)> change;
        const char* description;
    };
    const Row rows[] = {
        {[](auto& p) { p.melOutput = "features"; }, "ASR processing failed: Missing melspectrogram_features from CTC MelSpectrogram model"},
        {[](auto& p) { p.melLength = 0; }, "ASR processing failed: Invalid mel_length for CTC encoder input"},
        {[](auto& p) { p.melLength = -3; }, "ASR processing failed: Invalid mel_length for CTC encoder input"},
        {[](auto& p) { p.head = "logits"; },
         "ASR processing failed: Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)"},
        {[](auto& p) { p.encoderRank = 2; }, "ASR processing failed: Unexpected CTC output rank: [188, 12]"},
        {[](auto& p) { p.encoderRank = 5; }, "ASR processing failed: Unexpected CTC output rank: [1, 1, 188, 12, 1]"},
    };
    const auto samples = ramp(300000);  // windowed: the first window's failure ends the call
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        ctctest::SpotterPrograms programs;
        row.change(programs);
        auto ctc = spotter(programs);
        const auto error = testsupport::thrownError<korvane::ASRError>([&] {
            ctc.spotKeywordsWithLogProbs(samples, vocabularyOf({termWithCtcIds("Ravik", {10, 9})}), std::nullopt);
        });
        EXPECT_EQ(error.kind(), korvane::ASRError::Kind::processingFailed);
        EXPECT_EQ(error.description(), row.description);
    }
}

TEST_F(SpotterProgramTest, SpotsATermAndTimesItInTheStitchedFrames) {
    struct Row {
        std::size_t samples;
        std::size_t windowStart;  // of the window whose frames k and k + 1 hold the term
        std::size_t frameInWindow;
        int stitchedFrame;  // of frame k + 1
    };
    const Row rows[] = {{60000, 0, 40, 41}, {300000, 208000, 37, 201}};  // 201 = 188 - 25 + 37 + 1
    auto ctc = spotter();
    const auto vocabulary = vocabularyOf({termWithCtcIds("Ravik", {10, 9}), termWithCtcIds("Absent", {1, 2})});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.samples);
        std::vector<float> samples(row.samples, 1.1f);  // blank
        const std::size_t first = row.windowStart + row.frameInWindow * 1276;
        std::fill(samples.begin() + first, samples.begin() + first + 1276, 1.0f);             // "▁rav"
        std::fill(samples.begin() + first + 1276, samples.begin() + first + 2 * 1276, 0.9f);  // "ik"

        const auto result = ctc.spotKeywordsWithLogProbs(samples, vocabulary, std::nullopt);
        ASSERT_EQ(result.detections.size(), 1u);
        const int last = row.stitchedFrame;
        const auto& lp = result.logProbs;
        const Detection expected{vocabulary.terms[0],         (lp[last - 1][10] + lp[last][9]) / 2.0f, result.totalFrames, last, last + 1,
                                 result.frameDuration * last, result.frameDuration * (last + 1)};
        EXPECT_EQ(result.detections[0], expected);
        EXPECT_GT(expected.score, -1.0f);
    }
}

TEST(CtcKeywordSpotterScriptedTest, WindowsWithoutFramesAndFailingWindows) {
    const Frames first = logitFrames(188, 0.0f), second = logitFrames(30, 0.5f);
    const auto samples = ramp(window + 20000);
    const auto output = [](Frames frames) { return [frames] { return rank3(frames); }; };
    struct Row {
        const char* name;
        std::vector<std::function<MultiArray()>> outputs;
        std::optional<Frames> expected;  // none: the call fails
    };
    const Row rows[] = {
        {"a first window without frames empties the result", {output({}), output(second)}, Frames{}},
        {"a later window without frames adds nothing",
         {output(first), output({})},
         CtcKeywordSpotter::applyLogSoftmax(first, blank, 1.0f, 0.0f)},
        {"a failing later window fails the call", {output(first), nullptr}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedStages stages(row.outputs);
        CtcKeywordSpotter ctc(stages.models(), blank);
        const auto vocabulary = vocabularyOf({termWithCtcIds("Ravik", {10, 9})});
        if (!row.expected) {
            EXPECT_ANY_THROW(ctc.spotKeywordsWithLogProbs(samples, vocabulary, std::nullopt));
            continue;
        }
        const auto result = ctc.spotKeywordsWithLogProbs(samples, vocabulary, -1000.0f);
        EXPECT_EQ(result.logProbs, *row.expected);
        EXPECT_EQ(result.totalFrames, static_cast<int>(row.expected->size()));
        EXPECT_EQ(result.detections.size(), row.expected->empty() ? 0u : 1u);
        if (row.expected->empty()) {
            EXPECT_EQ(result.frameDuration, 0.0);
        }
        EXPECT_EQ(stages.encoderCalls, 2u);
    }
}

TEST(CtcKeywordSpotterScriptedTest, OutputsAreReadInLogicalOrderWhateverTheirLayout) {
    const Frames logits = logitFrames(5, 0.2f);
    const std::size_t frames = logits.size(), classes = ctctest::spotterClasses;
    struct Row {
        const char* name;
        MultiArray output;
        std::function<std::size_t(std::size_t t, std::size_t v)> logical;
    };
    Row rows[] = {
        {"[1, V, 1, T] with padded rows",
         MultiArray({1, classes, 1, frames}, MultiArrayDataType::float32, {classes * (frames + 3), frames + 3, frames + 3, 1}),
         [&](std::size_t t, std::size_t v) { return v * frames + t; }},
        {"[1, T, V] half precision, classes outermost in memory",
         MultiArray({1, frames, classes}, MultiArrayDataType::float16, {frames * classes, 1, frames}),
         [&](std::size_t t, std::size_t v) { return t * classes + v; }},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frames stored = logits;
        for (std::size_t t = 0; t < frames; ++t) {
            for (std::size_t v = 0; v < classes; ++v) {
                row.output.setValue(row.logical(t, v), logits[t][v]);
                stored[t][v] = static_cast<float>(row.output.value(row.logical(t, v)));
            }
        }
        ScriptedStages stages({[&] { return row.output; }});
        CtcKeywordSpotter ctc(stages.models(), blank);
        const std::vector<float> samples(window, 0.5f);
        EXPECT_EQ(ctc.spotKeywordsWithLogProbs(samples, {}, std::nullopt).logProbs,
                  CtcKeywordSpotter::applyLogSoftmax(stored, blank, 1.0f, 0.0f));
    }
}

TEST(CtcKeywordSpotterScriptedTest, EmptyAudioRunsNoModelAndAStopEndsTheCallBetweenWindows) {
    ScriptedStages stages({[] { return rank3(logitFrames(188, 0)); }, [] { return rank3(logitFrames(188, 0)); }});
    std::stop_source stop;
    stages.onMel = [&] { stop.request_stop(); };
    const auto ctc = CtcKeywordSpotter::make(stages.models(), blank);
    EXPECT_EQ(ctc->blankId(), blank);
    EXPECT_TRUE(ctc->spotKeywordsWithLogProbs({}, {}, std::nullopt, stop.get_token()).logProbs.empty());
    EXPECT_EQ(stages.melCalls, 0);

    const auto samples = ramp(window + 1);
    EXPECT_THROW(ctc->spotKeywordsWithLogProbs(samples, {}, std::nullopt, stop.get_token()), platform::concurrency::CancellationError);
    EXPECT_EQ(stages.melCalls, 1);
    EXPECT_EQ(stages.encoderCalls, 1u);
}

TEST(CtcKeywordSpotterTest, ThresholdsRelaxOnlyAGivenMinimumForLongTerms) {
    // Each token of the term matched at its own frame with the same log-probability, so the
    // per-token score is that value.
    const auto framesFor = [](std::size_t tokens, float value) {
        Frames frames(tokens, std::vector<float>(12, -100.0f));
        for (std::size_t i = 0; i < tokens; ++i) frames[i][i + 1] = value;
        return frames;
    };
    struct Row {
        std::size_t tokens;
        std::optional<float> minScore;
        float needed;  // the lowest per-token score reported
    };
    const Row rows[] = {
        {5, -10.0f, -12.0f}, {5, std::nullopt, -15.0f}, {2, -10.0f, -10.0f},
        {3, -10.0f, -10.0f}, {4, -10.0f, -11.0f},       {8, std::nullopt, -15.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.tokens << " tokens, minScore " << row.minScore.value_or(NAN));
        std::vector<int> ids;
        for (std::size_t i = 0; i < row.tokens; ++i) ids.push_back(static_cast<int>(i + 1));
        const auto vocabulary = vocabularyOf({termWithCtcIds("term", ids)});
        for (float value : {row.needed, row.needed - 0.5f}) {
            const auto result = CtcKeywordSpotter::spotKeywordsFromLogProbs(framesFor(row.tokens, value), 0.08, vocabulary, row.minScore);
            ASSERT_EQ(result.detections.size(), value == row.needed ? 1u : 0u) << value;
            if (!result.detections.empty()) {
                EXPECT_EQ(result.detections[0].score, value);
            }
        }
    }
}

TEST(CtcKeywordSpotterTest, SpotsUsableTermsInVocabularyOrderWithTheirTimes) {
    // Token 3 is likeliest at frame 40, token 4 at frame 10.
    Frames frames(50, std::vector<float>(12, -20.0f));
    frames[40][3] = -1.0f;
    frames[10][4] = -2.0f;
    const auto withTokenIds = [](const std::string& text, std::optional<std::vector<int>> tokenIds,
                                 std::optional<std::vector<int>> ctcIds) {
        return CustomVocabularyTerm(text, std::nullopt, std::nullopt, std::move(tokenIds), std::move(ctcIds));
    };
    const auto vocabulary = vocabularyOf(
        {
            withTokenIds("late", std::nullopt, std::vector<int>{3}),
            withTokenIds("Ra", std::nullopt, std::vector<int>{3}),               // two characters
            withTokenIds("e\u0301x\u0301y", std::nullopt, std::vector<int>{3}),  // three characters in seven bytes
            withTokenIds("early", std::vector<int>{4}, std::nullopt),            // plain token ids stand in
            withTokenIds("empty", std::vector<int>{4}, std::vector<int>{}),      // CTC ids present but empty
            withTokenIds("none", std::nullopt, std::nullopt),
        },
        4);
    const auto result = CtcKeywordSpotter::spotKeywordsFromLogProbs(frames, 0.08, vocabulary, std::nullopt);
    ASSERT_EQ(result.detections.size(), 2u);
    EXPECT_EQ(result.detections[0], (Detection{vocabulary.terms[0], -1.0f, 50, 40, 41, 0.08 * 40, 0.08 * 41}));
    EXPECT_DOUBLE_EQ(result.detections[0].startTime, 3.2);
    EXPECT_DOUBLE_EQ(result.detections[0].endTime, 3.28);
    EXPECT_EQ(result.detections[1], (Detection{vocabulary.terms[3], -2.0f, 50, 10, 11, 0.08 * 10, 0.08 * 11}));
    EXPECT_EQ(result.logProbs, frames);
    EXPECT_EQ(result.frameDuration, 0.08);
    EXPECT_EQ(result.totalFrames, 50);

    const auto none = CtcKeywordSpotter::spotKeywordsFromLogProbs({}, 0.08, vocabulary, std::nullopt);
    EXPECT_TRUE(none.detections.empty());
    EXPECT_EQ(none.frameDuration, 0.0);
    EXPECT_EQ(none.totalFrames, 0);
}
