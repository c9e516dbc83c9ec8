#include <gtest/gtest.h>

#include <limits>

#include "korvane/ModelNames.h"
#include "korvane/diarizer/sortformer/SortformerConfig.h"

using korvane::ParakeetEncoderPrecision;
using korvane::PocketTtsPrecision;
using korvane::Repo;
using korvane::SortformerConfig;
namespace MN = korvane::ModelNames;
using Names = std::set<std::string>;

namespace {

const Names lseendAll = [] {
    Names all;
    for (const char* label : {"ami", "ch", "dih2", "dih3"})
        for (const char* step : {"100ms", "200ms", "300ms", "400ms", "500ms"})
            all.insert(std::string(step) + "/ls_eend_" + label + "_" + step + ".mlmodelc");
    return all;
}();

const Names styleDefault = {"text_encoder_fp16.mlmodelc",       "bert_fp16.mlmodelc",
                            "ref_encoder_fp16.mlmodelc",        "fused_diffusion_sampler_fp16.mlmodelc",
                            "duration_predictor_fp16.mlmodelc", "fused_f0n_har_source.mlmodelc",
                            "decoder_pre_fp16.mlmodelc",        "decoder_upsample_fp16.mlmodelc"};
const Names sortformerAll = {"Sortformer_v2.mlmodelc",           "Sortformer_v2.1.mlmodelc",
                             "SortformerNvidiaLow_v2.mlmodelc",  "SortformerNvidiaLow_v2.1.mlmodelc",
                             "SortformerNvidiaHigh_v2.mlmodelc", "SortformerNvidiaHigh_v2.1.mlmodelc"};
const Names kokoroStages = {"KokoroAlbert.mlmodelc", "KokoroPostAlbert.mlmodelc", "KokoroAlignment.mlmodelc", "KokoroProsody.mlmodelc",
                            "KokoroNoise.mlmodelc",  "KokoroVocoder.mlmodelc",    "KokoroTail.mlmodelc"};

Names with(Names base, std::initializer_list<const char*> more) {
    for (auto name : more) base.insert(name);
    return base;
}

}  // namespace

TEST(ModelNames, DefaultRequiredSetOfEveryRepository) {
    const Names eou = {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc", "vocab.json"};
    const Names nemotron = {
        "preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc", "tokenizer.json", "metadata.json"};
    const Names ctc = {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"};
    const Names qwen = {"qwen3_asr_audio_encoder_v2.mlmodelc", "qwen3_asr_decoder_stateful.mlmodelc", "qwen3_asr_embeddings.bin"};
    const std::pair<Repo, Names> expected[] = {
        {Repo::vad, {"silero-vad-unified-256ms-v6.0.0.mlmodelc"}},
        {Repo::parakeetV3, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
        {Repo::parakeetV2, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
        {Repo::parakeetCtc110m, ctc},
        {Repo::parakeetCtc06b, ctc},
        {Repo::parakeetCtcZhCn, {"Preprocessor.mlmodelc", "Encoder-v2-int8.mlmodelc", "Encoder-v1-fp32.mlmodelc", "Decoder.mlmodelc"}},
        {Repo::parakeetJa, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}},
        {Repo::parakeetEou160, eou},
        {Repo::parakeetEou320, eou},
        {Repo::parakeetEou1280, eou},
        {Repo::nemotronStreaming1120, nemotron},
        {Repo::nemotronStreaming560, nemotron},
        {Repo::nemotronStreaming160, nemotron},
        {Repo::nemotronStreaming80, nemotron},
        {Repo::diarizer, {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
        {Repo::kokoro, {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}},
        {Repo::kokoroAne, with(kokoroStages, {"vocab.json", "af_heart.bin"})},
        {Repo::kokoroAneZh, with(kokoroStages, {"vocab.json", "voices/zf_001.bin", "g2pw/g2pw.mlmodelc"})},
        {Repo::sortformer, sortformerAll},
        {Repo::lseendAmi, lseendAll},
        {Repo::lseendCallHome, lseendAll},
        {Repo::lseendDihard2, lseendAll},
        {Repo::lseendDihard3, lseendAll},
        {Repo::pocketTts,
         {"cond_step.mlmodelc", "flowlm_step.mlmodelc", "flow_decoder.mlmodelc", "mimi_decoder.mlmodelc", "constants_bin"}},
        {Repo::qwen3Asr, qwen},
        {Repo::qwen3AsrInt8, qwen},
        {Repo::multilingualG2p, {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}},
        {Repo::parakeetTdtCtc110m, {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
        {Repo::cohereTranscribeCoreml, {"cohere_encoder.mlmodelc", "cohere_decoder_cache_external_v2.mlmodelc", "vocab.json"}},
        {Repo::magpieTts, {"text_encoder.mlmodelc", "decoder_step.mlmodelc", "nanocodec_decoder_v3.mlmodelc", "constants"}},
        {Repo::styletts2, styleDefault},
        {Repo::supertonic3,
         {"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "VectorEstimator.mlmodelc", "Vocoder.mlmodelc", "tts.json",
          "unicode_indexer.json"}},
    };
    ASSERT_EQ(std::size(expected), korvane::allRepos().size());
    for (const auto& [repo, names] : expected) EXPECT_EQ(MN::getRequiredModelNames(repo), names) << rawValue(repo);
    EXPECT_EQ(lseendAll.size(), 20u);
}

TEST(ModelNames, VariantTextsChooseTheSetExactly) {
    const Names v3int8 = {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"};
    const Names v3int4 = {"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"};
    const Names online = {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"};
    const Names offline = {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc", "plda-parameters.json"};
    const Names g2p = {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"};
    struct Case {
        Repo repo;
        const char* variant;
        Names expected;
    };
    const Case cases[] = {
        {Repo::parakeetV3, "int4", v3int4},
        {Repo::parakeetV3, "int8", v3int8},
        {Repo::parakeetV3, "INT4", v3int8},
        {Repo::diarizer, "offline", offline},
        {Repo::diarizer, "Offline", online},
        {Repo::kokoro, "g2p-only", g2p},
        {Repo::sortformer, "Sortformer_v2", {"Sortformer_v2"}},
        {Repo::sortformer, "Sortformer_v2.1.mlmodelc", {"Sortformer_v2.1.mlmodelc"}},
        {Repo::lseendCallHome, "300ms/ls_eend_ch_300ms", {"300ms/ls_eend_ch_300ms.mlmodelc"}},
        {Repo::pocketTts, "int8", MN::PocketTTS::requiredModels()},
        {Repo::styletts2, "t128", {"bert_fp16_t128.mlmodelc", "fused_diffusion_sampler_fp16_t128.mlmodelc"}},
        {Repo::styletts2, "t64", {"bert_fp16_t64.mlmodelc", "fused_diffusion_sampler_fp16_t64.mlmodelc"}},
        {Repo::styletts2, "t256", {"bert_fp16_t256.mlmodelc", "fused_diffusion_sampler_fp16_t256.mlmodelc"}},
        {Repo::styletts2, "t512", styleDefault},
        {Repo::styletts2, "ALL", styleDefault},
        {Repo::styletts2, "all", MN::StyleTTS2::allModels()},
        {Repo::vad, "anything", {"silero-vad-unified-256ms-v6.0.0.mlmodelc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MN::getRequiredModelNames(c.repo, c.variant), c.expected) << rawValue(c.repo) << " " << c.variant;
    EXPECT_EQ(MN::StyleTTS2::allModels().size(), 14u);
}

TEST(ModelNames, PrecisionFunctionsAndBuckets) {
    EXPECT_EQ(MN::ASR::requiredModelsV3(ParakeetEncoderPrecision::int4), MN::getRequiredModelNames(Repo::parakeetV3, "int4"));
    EXPECT_EQ(MN::ASR::vocabulary(Repo::parakeetV2), "parakeet_vocab.json");
    EXPECT_EQ(MN::PocketTTS::flowlmStepFile(), "flowlm_step.mlmodelc");
    EXPECT_EQ(MN::PocketTTS::flowlmStepFile(PocketTtsPrecision::int8), "flowlm_stepv2.mlmodelc");
    EXPECT_EQ(MN::PocketTTS::requiredModels(PocketTtsPrecision::int8),
              Names({"cond_step.mlmodelc", "flowlm_stepv2.mlmodelc", "flow_decoder.mlmodelc", "mimi_decoder.mlmodelc", "constants_bin"}));
    EXPECT_EQ(MN::PocketTTS::requiredModels(PocketTtsPrecision::fp16), MN::PocketTTS::requiredModels());
    EXPECT_TRUE(MN::StyleTTS2::bucketModels(100).empty());
    EXPECT_EQ(MN::CohereTranscribe::requiredModelsLegacy(),
              Names({"cohere_encoder.mlmodelc", "cohere_decoder_cache_external.mlmodelc", "vocab.json"}));
    EXPECT_EQ(MN::Qwen3ASR::requiredModels(),
              Names({"qwen3_asr_audio_encoder_v2.mlmodelc", "qwen3_asr_embedding.mlmodelc", "qwen3_asr_decoder_stateful.mlmodelc"}));
}

TEST(ModelNames, SortformerVariants) {
    using V = MN::Sortformer::Variant;
    const std::pair<V, const char*> names[] = {{V::fastV2, "Sortformer_v2"},
                                               {V::fastV2_1, "Sortformer_v2.1"},
                                               {V::balancedV2, "SortformerNvidiaLow_v2"},
                                               {V::balancedV2_1, "SortformerNvidiaLow_v2.1"},
                                               {V::highContextV2, "SortformerNvidiaHigh_v2"},
                                               {V::highContextV2_1, "SortformerNvidiaHigh_v2.1"}};
    auto all = MN::Sortformer::allVariants();
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], names[i].first);
        EXPECT_EQ(MN::Sortformer::name(all[i]), names[i].second);
        EXPECT_EQ(MN::Sortformer::bundle(all[i]), std::string(names[i].second) + ".mlmodelc");
        EXPECT_TRUE(MN::Sortformer::isCompatible(all[i], MN::Sortformer::defaultConfiguration(all[i])));
    }
    EXPECT_EQ(MN::Sortformer::defaultBundle, MN::Sortformer::fileName(V::fastV2_1));
    EXPECT_EQ(MN::Sortformer::defaultVariant, V::fastV2_1);
    EXPECT_EQ(MN::Sortformer::bundle(SortformerConfig{}), std::nullopt);
    EXPECT_EQ(MN::Sortformer::bundle(MN::Sortformer::defaultConfiguration(V::balancedV2)), "SortformerNvidiaLow_v2.mlmodelc");
}

TEST(ModelNames, SortformerDefaultConfigurationAndCompatibility) {
    using V = MN::Sortformer::Variant;
    const SortformerConfig expected({.modelVariant = V::fastV2_1,
                                     .chunkLen = 6,
                                     .chunkLeftContext = 1,
                                     .chunkRightContext = 7,
                                     .fifoLen = 40,
                                     .spkcacheLen = 188,
                                     .spkcacheUpdatePeriod = 31,
                                     .silenceThreshold = 0.2f,
                                     .spkcacheSilFramesPerSpk = 3,
                                     .predScoreThreshold = 0.25f,
                                     .scoresBoostLatest = 0.05f,
                                     .strongBoostRate = 0.75f,
                                     .weakBoostRate = 1.5f,
                                     .minPosScoresRate = 0.5f,
                                     .debugMode = false});
    EXPECT_EQ(MN::Sortformer::defaultConfiguration(V::fastV2_1), expected);

    auto high = MN::Sortformer::defaultConfiguration(V::highContextV2);
    EXPECT_EQ(high.chunkLen, 340);
    EXPECT_EQ(high.chunkRightContext, 40);
    EXPECT_EQ(high.fifoLen, 40);
    EXPECT_EQ(high.spkcacheUpdatePeriod, 340);

    // Only the input length in feature frames counts, not how it is split.
    auto reshaped = high;
    reshaped.chunkLen = 339;
    reshaped.chunkRightContext = 41;
    EXPECT_TRUE(MN::Sortformer::isCompatible(V::highContextV2, reshaped));

    auto cache = high;
    cache.spkcacheLen = 189;
    EXPECT_FALSE(MN::Sortformer::isCompatible(V::highContextV2, cache));
    // Same input length, other FIFO.
    EXPECT_FALSE(MN::Sortformer::isCompatible(V::balancedV2, MN::Sortformer::defaultConfiguration(V::fastV2)));
    EXPECT_FALSE(MN::Sortformer::isCompatible(V::fastV2, high));

    auto overflowing = MN::Sortformer::defaultConfiguration(V::fastV2);
    overflowing.chunkLen = std::numeric_limits<int>::max();
    overflowing.subsamplingFactor = 1 << 20;
    EXPECT_FALSE(MN::Sortformer::isCompatible(V::fastV2, overflowing));
}

TEST(ModelNames, LseendVariantsAndSteps) {
    using V = MN::LSEEND::Variant;
    using S = MN::LSEEND::StepSize;
    const std::tuple<V, const char*, Repo> variants[] = {{V::ami, "ls_eend_ami", Repo::lseendAmi},
                                                         {V::callhome, "ls_eend_ch", Repo::lseendCallHome},
                                                         {V::dihard2, "ls_eend_dih2", Repo::lseendDihard2},
                                                         {V::dihard3, "ls_eend_dih3", Repo::lseendDihard3}};
    auto all = MN::LSEEND::allVariants();
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto [variant, name, repo] = variants[i];
        EXPECT_EQ(all[i], variant);
        EXPECT_EQ(MN::LSEEND::name(variant), name);
        EXPECT_EQ(MN::LSEEND::description(variant), name);
        EXPECT_EQ(MN::LSEEND::repo(variant), repo);
    }
    EXPECT_EQ(MN::LSEEND::name(V::dihard3, S::step100ms), "ls_eend_dih3_100ms");
    EXPECT_EQ(MN::LSEEND::fileName(V::callhome, S::step300ms), "300ms/ls_eend_ch_300ms.mlmodelc");
    EXPECT_EQ(MN::LSEEND::bundle(V::ami, S::step500ms), std::vector<std::string>{"500ms/ls_eend_ami_500ms.mlmodelc"});
    EXPECT_EQ(MN::LSEEND::defaultBundle(), std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"});

    EXPECT_EQ(MN::LSEEND::stepSizeFromRawValue(0), std::nullopt);
    EXPECT_EQ(MN::LSEEND::stepSizeFromRawValue(6), std::nullopt);
    EXPECT_EQ(MN::LSEEND::stepSizeFromRawValue(5), S::step500ms);
    auto steps = MN::LSEEND::allStepSizes();
    ASSERT_EQ(steps.size(), 5u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(MN::LSEEND::rawValue(steps[i]), static_cast<int>(i + 1));
        EXPECT_EQ(MN::LSEEND::description(steps[i]), std::to_string((i + 1) * 100) + "ms");
    }
}
