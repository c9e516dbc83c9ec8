#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+KVCache.h"
#include "platform/dsp/HalfFloat.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"

namespace {

namespace ml = platform::ml;
namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::PocketTtsLayerKeys;
using korvane::PocketTtsVoiceCacheSnapshot;
using korvane::PocketTtsVoiceData;
using Kind = PocketTtsLayerKeys::ModelKind;
using Synth::KVCacheState;
using testsupport::thrownError;
using namespace testsupport::pockettts;

constexpr std::size_t cacheCount = 2 * 512 * 16 * 64;

std::string failure(const std::function<void()>& call) {
    return thrownError<PocketTTSError>(call).detail();
}

float at(const ml::MultiArray& array, std::size_t index) {
    return static_cast<float>(array.value(index));
}

PocketTtsVoiceCacheSnapshot snapshot(std::size_t layers, std::int64_t seqLen, std::int64_t offset = 0) {
    PocketTtsVoiceCacheSnapshot s;
    s.cacheSeqLen = seqLen;
    for (std::size_t layer = 0; layer < layers; ++layer) {
        std::vector<float> cache(static_cast<std::size_t>(std::max<std::int64_t>(seqLen, 0)) * 2048);
        for (std::size_t i = 0; i < cache.size(); ++i) cache[i] = static_cast<float>(layer * 100000 + i + 1);
        s.layers.push_back({std::move(cache), offset});
    }
    return s;
}

// 1024 values each starting with `first`.
std::vector<float> row(float first) {
    std::vector<float> values(1024, 0.5f);
    values[0] = first;
    return values;
}

// A cond_step stub with the tiny model's behaviour.
StubModel condStub(std::size_t layers = 6) {
    return StubModel(condStepDescription(layers), [layers](const Arrays& inputs, std::size_t) { return passThroughStep(inputs, layers); });
}

TEST(PocketTtsKVCache, EmptyStateIsZeroAtPositionZero) {
    const auto state = Synth::emptyKVCacheState(6);
    ASSERT_EQ(state.caches.size(), 6u);
    ASSERT_EQ(state.positions.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(state.caches[i].shape(), (ml::MultiArray::Shape{2, 1, 512, 16, 64}));
        EXPECT_EQ(state.caches[i].dataType(), ml::MultiArrayDataType::float32);
        const float* data = state.caches[i].data<const float>();
        EXPECT_TRUE(std::all_of(data, data + cacheCount, [](float v) { return v == 0; }));
        EXPECT_EQ(state.positions[i].shape(), (ml::MultiArray::Shape{1}));
        EXPECT_EQ(at(state.positions[i], 0), 0.0f);
    }
    EXPECT_FALSE(state.caches[0].isSameObject(state.caches[1]));
    EXPECT_EQ(Synth::kvCachePosition(state), 0);
}

TEST(PocketTtsKVCache, SnapshotFillsBothPlanesAndLeavesTheTailZero) {
    const auto voice = snapshot(2, 3, 125);
    const auto state = Synth::kvCacheStateFromSnapshot(voice, 2);
    ASSERT_EQ(state.caches.size(), 2u);
    for (std::size_t layer = 0; layer < 2; ++layer) {
        const float* data = state.caches[layer].data<const float>();
        const auto& cache = voice.layers[layer].cache;
        EXPECT_TRUE(std::equal(cache.begin(), cache.begin() + 3072, data));
        EXPECT_TRUE(std::equal(cache.begin() + 3072, cache.end(), data + 512 * 1024));
        EXPECT_TRUE(std::all_of(data + 3072, data + 512 * 1024, [](float v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(data + 512 * 1024 + 3072, data + cacheCount, [](float v) { return v == 0; }));
        EXPECT_EQ(at(state.positions[layer], 0), 125.0f);
    }
    // A full cache is accepted.
    const auto full = Synth::kvCacheStateFromSnapshot(snapshot(1, 512), 1);
    EXPECT_EQ(at(full.caches[0], cacheCount - 1), 1048576.0f);
}

TEST(PocketTtsKVCache, SnapshotChecksInOrder) {
    auto shortLayer = snapshot(6, 2);
    shortLayer.layers[1].cache.pop_back();
    auto negativeOffset = snapshot(2, 2);
    negativeOffset.layers[1].offset = -1;
    const struct {
        PocketTtsVoiceCacheSnapshot voice;
        std::int64_t layers;
        std::string message;
    } cases[] = {
        // The layer count is looked at before the length.
        {snapshot(6, 513), 24, "voice snapshot layer count 6 != model layer count 24"},
        {snapshot(1, 513), 1, "voice snapshot seqLen 513 exceeds model capacity 512"},
        {shortLayer, 6, "voice snapshot layer 1 has 4095 floats, expected 4096"},
        {snapshot(1, -1), 1, "voice snapshot layer 0 has 0 floats, expected -2048"},
        // A file's offset is the model's next position: the room left would pass the capacity.
        {negativeOffset, 2, "voice snapshot layer 1 offset -1 lies outside the model's positions 0 to 512"},
        {snapshot(1, 2, 513), 1, "voice snapshot layer 0 offset 513 lies outside the model's positions 0 to 512"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure([&] { Synth::kvCacheStateFromSnapshot(c.voice, c.layers); }), c.message);
}

TEST(PocketTtsKVCache, CloneCopiesEveryElementOfEachType) {
    using Type = ml::MultiArrayDataType;
    const std::vector<double> values{1.5, -2.25, 3, 1e-3, 65504, -0.0, 7, 8};
    // Padded rows: a clone holds the logical elements, not the storage bytes.
    ml::MultiArray padded({2, 2}, Type::float32, {4, 1});
    for (std::size_t i = 0; i < 4; ++i) padded.setValue(i, values[i]);
    KVCacheState state;
    state.caches = {testsupport::makeArray({2, 4}, values, Type::float16), testsupport::makeArray({2, 4}, values, Type::float32),
                    testsupport::makeArray({8}, values, Type::float64), padded};
    state.positions = {testsupport::makeArray({1}, {3}, Type::float16), testsupport::makeArray({1}, {511}, Type::int32)};

    const auto copy = Synth::cloneKVCacheState(state);
    ASSERT_EQ(copy.caches.size(), state.caches.size());
    ASSERT_EQ(copy.positions.size(), state.positions.size());
    const auto check = [](const ml::MultiArray& original, const ml::MultiArray& clone) {
        EXPECT_FALSE(clone.isSameObject(original));
        EXPECT_FALSE(clone.overlaps(original));
        EXPECT_EQ(clone.shape(), original.shape());
        EXPECT_EQ(clone.dataType(), original.dataType());
        EXPECT_EQ(testsupport::elements(clone), testsupport::elements(original));
    };
    for (std::size_t i = 0; i < state.caches.size(); ++i) check(state.caches[i], copy.caches[i]);
    for (std::size_t i = 0; i < state.positions.size(); ++i) check(state.positions[i], copy.positions[i]);
    // Half values keep their bits: 2 bytes an element, all of them.
    EXPECT_EQ(std::memcmp(copy.caches[0].dataPointer(), state.caches[0].dataPointer(), 16), 0);

    state.caches[1].setValue(0, 99);
    EXPECT_EQ(at(copy.caches[1], 0), 1.5f);
}

TEST(PocketTtsKVCache, ConditioningTokenCopiesItsRange) {
    const std::vector<float> list{0, 1, 2, 3, 4, 5};
    const auto token = Synth::createConditioningToken(list, 2, 3);
    EXPECT_EQ(token.shape(), (ml::MultiArray::Shape{1, 1, 3}));
    EXPECT_EQ(token.dataType(), ml::MultiArrayDataType::float32);
    EXPECT_EQ(testsupport::elements(token), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(Synth::createConditioningToken(list, 6, 0).count(), 0u);

    const struct {
        std::int64_t offset, dim;
        std::string message;
    } refused[] = {
        {4, 3, "conditioning token of 3 floats at offset 4 is past the end of 6 floats"},
        {7, 0, "conditioning token of 0 floats at offset 7 is past the end of 6 floats"},
        {-1, 2, "conditioning token of 2 floats at offset -1 is past the end of 6 floats"},
        {0, std::numeric_limits<std::int64_t>::max(),
         "conditioning token of 9223372036854775807 floats at offset 0 is past the end of 6 floats"},
    };
    for (const auto& c : refused) EXPECT_EQ(failure([&] { Synth::createConditioningToken(list, c.offset, c.dim); }), c.message);
}

TEST(PocketTtsKVCache, StepsFeedTheStateAndStoreWhatTheModelReturns) {
    auto state = Synth::emptyKVCacheState(6);
    const auto cond = condStub();
    const auto token = Synth::createConditioningToken(row(4), 0, 1024);
    Synth::runCondStep(token, state, cond.model(), tinyLayerKeys(6, Kind::cond));
    const auto call = cond.calls().at(0);
    EXPECT_TRUE(call.at("conditioning").isSameObject(token));
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(call.at("cache" + std::to_string(i)).isSameObject(state.caches[i]));  // passed through
        EXPECT_EQ(at(state.positions[i], 0), 1.0f);
    }

    // The flow-LM step: the transformer output is the model's array; the logit its first element.
    const auto hidden = testsupport::makeArray({1, 1, 1024}, std::vector<double>(1024, 0.25));
    const StubModel flowlm(flowLmStepDescription(6), [&](const Arrays& inputs, std::size_t) {
        auto outputs = passThroughStep(inputs, 6);
        outputs.emplace(transformerOutputName, hidden);
        outputs.emplace(eosOutputName, testsupport::makeArray({1, 1, 2}, {-3.5, 9}, ml::MultiArrayDataType::float16));
        return outputs;
    });
    const auto sequence = testsupport::makeArray({1, 1, 32}, std::vector<double>(32, NAN));
    const auto bos = testsupport::makeArray({32}, std::vector<double>(32, 1));
    const auto result = Synth::runFlowLMStep(sequence, bos, state, flowlm.model(), tinyLayerKeys(6, Kind::flowlm));
    EXPECT_TRUE(result.transformerOut.isSameObject(hidden));
    EXPECT_EQ(result.eosLogit, -3.5f);
    EXPECT_TRUE(flowlm.calls().at(0).at("sequence").isSameObject(sequence));
    EXPECT_TRUE(flowlm.calls().at(0).at("bos_emb").isSameObject(bos));
    EXPECT_EQ(Synth::kvCachePosition(state), 2);
}

TEST(PocketTtsKVCache, StepsRefuseAFullCacheAndMismatchedKeys) {
    const auto cond = condStub(2);
    const auto keys = tinyLayerKeys(2, Kind::cond);
    const auto token = Synth::createConditioningToken(row(0), 0, 1024);
    const struct {
        double position;
        bool runs;
    } positions[] = {{511, true}, {512, false}, {1e12, false}, {NAN, true}, {-5, true}};
    for (const auto& c : positions) {
        auto state = Synth::emptyKVCacheState(2);
        state.positions[0].setValue(0, c.position);
        state.positions[1].setValue(0, 512);  // only layer 0 counts
        const auto calls = cond.callCount();
        if (c.runs) {
            Synth::runCondStep(token, state, cond.model(), keys);
        } else {
            const auto p = std::to_string(ml::saturatedInt32(c.position));
            EXPECT_EQ(failure([&] { Synth::runCondStep(token, state, cond.model(), keys); }),
                      "cond_step cannot run at KV cache position " + p + ": capacity is 512");
        }
        EXPECT_EQ(cond.callCount(), calls + (c.runs ? 1 : 0)) << c.position;
    }

    auto state = Synth::emptyKVCacheState(1);
    EXPECT_EQ(failure([&] { Synth::runCondStep(token, state, cond.model(), keys); }),
              "cond_step layer keys name 2 caches and 2 positions, the KV cache state holds 1 and 1");
    auto uneven = tinyLayerKeys(2, Kind::flowlm);
    uneven.positionKeys.pop_back();
    const auto sequence = testsupport::makeArray({1, 1, 32}, std::vector<double>(32, 0));
    const auto bos = testsupport::makeArray({32}, std::vector<double>(32, 0));
    state = Synth::emptyKVCacheState(2);
    EXPECT_EQ(failure([&] { Synth::runFlowLMStep(sequence, bos, state, cond.model(), uneven); }),
              "flowlm_step layer keys name 2 caches and 1 positions, the KV cache state holds 2 and 2");
    state.positions[0].setValue(0, 512);
    EXPECT_EQ(failure([&] { Synth::runFlowLMStep(sequence, bos, state, cond.model(), tinyLayerKeys(2, Kind::flowlm)); }),
              "flowlm_step cannot run at KV cache position 512: capacity is 512");
    // Keys without the flow-LM outputs fail first.
    EXPECT_EQ(failure([&] { Synth::runFlowLMStep(sequence, bos, state, cond.model(), keys); }),
              "flowlm_step layer keys missing transformer/eos outputs");
    EXPECT_EQ(cond.callCount(), 3u);
}

TEST(PocketTtsKVCache, MissingOutputsOfTheTinyModelsOnDisk) {
    testsupport::TemporaryDirectory folder;
    const auto sequence = testsupport::makeArray({1, 1, 32}, std::vector<double>(32, 0));
    const auto bos = testsupport::makeArray({32}, std::vector<double>(32, 0));
    const auto token = Synth::createConditioningToken(row(0), 0, 1024);
    const struct {
        bool flowlm;
        std::string omitted;
        std::string message;
    } cases[] = {
        {false, cacheOutputName(2), "Missing cond_step cache output: new_cache_5_update"},
        {false, positionOutputName(2), "Missing cond_step position output: var_114"},
        {true, transformerOutputName, "Missing flowlm_step transformer output"},
        {true, eosOutputName, "Missing flowlm_step EOS logit"},
        {true, cacheOutputName(2), "Missing flowlm_step cache output: new_cache_5_update"},
        {true, positionOutputName(2), "Missing flowlm_step position output: var_114"},
    };
    int variant = 0;
    for (const auto& c : cases) {
        StepModelOptions options;
        options.layers = 3;
        options.omittedOutputs = {c.omitted};
        const auto dir = folder.path() / std::to_string(variant++);
        const auto model = c.flowlm ? flowLmStepBundle(options).load(dir) : condStepBundle(options).load(dir);
        auto state = Synth::emptyKVCacheState(3);
        const auto before = state;
        const auto message = failure([&] {
            if (c.flowlm) {
                Synth::runFlowLMStep(sequence, bos, state, *model, tinyLayerKeys(3, Kind::flowlm));
            } else {
                Synth::runCondStep(token, state, *model, tinyLayerKeys(3, Kind::cond));
            }
        });
        EXPECT_EQ(message, c.message);
        // Written in place, the same output is missing and reported alike.
        auto other = Synth::emptyKVCacheState(3);
        EXPECT_EQ(failure([&] {
                      if (c.flowlm) {
                          Synth::runFlowLMStep(sequence, bos, other, *model, tinyLayerKeys(3, Kind::flowlm), Synth::CacheWrites::inPlace);
                      } else {
                          Synth::runCondStep(token, other, *model, tinyLayerKeys(3, Kind::cond), Synth::CacheWrites::inPlace);
                      }
                  }),
                  c.message);
        // Layers before the failing one were replaced; from it on nothing changed.
        const bool stateFailure = c.omitted != transformerOutputName && c.omitted != eosOutputName;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(at(state.positions[i], 0), stateFailure && i < 2 ? 1.0f : 0.0f) << c.message << " layer " << i;
            EXPECT_EQ(state.caches[i].isSameObject(before.caches[i]), !(stateFailure && i < 2)) << c.message << " layer " << i;
        }
    }
}

TEST(PocketTtsKVCache, FlowLMStepReadsOnlyFloatLogits) {
    auto state = Synth::emptyKVCacheState(1);
    const auto sequence = testsupport::makeArray({1, 1, 32}, std::vector<double>(32, 0));
    const auto bos = testsupport::makeArray({32}, std::vector<double>(32, 0));
    const struct {
        ml::MultiArray logit;
        std::string message;
    } cases[] = {
        {testsupport::makeArray({1, 1, 1}, {2}, ml::MultiArrayDataType::int32),
         "flowlm_step EOS logit 'eos_logit' holds 1 int32 values, expected at least 1 floats"},
        {ml::MultiArray({1, 1, 0}, ml::MultiArrayDataType::float32),
         "flowlm_step EOS logit 'eos_logit' holds 0 float32 values, expected at least 1 floats"},
    };
    for (const auto& c : cases) {
        const StubModel model(flowLmStepDescription(1), [&](const Arrays& inputs, std::size_t) {
            auto outputs = passThroughStep(inputs, 1);
            outputs.emplace(transformerOutputName, ml::MultiArray({1, 1, 1024}, ml::MultiArrayDataType::float32));
            outputs.emplace(eosOutputName, c.logit);
            return outputs;
        });
        EXPECT_EQ(failure([&] { Synth::runFlowLMStep(sequence, bos, state, model.model(), tinyLayerKeys(1, Kind::flowlm)); }), c.message);
    }
}

class PocketTtsPrefill : public testing::Test {
protected:
    // The first value of each conditioning vector, in call order.
    std::vector<float> firstValues() const {
        std::vector<float> values;
        for (const auto& call : cond.calls()) values.push_back(at(call.at("conditioning"), 0));
        return values;
    }

    KVCacheState prefill(const PocketTtsVoiceData& voice, const std::vector<std::vector<float>>& texts,
                         const std::optional<std::vector<float>>& bos) {
        return Synth::prefillKVCache(voice, texts, bos, cond.model(), tinyLayerKeys(6, Kind::cond));
    }

    StubModel cond = condStub();
    testsupport::CapturingLog log;
};

TEST_F(PocketTtsPrefill, ClonedVoiceConditionsOnBosThenEveryFrameThenTheText) {
    std::vector<float> prompt(125 * 1024);
    for (std::size_t frame = 0; frame < 125; ++frame) prompt[frame * 1024] = static_cast<float>(1000 + frame);
    const auto state = prefill(PocketTtsVoiceData(prompt, 125, std::nullopt), {row(-1), row(-2), row(-3)}, row(7));

    std::vector<float> expected{7};
    for (int frame = 0; frame < 125; ++frame) expected.push_back(static_cast<float>(1000 + frame));
    expected.insert(expected.end(), {-1, -2, -3});
    EXPECT_EQ(firstValues(), expected);
    EXPECT_EQ(Synth::kvCachePosition(state), 129);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].category, "PocketTtsSynthesizer");
    EXPECT_EQ(log.entries()[0].type, platform::log::OsLogType::info);
    EXPECT_EQ(log.entries()[0].message, "KV cache prefilled to position 129");
}

TEST_F(PocketTtsPrefill, VoiceWithoutPromptConditionsOnlyTheText) {
    const auto state = prefill(PocketTtsVoiceData({}, 0, std::nullopt), {row(-1), row(-2)}, std::nullopt);
    EXPECT_EQ(firstValues(), (std::vector<float>{-1, -2}));
    EXPECT_EQ(cond.calls().at(0).at("position0").value(0), 0);
    EXPECT_EQ(Synth::kvCachePosition(state), 2);
}

TEST_F(PocketTtsPrefill, SnapshotWinsOverThePrompt) {
    // No bos_before_voice and a prompt too short for its length: neither is looked at.
    const auto state = prefill(PocketTtsVoiceData({1, 2}, 3, snapshot(6, 2, 40)), {row(-1)}, std::nullopt);
    EXPECT_EQ(firstValues(), (std::vector<float>{-1}));
    EXPECT_EQ(at(cond.calls().at(0).at("cache0"), 0), 1.0f);
    EXPECT_EQ(Synth::kvCachePosition(state), 41);

    // No text at all: the voice state, logged.
    log.clear();
    const auto voiceOnly = prefill(PocketTtsVoiceData({}, 0, snapshot(6, 2, 40)), {}, std::nullopt);
    EXPECT_EQ(Synth::kvCachePosition(voiceOnly), 40);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"KV cache prefilled to position 40"});
}

TEST_F(PocketTtsPrefill, RefusesBadInputsBeforeAnyStep) {
    const std::vector<float> prompt(2 * 1024, 1);
    const struct {
        PocketTtsVoiceData voice;
        std::vector<std::vector<float>> texts;
        std::optional<std::vector<float>> bos;
        std::string message;
    } cases[] = {
        {PocketTtsVoiceData(prompt, 2, std::nullopt),
         {row(0)},
         std::nullopt,
         "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack to get "
         "constants_bin/bos_before_voice.bin (added in the Korvane #592 fix)."},
        {PocketTtsVoiceData(prompt, 2, std::nullopt),
         {row(0)},
         std::vector<float>(1023),
         "bos_before_voice has 1023 floats, expected 1024"},
        {PocketTtsVoiceData(prompt, 3, std::nullopt), {row(0)}, row(7), "voice prompt has 2048 floats, expected 3072 for 3 frames"},
        {PocketTtsVoiceData(prompt, 2, std::nullopt),
         {row(0), std::vector<float>(1023)},
         row(7),
         "text embedding 1 has 1023 floats, expected at least 1024"},
        {PocketTtsVoiceData({}, 0, snapshot(5, 2)), {row(0)}, row(7), "voice snapshot layer count 5 != model layer count 6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { prefill(c.voice, c.texts, c.bos); }), c.message);
        EXPECT_EQ(cond.callCount(), 0u) << c.message;
    }
    EXPECT_TRUE(log.entries().empty());
}

TEST(PocketTtsKVCache, TinyStepModelsOnDisk) {
    testsupport::TemporaryDirectory folder;
    StepModelOptions options;
    options.eosPosition = 5;
    const auto cond = condStepBundle(options).load(folder.path());
    const auto flowlm = flowLmStepBundle(options).load(folder.path());
    const auto condKeys = PocketTtsLayerKeys::discover(*cond, Kind::cond, 6, "cond_step");
    const auto flowKeys = PocketTtsLayerKeys::discover(*flowlm, Kind::flowlm, 6, "flowlm_step");

    std::vector<float> prompt(2 * 1024, 0.5f);
    auto state = Synth::prefillKVCache(PocketTtsVoiceData(prompt, 2, std::nullopt), {row(1)}, row(2), *cond, condKeys);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(at(state.positions[i], 0), 4.0f);

    std::vector<double> bosValues(32), latent(32);
    for (std::size_t i = 0; i < 32; ++i) {
        bosValues[i] = 0.25 * static_cast<double>(i);
        latent[i] = -static_cast<double>(i);
    }
    const auto bos = testsupport::makeArray({32}, bosValues);
    // The all-NaN first sequence gives the BOS embedding; the logit rises past -4 at position 5.
    const std::vector<std::pair<std::vector<double>, float>> steps{{std::vector<double>(32, NAN), -4.5f}, {latent, -3.5f}, {latent, -2.5f}};
    for (std::size_t step = 0; step < steps.size(); ++step) {
        const auto sequence = testsupport::makeArray({1, 1, 32}, steps[step].first);
        const auto result = Synth::runFlowLMStep(sequence, bos, state, *flowlm, flowKeys);
        EXPECT_EQ(result.eosLogit, steps[step].second) << step;
        const auto& frame = step == 0 ? bosValues : latent;
        const auto hidden = testsupport::elements(result.transformerOut);
        ASSERT_EQ(hidden.size(), 1024u);
        for (std::size_t k = 0; k < 1024; ++k) ASSERT_EQ(hidden[k], frame[k % 32]) << step << " " << k;
    }
    EXPECT_EQ(Synth::kvCachePosition(state), 7);

    // Written in place, a step keeps the state's arrays and gives what replacing them gives;
    // replaced, the state lets go of the arrays a copy of it shares.
    auto replaced = Synth::cloneKVCacheState(state);
    auto inPlace = Synth::cloneKVCacheState(state);
    for (std::size_t i = 0; i < 6; ++i) replaced.caches[i].setValue(i, 7.0f);
    for (std::size_t i = 0; i < 6; ++i) inPlace.caches[i].setValue(i, 7.0f);
    const auto shared = replaced;
    const auto arrays = inPlace.caches;
    const auto sequence = testsupport::makeArray({1, 1, 32}, latent);
    Synth::runFlowLMStep(sequence, bos, replaced, *flowlm, flowKeys);
    Synth::runFlowLMStep(sequence, bos, inPlace, *flowlm, flowKeys, Synth::CacheWrites::inPlace);
    Synth::runCondStep(Synth::createConditioningToken(row(3), 0, 1024), inPlace, *cond, condKeys, Synth::CacheWrites::inPlace);
    Synth::runCondStep(Synth::createConditioningToken(row(3), 0, 1024), replaced, *cond, condKeys);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(inPlace.caches[i].isSameObject(arrays[i])) << i;
        EXPECT_FALSE(replaced.caches[i].isSameObject(shared.caches[i])) << i;
        EXPECT_EQ(testsupport::elements(inPlace.caches[i]), testsupport::elements(replaced.caches[i])) << i;
        EXPECT_EQ(at(inPlace.positions[i], 0), 9.0f) << i;
    }
}

}  // namespace
