// Whole transcriptions through the tiny encoder and decoders (see CohereTinyModels.h).
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "CohereFixture.h"
#include "korvane/asr/cohere/CohereAsrError.h"
#include "platform/ml/Model.h"
#include "support/ml/TinyBundle.h"

using korvane::CohereAsrError;
using korvane::CoherePipeline;
using korvane::CohereAsrConfig::Language;
using Variant = CoherePipeline::DecoderVariant;
using coheretest::CacheType;
namespace ml = platform::ml;

namespace {

// Each reading moves a quarter of a second on.
CoherePipeline::Clock steppingClock() {
    auto time = std::make_shared<CoherePipeline::TimePoint>();
    return [time] { return *time += std::chrono::milliseconds(250); };
}

CoherePipeline makePipeline() {
    return CoherePipeline(korvane::CohereMelSpectrogram(coheretest::melConfig()), steppingClock());
}

const CoherePipeline::LoadedModels& models() {
    static const auto loaded = coheretest::loadModels(Variant::v2, CacheType::fp32);
    return loaded;
}

std::vector<int> counting(int first, int count) {
    std::vector<int> tokens;
    for (int i = 0; i < count; ++i) tokens.push_back(first + i % 20);
    return tokens;
}

CohereAsrError transcriptionError(const std::vector<float>& audio, const CoherePipeline::LoadedModels& loaded, bool longForm = false) {
    CoherePipeline pipeline = makePipeline();
    try {
        if (longForm) {
            pipeline.transcribeLong(audio, loaded, Language::english, 5, 1.0f, 0);
        } else {
            pipeline.transcribe(audio, loaded, Language::english, 5, 1.0f, 0);
        }
    } catch (const CohereAsrError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return CohereAsrError::generationFailed("none");
}

}  // namespace

TEST(CoherePipeline, EveryDecoderBuildTranscribes) {
    const struct {
        Variant variant;
        CacheType cache;
    } builds[] = {
        {Variant::v2, CacheType::fp16}, {Variant::v2, CacheType::fp32}, {Variant::v1, CacheType::fp16}, {Variant::v1, CacheType::fp32}};
    for (const auto& build : builds) {
        SCOPED_TRACE(std::string(CoherePipeline::name(build.variant)) + (build.cache == CacheType::fp16 ? " fp16" : " fp32"));
        const auto loaded = coheretest::loadModels(build.variant, build.cache);
        EXPECT_EQ(loaded.decoderVariant, build.variant);
        CoherePipeline pipeline = makePipeline();
        // The end token of every prompt step is ignored; the one after the scripted tokens ends
        // decoding and is left out.
        const auto result = pipeline.transcribe(coheretest::audioOfSeconds(1), loaded, Language::english, 50, 1.0f, 0);
        EXPECT_EQ(result.tokenIds, (std::vector<int>{20, 21, 22, 23}));
        EXPECT_EQ(result.text, "Caf\u00e9 ok");
        EXPECT_EQ(result.encoderSeconds, 0.25);
        EXPECT_EQ(result.decoderSeconds, 0.25);
        EXPECT_EQ(result.totalSeconds, 1.25);
    }
}

TEST(CoherePipeline, FeedsThePromptThenItsChoicesAtAdvancingPositions) {
    auto encoder = coheretest::recording(models().encoder);
    auto decoder = coheretest::recording(models().decoder);
    CoherePipeline::LoadedModels loaded = models();
    loaded.encoder = encoder.model;
    loaded.decoder = decoder.model;
    CoherePipeline pipeline = makePipeline();
    const auto result = pipeline.transcribe(coheretest::audioOfSeconds(1), loaded, Language::german, 50, 1.0f, 0);
    ASSERT_EQ(result.tokenIds, (std::vector<int>{20, 21, 22, 23}));

    ASSERT_EQ(encoder.calls->size(), 1u);
    EXPECT_EQ(testsupport::elements((*encoder.calls)[0].multiArray("feature_length")), std::vector<double>{100});
    // Ten prompt steps, four tokens, and the step that answered the end token.
    const auto& calls = *decoder.calls;
    ASSERT_EQ(calls.size(), 14u);
    const std::vector<int> fed{13764, 7, 4, 16, 76, 76, 5, 9, 11, 13, 20, 21, 22, 23};
    const ml::MultiArray hidden = calls[0].multiArray("encoder_hidden_states");
    for (std::size_t step = 0; step < calls.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(calls[step].multiArray("input_id").value(0), fed[step]);
        EXPECT_EQ(calls[step].multiArray("position_id").value(0), static_cast<double>(step));
        EXPECT_TRUE(calls[step].multiArray("encoder_hidden_states").isSameObject(hidden));
        // 100 mel frames are 13 of the 438 encoder frames.
        const auto cross = testsupport::elements(calls[step].multiArray("cross_attention_mask"));
        ASSERT_EQ(cross.size(), 438u);
        EXPECT_EQ(std::count(cross.begin(), cross.begin() + 13, 0.0), 13);
        EXPECT_EQ(std::count(cross.begin() + 13, cross.end(), -10000.0), 425);
        EXPECT_EQ(calls[step].multiArray("k_cache_0").dataType(), ml::MultiArrayDataType::float32);
    }
    // Zero at the start; afterwards the arrays the step before returned.
    EXPECT_EQ(testsupport::elements(calls[0].multiArray("k_cache_5")), std::vector<double>(8 * 108 * 128, 0.0));
    EXPECT_EQ(calls[2].multiArray("v_cache_5").value(1 * 128 + 1), 2.0 * 7) << "the token of step 1, doubled on the values";
}

TEST(CoherePipeline, StepLimitsAndTheEndToken) {
    const auto loaded = models();
    const auto twoSeconds = coheretest::audioOfSeconds(2);
    const struct {
        int maxNewTokens;
        std::vector<int> expected;
    } cases[] = {
        {0, counting(30, 1)},
        {3, counting(30, 4)},
        {200, counting(30, 99)},
        {INT_MAX, counting(30, 99)},
        // Short of the prompt: the first only feeds the first nine prompt tokens.
        {-1, {}},
        {-10, {}},
        {INT_MIN, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("maxNewTokens " + std::to_string(c.maxNewTokens));
        CoherePipeline pipeline = makePipeline();
        EXPECT_EQ(pipeline.transcribe(twoSeconds, loaded, Language::english, c.maxNewTokens, 1.0f, 0).tokenIds, c.expected);
    }
    // A step past the last cache position would fail in the decoder, so 99 tokens mean 108
    // steps. Counted where fewer run:
    for (const auto& [maxNewTokens, calls] : std::vector<std::pair<int, std::size_t>>{{0, 10}, {-1, 9}, {-10, 0}, {INT_MIN, 0}}) {
        auto decoder = coheretest::recording(loaded.decoder);
        auto counted = loaded;
        counted.decoder = decoder.model;
        CoherePipeline pipeline = makePipeline();
        pipeline.transcribe(twoSeconds, counted, Language::english, maxNewTokens, 1.0f, 0);
        EXPECT_EQ(decoder.calls->size(), calls) << "maxNewTokens " << maxNewTokens;
    }
    // The end token answered at the first step after the prompt gives nothing.
    CoherePipeline pipeline = makePipeline();
    const auto empty = pipeline.transcribe(coheretest::audioOfSeconds(3), loaded, Language::english, 50, 1.0f, 0);
    EXPECT_TRUE(empty.tokenIds.empty());
    EXPECT_EQ(empty.text, "");
}

TEST(CoherePipeline, PenaltiesSeeThePromptAndAllButTheNewestToken) {
    // Row 4 scores 11, 13, 30, 30, 30 highest and 40 ... 44 next.
    const struct {
        float penalty;
        int ngram;
        std::vector<int> expected;
    } cases[] = {
        {1.0f, 0, {11, 13, 30, 30, 30}},
        // 11 was fed before step 9 and 13 at it; the second 30 is chosen before the first is in
        // the history, the third after.
        {4.0f, 0, {40, 41, 30, 30, 44}},
        {1.0f, 1, {40, 41, 30, 30, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("penalty " + std::to_string(c.penalty) + ", n-gram " + std::to_string(c.ngram));
        CoherePipeline pipeline = makePipeline();
        EXPECT_EQ(pipeline.transcribe(coheretest::audioOfSeconds(4), models(), Language::english, 50, c.penalty, c.ngram).tokenIds,
                  c.expected);
    }
}

TEST(CoherePipeline, ShortAudio) {
    EXPECT_EQ(transcriptionError(std::vector<float>(100, 0.1f), models()).description(),
              "Invalid input: Audio too short to extract mel features");
    EXPECT_EQ(transcriptionError({}, models(), true).kind(), CohereAsrError::Kind::invalidInput);

    auto decoder = coheretest::recording(models().decoder);
    auto loaded = models();
    loaded.decoder = decoder.model;
    CoherePipeline pipeline = makePipeline();
    const auto result = pipeline.transcribe(coheretest::audioOfSeconds(0, 160), loaded, Language::english, 50, 1.0f, 0);
    EXPECT_EQ(result.tokenIds, std::vector<int>{24});
    EXPECT_EQ(result.text, "t24");
    // One mel frame: one valid encoder frame.
    const auto cross = testsupport::elements(decoder.calls->front().multiArray("cross_attention_mask"));
    EXPECT_EQ(cross[0], 0.0);
    EXPECT_EQ(cross[1], -10000.0);
}

// A model set that was never loaded once ran into a null encoder.
TEST(CoherePipeline, ModelsThatAreNotLoadedAreRefused) {
    const auto audio = coheretest::audioOfSeconds(1);
    auto noDecoder = models();
    noDecoder.decoder = nullptr;
    auto noEncoder = models();
    noEncoder.encoder = nullptr;
    const std::pair<CoherePipeline::LoadedModels, std::string> cases[] = {
        {{}, "encoder and decoder"}, {noDecoder, "decoder"}, {noEncoder, "encoder"}};
    for (const auto& [loaded, missing] : cases) {
        for (bool longForm : {false, true}) {
            SCOPED_TRACE(missing + (longForm ? ", long form" : ""));
            const auto error = transcriptionError(audio, loaded, longForm);
            EXPECT_EQ(error.kind(), CohereAsrError::Kind::modelNotFound);
            EXPECT_EQ(error.description(),
                      "Model not found: Models not loaded (no " + missing + "); load them with CoherePipeline::loadModels first");
        }
    }
}

TEST(CoherePipeline, LongAudioInOverlappingWindows) {
    const struct {
        std::vector<float> audio;
        bool longForm;
        std::vector<double> featureLengths;
        std::vector<int> tokens;
    } cases[] = {
        // transcribe reads the first 35 seconds only.
        {coheretest::audioOfSeconds(40), false, {3500}, counting(24, 7)},
        // [0, 560000) and [480000, 640000): the streams share 27 ... 30.
        {coheretest::audioOfSeconds(40), true, {3500, 1000}, counting(24, 9)},
        {coheretest::audioOfSeconds(35), true, {3500}, counting(24, 7)},
        // The second window runs from 480000 to the end: 80001 samples, 500 frames; nothing shared.
        {coheretest::audioOfSeconds(35, 1), true, {3500, 500}, counting(24, 10)},
        // Two full windows give the same stream, which is kept once.
        {coheretest::audioOfSeconds(65), true, {3500, 3500}, counting(24, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.audio.size()) + (c.longForm ? " samples, long form" : " samples"));
        auto encoder = coheretest::recording(models().encoder);
        auto loaded = models();
        loaded.encoder = encoder.model;
        CoherePipeline pipeline = makePipeline();
        const auto result = c.longForm ? pipeline.transcribeLong(c.audio, loaded, Language::english, 50, 1.0f, 0)
                                       : pipeline.transcribe(c.audio, loaded, Language::english, 50, 1.0f, 0);
        std::vector<double> lengths;
        for (const auto& call : *encoder.calls) lengths.push_back(call.multiArray("feature_length").value(0));
        EXPECT_EQ(lengths, c.featureLengths);
        EXPECT_EQ(result.tokenIds, c.tokens);
        // Four clock readings per window and two around them.
        const double windows = static_cast<double>(c.featureLengths.size());
        EXPECT_EQ(result.encoderSeconds, 0.25 * windows);
        EXPECT_EQ(result.decoderSeconds, 0.25 * windows);
        EXPECT_EQ(result.totalSeconds, 0.25 * (4 * windows + 1));
    }
}

TEST(CoherePipeline, TheFrontEndNormalisesOverTheWholeInputBeforeCutting) {
    auto encoder = coheretest::recording(models().encoder);
    auto loaded = models();
    loaded.encoder = encoder.model;
    auto audio = coheretest::audioOfSeconds(40);
    for (std::size_t i = 560000; i < audio.size(); ++i) audio[i] *= 100;  // loud after 35 s
    makePipeline().transcribe(audio, loaded, Language::english, 0, 1.0f, 0);

    korvane::CohereMelSpectrogram mel(coheretest::melConfig());
    const auto whole = korvane::CohereMelSpectrogram::padOrTruncate(mel.compute(audio).mel, 4000, 3500).mel;
    const auto sent = testsupport::elements(encoder.calls->front().multiArray("input_features"));
    for (std::size_t band : {0u, 77u, 127u}) {
        for (std::size_t frame : {0u, 1234u, 3499u})
            EXPECT_FLOAT_EQ(sent[band * 3500 + frame], whole[band][frame]) << band << ", " << frame;
    }
}

TEST(CoherePipeline, OutputsAreCheckedBeforeTheyAreRead) {
    using Edit = std::function<void(ml::DictionaryFeatureProvider&, std::size_t)>;
    auto without = [](std::string name) {
        return Edit([name](ml::DictionaryFeatureProvider& output, std::size_t) {
            auto values = output.dictionary();
            values.erase(name);
            output = ml::DictionaryFeatureProvider(values);
        });
    };
    auto replaced = [](std::string name, ml::MultiArray array) {
        return Edit([name, array](ml::DictionaryFeatureProvider& output, std::size_t) {
            auto values = output.dictionary();
            values.insert_or_assign(name, array);
            output = ml::DictionaryFeatureProvider(values);
        });
    };
    const struct {
        bool encoder;
        Edit edit;
        std::string description;
    } cases[] = {
        {true, without("hidden_states"), "Encoding failed: Encoder output missing 'hidden_states'"},
        {true, replaced("hidden_states", ml::MultiArray({438}, ml::MultiArrayDataType::float32)),
         "Encoding failed: Encoder output 'hidden_states' has shape [438], without a sequence dimension"},
        {false, without("logits"), "Decoding failed: Decoder output missing 'logits'"},
        {false, replaced("logits", ml::MultiArray({1, 0}, ml::MultiArrayDataType::float32)),
         "Decoding failed: Decoder output 'logits' has shape [1, 0], no scores"},
        {false, without("k_cache_3_out"), "Decoding failed: Missing updated cache for layer 3"},
        {false, without("v_cache_7_out"), "Decoding failed: Missing updated cache for layer 7"},
        {false, replaced("v_cache_2_out", ml::MultiArray({1, 8, 107, 128}, ml::MultiArrayDataType::float32)),
         "Decoding failed: Decoder output 'v_cache_2_out' has shape [1, 8, 107, 128], but the cache fed in has shape [1, 8, 108, 128]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        auto loaded = models();
        if (c.encoder) {
            loaded.encoder = coheretest::recording(loaded.encoder, c.edit).model;
        } else {
            loaded.decoder = coheretest::recording(loaded.decoder, c.edit).model;
        }
        EXPECT_EQ(transcriptionError(coheretest::audioOfSeconds(1), loaded).description(), c.description);
    }
    // A front end of fewer bands than the encoder reads.
    auto config = coheretest::melConfig();
    config.nMels = 80;
    CoherePipeline pipeline{korvane::CohereMelSpectrogram(config)};
    try {
        pipeline.transcribe(coheretest::audioOfSeconds(1), models(), Language::english, 5, 1.0f, 0);
        ADD_FAILURE() << "no error";
    } catch (const CohereAsrError& e) {
        EXPECT_EQ(e.description(), "Invalid input: The mel spectrogram has 80 bands; the encoder needs 128");
    }
}

TEST(CoherePipeline, CallsFromSeveralThreadsTakeTurns) {
    CoherePipeline pipeline = makePipeline();
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> results(3);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back(
            [&, i] { results[i] = pipeline.transcribe(coheretest::audioOfSeconds(1), models(), Language::english, 50, 1.0f, 0).tokenIds; });
    }
    for (auto& t : threads) t.join();
    for (const auto& tokens : results) EXPECT_EQ(tokens, (std::vector<int>{20, 21, 22, 23}));
}
