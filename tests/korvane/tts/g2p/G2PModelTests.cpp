#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "G2PFixture.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/g2p/G2PVocabulary.h"
#include "korvane/tts/g2p/MultilingualG2PError.h"
#include "platform/ml/ModelError.h"
#include "platform/sys/FileIO.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2PPrograms.h"

using korvane::G2PModel;
using korvane::G2PModelError;
using korvane::G2PVocabulary;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Phonemes = std::optional<std::vector<std::string>>;
namespace fs = std::filesystem;
namespace g2p = testsupport::g2p;

namespace g2ptests {

namespace {

std::string loadError(const std::function<void()>& call) {
    return testsupport::thrownError<G2PModelError>(call).description();
}

std::string vocabError(const std::string& json) {
    return loadError([&] { G2PVocabulary::parse(json); });
}

}  // namespace

TEST(G2PModelError, Descriptions) {
    const std::vector<std::pair<platform::Error, std::string>> cases{
        {G2PModelError::vocabLoadFailed("x"), "Failed to load G2P g2p_vocab.json: x"},
        {G2PModelError::modelLoadFailed("y"), "Failed to load G2P CoreML model: y"},
        {G2PModelError::encoderPredictionFailed(), "G2P encoder prediction failed."},
        {G2PModelError::decoderPredictionFailed(), "G2P decoder prediction failed."},
        {korvane::MultilingualG2PError::modelLoadFailed("z"), "Failed to load multilingual G2P CoreML model: z"},
        {korvane::MultilingualG2PError::encoderPredictionFailed(), "Multilingual G2P encoder prediction failed."},
        {korvane::MultilingualG2PError::decoderPredictionFailed(), "Multilingual G2P decoder prediction failed."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

TEST(G2PVocabulary, KeepsOneCharacterGraphemesAndDecimalIds) {
    const auto vocabulary = G2PVocabulary::parse(R"({
        "grapheme_to_id": {"a": 10, "ch": 11, "": 12, "e\u0301": 13, "\u00e9": 14, "b": 15.0},
        "id_to_phoneme": {"10": "a", "12a": "x", "+5": "p", "-7": "m", " 8": "s", "": "e", "0009": "n", "ts": "t"},
        "bos_token_id": 4, "eos_token_id": "6", "unk_token_id": 7.5, "other": [1]
    })");
    // The two spellings of é meet; the later one wins.
    EXPECT_EQ(vocabulary.graphemeToId, (std::unordered_map<std::string, std::int32_t>{{"a", 10}, {"\u00e9", 14}, {"b", 15}}));
    EXPECT_EQ(vocabulary.id("e\u0301"), 14);
    EXPECT_EQ(vocabulary.id("A"), std::nullopt);
    EXPECT_EQ(vocabulary.idToPhoneme, (std::unordered_map<std::int32_t, std::string>{{10, "a"}, {5, "p"}, {-7, "m"}, {9, "n"}}));
    EXPECT_EQ(vocabulary.bosTokenId, 4);
    EXPECT_EQ(vocabulary.eosTokenId, std::nullopt);
    EXPECT_EQ(vocabulary.unkTokenId, std::nullopt);
}

TEST(G2PVocabulary, RefusesMalformedStructures) {
    for (const char* json : {
             R"([1])",
             R"({"id_to_phoneme": {}})",
             R"({"grapheme_to_id": {}})",
             R"({"grapheme_to_id": [], "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {"a": "1"}, "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {"a": 1.5}, "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {"a": true}, "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {}, "id_to_phoneme": {"1": 2}})",
             // Ids beyond 32 bits.
             R"({"grapheme_to_id": {"a": 2147483648}, "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {"a": -2147483649}, "id_to_phoneme": {}})",
             R"({"grapheme_to_id": {}, "id_to_phoneme": {"2147483648": "x"}})",
             R"({"grapheme_to_id": {}, "id_to_phoneme": {"-99999999999999999999999": "x"}})",
             R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "bos_token_id": 1e10})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_EQ(vocabError(json), "Failed to load G2P g2p_vocab.json: invalid JSON structure");
    }
    const auto limits = G2PVocabulary::parse(
        R"({"grapheme_to_id": {"a": -2147483648, "b": 2147483647}, "id_to_phoneme": {"-2147483648": "x", "2147483647": "y"}})");
    EXPECT_EQ(limits.idToPhoneme.size(), 2u);
    EXPECT_THROW(G2PVocabulary::parse("{\"grapheme_to_id\": "), korvane::DecodingError);
}

TEST_F(G2PTest, CopiesWordsThroughTheTinyPrograms) {
    g2p::writeEnglishFolder(folder());
    G2PModel model;
    EXPECT_EQ(model.phonemize("cat"), (Phonemes{{"c", "a", "t"}}));
    EXPECT_TRUE(logged("G2PModel", "Loaded G2P vocab (27 graphemes, 27 phonemes)"));
    EXPECT_TRUE(logged("G2PModel", "Loaded G2P CoreML models"));
    // Case-sensitive: "C" is unknown and its unknown id never reaches the output.
    EXPECT_EQ(model.phonemize("Can't"), (Phonemes{{"a", "n", "\u0294", "t"}}));
    // The empty word is [begin, end]; the copy ends at once and gives nothing.
    EXPECT_EQ(model.phonemize(""), std::nullopt);

    // Loaded for good: the files are no longer read.
    fs::remove_all(folder());
    log.clear();
    model.ensureModelsAvailable();
    model.loadIfNeeded();
    EXPECT_EQ(model.phonemize("ox"), (Phonemes{{"o", "x"}}));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(G2PTest, DecodingStopsAtSixtyFourTokensOrGivesNothingWhenItEndsAtOnce) {
    g2p::writeEnglishFolder(folder(), g2p::EnglishDecoder::neverEnds);
    G2PModel neverEnds;
    EXPECT_EQ(neverEnds.phonemize("b"), Phonemes(std::vector<std::string>(64, "a")));

    g2p::writeEnglishFolder(folder(), g2p::EnglishDecoder::endsAtOnce);
    G2PModel endsAtOnce;
    EXPECT_EQ(endsAtOnce.phonemize("b"), std::nullopt);
}

TEST_F(G2PTest, MissingFilesFailOrGiveNothingUnderCI) {
    G2PModel model;
    const fs::path vocab = folder() / "g2p_vocab.json";
    EXPECT_EQ(loadError([&] { model.phonemize("hello"); }),
              "Failed to load G2P g2p_vocab.json: g2p_vocab.json not found at " + vocab.string());

    // Read at call time; any value counts, even an empty one.
    environment.set("CI", "");
    EXPECT_EQ(model.phonemize("hello"), std::nullopt);
    EXPECT_TRUE(log.contains("G2P unavailable in CI, returning nil for word: hello"));
    EXPECT_THROW(model.ensureModelsAvailable(), G2PModelError);
    environment.unset("CI");

    platform::sys::writeFileAtomically(vocab, g2p::englishVocabJson());
    const fs::path encoder = folder() / "G2PEncoder.mlmodelc";
    EXPECT_EQ(loadError([&] { model.ensureModelsAvailable(); }),
              "Failed to load G2P CoreML model: G2PEncoder.mlmodelc not found at " + encoder.string());
    g2p::englishEncoder().writeTo(folder());
    EXPECT_EQ(loadError([&] { model.phonemize("hello"); }),
              "Failed to load G2P CoreML model: G2PDecoder.mlmodelc not found at " + (folder() / "G2PDecoder.mlmodelc").string());

    // A bundle that does not load fails with the runtime's own error; the next call loads anew.
    fs::create_directories(folder() / "G2PDecoder.mlmodelc");
    EXPECT_THROW(model.phonemize("hello"), platform::ml::ModelError);
    g2p::englishDecoder().writeTo(folder());
    log.clear();
    EXPECT_EQ(model.phonemize("hi"), (Phonemes{{"h", "i"}}));
    EXPECT_TRUE(logged("G2PModel", "Loaded G2P vocab (27 graphemes, 27 phonemes)"));

    fs::resize_file(vocab, G2PVocabulary::maximumFileSize + 1);
    EXPECT_EQ(loadError([&] { G2PVocabulary::load(vocab); }), "Failed to load G2P g2p_vocab.json: file too large");
}

// The English pair as scripted models.
class G2PScriptedTest : public ScriptedPairTest {
protected:
    G2PScriptedTest()
        : ScriptedPairTest({"G2PEncoder.mlmodelc",
                            "G2PDecoder.mlmodelc",
                            {{"input_ids", MultiArrayDataType::int32, 2}},
                            {{"decoder_input_ids", MultiArrayDataType::int32, 2},
                             {"encoder_hidden_states", MultiArrayDataType::float16, 3},
                             {"position_ids", MultiArrayDataType::int32, 2},
                             {"causal_mask", MultiArrayDataType::float32, 3}},
                            "encoder_hidden_states",
                            MultiArrayDataType::float16,
                            {1, 3, 2},
                            48}) {}

    void writeVocab(const std::string& extra = "") {
        platform::sys::writeFileAtomically(folder() / "g2p_vocab.json",
                                           R"({"grapheme_to_id": {"a": 10, "b": 11, "e\u0301": 13},
                                               "id_to_phoneme": {"0": "Z", "1": "B", "2": "E", "3": "U", "5": "F",
                                                                 "10": "a", "11": "bh", "12": "c", "13": "e"})" +
                                               extra + "}");
    }

    Phonemes phonemize(const std::string& word) { return G2PModel(loader.loader()).phonemize(word); }
};

TEST_F(G2PScriptedTest, FeedsEachStepTheWholePrefixWithPositionsAndACausalMask) {
    writeVocab();
    tokens = {11, 3, 0, 40, 12, 1, 2};
    // Skipped: 0, begin, end, unknown and 40 (no phoneme); "bh" stays one element. The
    // precomposed é finds the decomposed key.
    EXPECT_EQ(phonemize("ab?\u00e9"), (Phonemes{{"bh", "c"}}));

    ASSERT_EQ(loader.configurations.size(), 2u);
    for (const auto& configuration : loader.configurations) EXPECT_EQ(configuration.computeUnits, platform::ml::ComputeUnits::cpuOnly);
    ASSERT_EQ(encoder.calls->size(), 1u);
    const auto& encoded = encoder.calls->front().at("input_ids");
    EXPECT_EQ(encoded.shape, (MultiArray::Shape{1, 6}));
    EXPECT_EQ(encoded.values, (std::vector<double>{1, 10, 11, 3, 13, 2}));

    ASSERT_EQ(decoder.calls->size(), 7u);
    const auto& third = decoder.calls->at(2);
    EXPECT_EQ(third.at("decoder_input_ids").values, (std::vector<double>{1, 11, 3}));
    EXPECT_EQ(third.at("position_ids").values, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(third.at("causal_mask").shape, (MultiArray::Shape{1, 3, 3}));
    EXPECT_EQ(third.at("causal_mask").values, (std::vector<double>{0, -10000, -10000, 0, 0, -10000, 0, 0, 0}));
    EXPECT_EQ(third.at("encoder_hidden_states").shape, (MultiArray::Shape{1, 3, 2}));
    EXPECT_EQ(decoder.calls->back().at("decoder_input_ids").values, (std::vector<double>{1, 11, 3, 0, 40, 12, 1}));
}

TEST_F(G2PScriptedTest, TheVocabularyMovesTheSpecialIds) {
    // 5 begins; an end id that is not an integer leaves 2.
    writeVocab(R"(, "bos_token_id": 5, "eos_token_id": "x")");
    tokens = {1, 5, 2};
    EXPECT_EQ(phonemize("a"), (Phonemes{{"B"}}));
    EXPECT_EQ(encoder.calls->front().at("input_ids").values, (std::vector<double>{5, 10, 2}));
    EXPECT_EQ(decoder.calls->front().at("decoder_input_ids").values, (std::vector<double>{5}));
    EXPECT_EQ(decoder.calls->size(), 3u);
}

TEST_F(G2PScriptedTest, LogitsAreReadThroughTheirStridesFromAnyNumericType) {
    writeVocab();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Columns 10 to 13 of the last row (the rest NaN); the same at every step, so decoding never ends.
    const struct {
        std::vector<double> columns;
        Phonemes phonemes;
    } cases[] = {
        {{-inf, 3, 7, 7}, std::vector<std::string>(64, "c")},  // the first maximum wins
        {{nan, -1, nan, -0.5}, std::vector<std::string>(64, "e")},
        {{nan, -inf, nan, -inf}, std::nullopt},  // nothing beats minus infinity: token 0
    };
    for (MultiArrayDataType type : {MultiArrayDataType::float16, MultiArrayDataType::float32, MultiArrayDataType::float64}) {
        for (const auto& c : cases) {
            // Rows padded to 24 values; the padding and the earlier rows hold a value that would win.
            decoderAnswer = [&](std::size_t n, std::size_t) {
                MultiArray array({1, n, 16}, type, {n * 24, 24, 1});
                MultiArray storage = array.view(0, {(n - 1) * 24 + 16}, {1});
                for (std::size_t i = 0; i < storage.count(); ++i) storage.setValue(i, 100);
                for (std::size_t j = 0; j < 16; ++j) array.setValue((n - 1) * 16 + j, j >= 10 && j < 14 ? c.columns[j - 10] : nan);
                return Outputs{{"logits", array}};
            };
            decoder.calls->clear();
            EXPECT_EQ(phonemize("a"), c.phonemes) << static_cast<int>(type);
            EXPECT_EQ(decoder.calls->size(), 64u);
        }
    }
    decoderAnswer = [](std::size_t n, std::size_t) {
        MultiArray array({1, n, 16}, MultiArrayDataType::int32);
        array.setValue((n - 1) * 16 + 11, 4);
        return Outputs{{"logits", array}};
    };
    EXPECT_EQ(phonemize("a"), Phonemes(std::vector<std::string>(64, "bh")));
}

TEST_F(G2PScriptedTest, FailedOrMalformedPredictionsAreTypedErrors) {
    writeVocab();
    tokens = {2};
    const auto failure = [&] { return testsupport::thrownError<G2PModelError>([&] { phonemize("ab"); }).kind(); };
    using Kind = G2PModelError::Kind;

    const auto working = encoderAnswer;
    encoderAnswer = [] { return Outputs{}; };
    EXPECT_EQ(failure(), Kind::encoderPredictionFailed);
    encoderAnswer = []() -> Outputs { throw std::runtime_error("no"); };
    EXPECT_EQ(failure(), Kind::encoderPredictionFailed);
    encoderAnswer = working;

    const std::vector<std::function<Outputs(std::size_t)>> malformed{
        [](std::size_t) { return Outputs{}; },
        [](std::size_t) -> Outputs { throw std::runtime_error("no"); },
        [](std::size_t) {
            return Outputs{{"logits", MultiArray({}, MultiArrayDataType::float32)}};
        },  // no dimensions
        [](std::size_t n) {
            return Outputs{{"logits", MultiArray({n, 16}, MultiArrayDataType::float32)}};
        },
        [](std::size_t n) {
            return Outputs{{"logits", MultiArray({1, n - 1, 16}, MultiArrayDataType::float32)}};
        },
        [](std::size_t n) {
            return Outputs{{"logits", MultiArray({0, n, 16}, MultiArrayDataType::float32)}};
        },
    };
    for (std::size_t i = 0; i < malformed.size(); ++i) {
        decoderAnswer = [&](std::size_t n, std::size_t) { return malformed[i](n); };
        EXPECT_EQ(failure(), Kind::decoderPredictionFailed) << i;
    }
    // An empty last dimension chooses token 0.
    decoderAnswer = [](std::size_t n, std::size_t) { return Outputs{{"logits", MultiArray({1, n, 0}, MultiArrayDataType::float32)}}; };
    EXPECT_EQ(phonemize("a"), std::nullopt);
}

TEST_F(G2PTest, ProgramsWithoutTheirOutputsFailTheirPrediction) {
    g2p::writeEnglishFolder(folder());
    g2p::englishDecoder(g2p::EnglishDecoder::copy, false).writeTo(folder());
    EXPECT_EQ(loadError([] { G2PModel().phonemize("a"); }), "G2P decoder prediction failed.");
    g2p::englishEncoder(false).writeTo(folder());
    EXPECT_EQ(loadError([] { G2PModel().phonemize("a"); }), "G2P encoder prediction failed.");
}

}  // namespace g2ptests
