#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "platform/ml/FunctionModel.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"

namespace {

namespace ml = platform::ml;
using korvane::PocketTtsLayerKeys;
using korvane::PocketTtsMimiKeys;
using Kind = PocketTtsLayerKeys::ModelKind;
using LayerError = PocketTtsLayerKeys::DiscoveryError;
using MimiError = PocketTtsMimiKeys::DiscoveryError;
using testsupport::thrownError;
using namespace testsupport::pockettts;

using Shape = std::vector<std::size_t>;
using Features = std::vector<std::pair<std::string, std::optional<Shape>>>;  // no shape: not a multi-array

const Shape cache{2, 1, 512, 16, 64};

std::vector<ml::FeatureDescription> features(const Features& list) {
    std::vector<ml::FeatureDescription> result;
    for (const auto& [name, shape] : list) {
        result.push_back(shape ? arrayFeature(name, *shape) : ml::FeatureDescription{name, ml::FeatureType::double_, false, std::nullopt});
    }
    return result;
}

// A model that is only ever described.
ml::FunctionModel described(const Features& outputs, const Features& inputs = {{"latent", Shape{1, 32}}}) {
    ml::ModelDescription description;
    description.inputs = features(inputs);
    description.outputs = features(outputs);
    return ml::FunctionModel(description, [](const ml::FeatureProvider&, ml::ModelState*) -> ml::DictionaryFeatureProvider {
        throw std::logic_error("discovery must not run the model");
    });
}

// `caches` and `positions` named outputs of the state shapes, after the extra outputs.
Features stepOutputs(const std::vector<std::string>& caches, const std::vector<std::string>& positions, Features extra = {}) {
    for (const auto& name : caches) extra.emplace_back(name, cache);
    for (const auto& name : positions) extra.emplace_back(name, Shape{1});
    return extra;
}

std::vector<std::string> numbered(const std::string& prefix, int count, int step = 1, const std::string& suffix = "") {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(1 + i * step) + suffix);
    return names;
}

TEST(PocketTtsLayerKeys, SortsCachesByLayerIndexAndPositionsByTrailingNumber) {
    // Met in scrambled order, among outputs of other shapes and one that is not a multi-array;
    // the later of two outputs of one shape wins.
    const auto model =
        described(stepOutputs({"new_cache_9_a", "new_cache_3_a", "new_cache_11_a", "new_cache_1_a", "new_cache_7_a", "new_cache_5_a"},
                              {"p10", "zeta", "p2", "alpha", "p007", "p1"},
                              {{"first_hidden", Shape{1, 1, 1024}},
                               {"logit", Shape{1, 1, 1}},
                               {"hidden", Shape{1, 1, 1024}},
                               {"half_cache", Shape{2, 1, 512, 16, 32}},
                               {"pair", Shape{1, 1}},
                               {"scalar", std::nullopt}}));
    const auto keys = PocketTtsLayerKeys::discover(model, Kind::flowlm, 6, "flowlm_step");
    EXPECT_EQ(keys.cacheKeys, (std::vector<std::string>{"new_cache_1_a", "new_cache_3_a", "new_cache_5_a", "new_cache_7_a", "new_cache_9_a",
                                                        "new_cache_11_a"}));
    EXPECT_EQ(keys.positionKeys, (std::vector<std::string>{"p1", "p2", "p007", "p10", "alpha", "zeta"}));
    EXPECT_EQ(keys.transformerOut, "hidden");
    EXPECT_EQ(keys.eosLogit, "logit");

    // The conditioning step never has the two flow-LM outputs.
    const auto cond = PocketTtsLayerKeys::discover(model, Kind::cond, 6, "cond_step");
    EXPECT_EQ(cond.cacheKeys, keys.cacheKeys);
    EXPECT_EQ(cond.transformerOut, std::nullopt);
    EXPECT_EQ(cond.eosLogit, std::nullopt);
}

TEST(PocketTtsLayerKeys, CacheNamesWithoutAnIndexSortLastByName) {
    const std::vector<std::string> caches{"new_cache_3",   "zz_cache",       "new_cache_+3_x", "new_cache__x",
                                          "new_cache_2_x", "new_cache_-1_x", "xnew_cache_1_x", "new_cache_-9223372036854775808_x"};
    const auto model = described(stepOutputs(caches, numbered("p", 8)));
    // (N - 1) / 2 truncates: N = 2 is layer 0 like N = 1, -1 is layer -1; the smallest int64 does not overflow.
    EXPECT_EQ(PocketTtsLayerKeys::discover(model, Kind::cond, 8, "cond_step").cacheKeys,
              (std::vector<std::string>{"new_cache_-9223372036854775808_x", "new_cache_-1_x", "new_cache_2_x", "new_cache_+3_x",
                                        "new_cache_3", "new_cache__x", "xnew_cache_1_x", "zz_cache"}));
}

TEST(PocketTtsLayerKeys, TrailingNumber) {
    const struct {
        std::string name;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"var_12", 12},
        {"p007", 7},
        {"9", 9},
        {"a-5", 5},
        {"var_9223372036854775807", 9223372036854775807},
        {"var_9223372036854775808", std::nullopt},  // overflows
        {"name", std::nullopt},
        {"", std::nullopt},
        {"x12y", std::nullopt},
        {"x\u0661\u0662", std::nullopt},  // Arabic-Indic digits are numeric but not decimal ASCII
        {"x\u00BD7", std::nullopt},       // "½" joins the run
        {"caf\u00E9_42", 42},             // other non-ASCII text before the run
        {"x7\u0301", std::nullopt},       // a digit with a combining mark is one numeric character
    };
    for (const auto& c : cases) EXPECT_EQ(PocketTtsLayerKeys::trailingNumber(c.name), c.number) << c.name;
}

TEST(PocketTtsLayerKeys, FailuresInOrderWithTheirTexts) {
    const struct {
        Features outputs;
        Kind kind;
        std::int64_t expected;
        LayerError::Kind error;
        std::string text;
    } cases[] = {
        // Both counts wrong: the cache count is reported.
        {stepOutputs(numbered("new_cache_", 5, 2, "_x"), numbered("p", 7)), Kind::cond, 6, LayerError::Kind::shapeMismatch,
         "PocketTTS layer-key discovery on cond_step: expected 6 cache outputs, found 5"},
        {stepOutputs(numbered("new_cache_", 6, 2, "_x"), numbered("p", 24)), Kind::flowlm, 24, LayerError::Kind::shapeMismatch,
         "PocketTTS layer-key discovery on flowlm_step: expected 24 cache outputs, found 6"},
        // Counts are checked before the flow-LM outputs.
        {stepOutputs(numbered("new_cache_", 6, 2, "_x"), numbered("p", 7)), Kind::flowlm, 6, LayerError::Kind::positionMismatch,
         "PocketTTS layer-key discovery on flowlm_step: 6 cache outputs but 7 position outputs"},
        {stepOutputs(numbered("new_cache_", 6, 2, "_x"), numbered("p", 6), {{"h", Shape{1, 1, 1024}}}), Kind::flowlm, 6,
         LayerError::Kind::missingFlowLMOutputs, "PocketTTS flowlm_step missing flowlm outputs (transformer=true, eos=false)"},
        {stepOutputs(numbered("new_cache_", 6, 2, "_x"), numbered("p", 6), {{"e", Shape{1, 1, 1}}}), Kind::flowlm, 6,
         LayerError::Kind::missingFlowLMOutputs, "PocketTTS flowlm_step missing flowlm outputs (transformer=false, eos=true)"},
    };
    for (const auto& c : cases) {
        const auto model = described(c.outputs);
        const auto name = c.kind == Kind::cond ? "cond_step" : "flowlm_step";
        const auto error = thrownError<LayerError>([&] { PocketTtsLayerKeys::discover(model, c.kind, c.expected, name); });
        EXPECT_EQ(error.kind(), c.error) << c.text;
        EXPECT_EQ(error.description(), c.text);
        EXPECT_EQ(error.modelName(), name);
    }
}

TEST(PocketTtsMimiKeys, PairsStateInputsWithOutputsOfTheirNames) {
    const auto model =
        described({{"audio", Shape{1, 1, 1920}}, {"attn0_offset", Shape{1}}, {"upsample_partial", Shape{1, 2}}, {"var_3", Shape{1}}},
                  {{"upsample_partial", Shape{1, 2}}, {"latent", Shape{1, 32}}, {"extra", Shape{3}}, {"attn0_offset", Shape{1}}});
    const auto keys = PocketTtsMimiKeys::discover(model);
    EXPECT_EQ(keys.audioOutput, "audio");
    EXPECT_EQ(keys.stateMapping,
              (std::vector<PocketTtsMimiKeys::StatePair>{{"upsample_partial", "upsample_partial"}, {"attn0_offset", "attn0_offset"}}));
    // Every input but the latent, in declaration order; "extra" is outside the state order and unpaired.
    EXPECT_EQ(keys.stateShapes,
              (std::vector<PocketTtsMimiKeys::StateShape>{{"upsample_partial", {1, 2}}, {"extra", {3}}, {"attn0_offset", {1}}}));
}

TEST(PocketTtsMimiKeys, PairsGeneratedOutputsByShapeInStateOrderAndTrailingNumber) {
    // Inputs declared out of order; a second [1, 1, 1920] output is an ordinary candidate.
    const auto model = described({{"var_20", Shape{1}},
                                  {"audio_b", Shape{1, 1, 1920}},
                                  {"audio_c", Shape{1, 1, 1920}},
                                  {"b_5", Shape{1, 4, 2}},
                                  {"var_7", Shape{1}},
                                  {"a_5", Shape{1, 4, 2}},
                                  {"unnumbered", Shape{1}},
                                  {"not_an_array", std::nullopt}},
                                 {{"conv0_prev", Shape{1, 4, 2}},
                                  {"attn1_offset", Shape{1}},
                                  {"latent", Shape{1, 32}},
                                  {"attn0_offset", Shape{1}},
                                  {"upsample_partial", Shape{1, 4, 2}},
                                  {"conv_final_first", Shape{1, 1, 1920}}});
    const auto keys = PocketTtsMimiKeys::discover(model);
    EXPECT_EQ(keys.audioOutput, "audio_b");
    EXPECT_EQ(keys.stateMapping, (std::vector<PocketTtsMimiKeys::StatePair>{{"upsample_partial", "a_5"},
                                                                            {"attn0_offset", "var_7"},
                                                                            {"attn1_offset", "var_20"},
                                                                            {"conv0_prev", "b_5"},
                                                                            {"conv_final_first", "audio_c"}}));
}

TEST(PocketTtsMimiKeys, LatentOnlyModelHasNoState) {
    const auto keys = PocketTtsMimiKeys::discover(described({{"audio", Shape{1, 1, 1920}}}));
    EXPECT_EQ(keys.audioOutput, "audio");
    EXPECT_TRUE(keys.stateMapping.empty());
    EXPECT_TRUE(keys.stateShapes.empty());
}

TEST(PocketTtsMimiKeys, FailuresWithTheirTexts) {
    const struct {
        Features outputs;
        Features inputs;
        std::string text;
    } cases[] = {
        // The audio output is looked for first, whatever the state.
        {{{"audio", Shape{1, 1920}}, {"wide", Shape{1, 1, 1921}}},
         {{"latent", Shape{1, 32}}, {"conv0_prev", Shape{1, 2, 3}}},
         "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output"},
        {{{"audio", Shape{1, 1, 1920}}, {"var_1", Shape{1, 3, 2}}},
         {{"latent", Shape{1, 32}}, {"conv0_prev", Shape{1, 2, 3}}},
         "PocketTTS Mimi decoder: no output of shape [1, 2, 3] for state input 'conv0_prev'"},
        // One candidate for two inputs: the later one in the state order is left without.
        {{{"audio", Shape{1, 1, 1920}}, {"var_1", Shape{1}}},
         {{"attn1_offset", Shape{1}}, {"attn0_offset", Shape{1}}},
         "PocketTTS Mimi decoder: no output of shape [1] for state input 'attn1_offset'"},
    };
    for (const auto& c : cases) {
        const auto error = thrownError<MimiError>([&] { PocketTtsMimiKeys::discover(described(c.outputs, c.inputs)); });
        EXPECT_EQ(error.description(), c.text);
    }
}

TEST(PocketTtsKeyDiscovery, TinyPackModelsOnDisk) {
    testsupport::TemporaryDirectory folder;
    const auto cond = condStepBundle().load(folder.path());
    const auto flowlm = flowLmStepBundle().load(folder.path());
    EXPECT_EQ(PocketTtsLayerKeys::discover(*cond, Kind::cond, 6, "cond_step"), tinyLayerKeys(6, Kind::cond));
    EXPECT_EQ(PocketTtsLayerKeys::discover(*flowlm, Kind::flowlm, 6, "flowlm_step"), tinyLayerKeys(6, Kind::flowlm));
    // So do the descriptions that stubs are made of.
    const auto unused = [](const ml::FeatureProvider&, ml::ModelState*) { return ml::DictionaryFeatureProvider(); };
    EXPECT_EQ(PocketTtsLayerKeys::discover(ml::FunctionModel(condStepDescription(6), unused), Kind::cond, 6, "cond_step"),
              tinyLayerKeys(6, Kind::cond));
    EXPECT_EQ(PocketTtsLayerKeys::discover(ml::FunctionModel(flowLmStepDescription(6), unused), Kind::flowlm, 6, "flowlm_step"),
              tinyLayerKeys(6, Kind::flowlm));

    // A 24-layer conditioning step that returns only six caches.
    StepModelOptions options;
    options.layers = 24;
    for (std::size_t layer = 6; layer < 24; ++layer) options.omittedOutputs.insert(cacheOutputName(layer));
    const auto partial = condStepBundle(options).load(folder.path() / "partial");
    EXPECT_EQ(thrownError<LayerError>([&] { PocketTtsLayerKeys::discover(*partial, Kind::cond, 24, "cond_step"); }).description(),
              "PocketTTS layer-key discovery on cond_step: expected 24 cache outputs, found 6");

    const auto mimi = mimiDecoderBundle().load(folder.path());
    const auto keys = PocketTtsMimiKeys::discover(*mimi);
    EXPECT_EQ(keys.audioOutput, "audio");
    EXPECT_EQ(
        keys.stateMapping,
        (std::vector<PocketTtsMimiKeys::StatePair>{
            {"attn0_offset", "var_7"}, {"attn1_offset", "var_20"}, {"conv0_prev", "var_113"}, {"res0_conv0_first", "res0_conv0_first"}}));
    EXPECT_EQ(keys.stateShapes,
              (std::vector<PocketTtsMimiKeys::StateShape>{
                  {"attn0_offset", {1}}, {"attn1_offset", {1}}, {"conv0_prev", {1, 32, 2}}, {"res0_conv0_first", {1, 4}}}));
}

}  // namespace
