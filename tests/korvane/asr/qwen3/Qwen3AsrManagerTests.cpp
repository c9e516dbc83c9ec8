#include <gtest/gtest.h>

#include "Qwen3Fixture.h"
#include "korvane/asr/qwen3/EmbeddingWeights.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "platform/ml/FunctionModel.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

namespace {

namespace ml = platform::ml;
namespace config = korvane::Qwen3AsrConfig;
using korvane::Qwen3AsrError;
using korvane::Qwen3AsrManager;
using korvane::Qwen3AsrModels;
using testsupport::thrownError;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

Qwen3AsrModels withModels(std::shared_ptr<const ml::Model> encoder, std::shared_ptr<const ml::Model> decoder) {
    testsupport::CapturingLog quiet;
    auto models = Qwen3AsrModels::load(qwen3test::downloadedFolder(), ml::ComputeUnits::cpuOnly);
    if (encoder) models.audioEncoder = std::move(encoder);
    if (decoder) models.decoderStateful = std::move(decoder);
    return models;
}

std::shared_ptr<ml::FunctionModel> scripted(std::vector<std::string> inputs, std::string output, ml::MultiArray value) {
    ml::ModelDescription description;
    for (auto& name : inputs) description.inputs.push_back({name, ml::FeatureType::multiArray, false, std::nullopt});
    description.outputs.push_back({output, ml::FeatureType::multiArray, false, std::nullopt});
    return std::make_shared<ml::FunctionModel>(description, [output, value](const ml::FeatureProvider&, ml::ModelState*) {
        return ml::DictionaryFeatureProvider({{output, value}});
    });
}

TEST(Qwen3AsrManager, LaysOutThePrompt) {
    const std::vector<std::int32_t> bare{151644, 8948,   198,    151645, 198, 151644, 872,   198,
                                         151669, 151676, 151670, 151645, 198, 151644, 77091, 198};
    EXPECT_EQ(Qwen3AsrManager::buildPromptTokens(1, std::nullopt), bare);

    const auto english = Qwen3AsrManager::buildPromptTokens(390, config::Language::english);
    ASSERT_EQ(english.size(), 413u);
    EXPECT_EQ(std::vector<std::int32_t>(english.begin() + 3, english.begin() + 11),
              (std::vector<std::int32_t>{3246, 56541, 279, 7461, 311, 6364, 1467, 13}));
    EXPECT_EQ(std::count(english.begin(), english.end(), config::audioTokenId), 390);
    EXPECT_EQ(english[16], config::audioStartTokenId);
    EXPECT_EQ(english[407], config::audioEndTokenId);
    EXPECT_EQ(Qwen3AsrManager::buildPromptTokens(0, config::Language::cantonese).size(), 24u);
    EXPECT_EQ(Qwen3AsrManager::buildPromptTokens(0, config::Language::macedonian).size(), 24u);
}

TEST(Qwen3AsrManager, TranscribesThroughTheTinyModels) {
    const auto manager = qwen3test::loadedManager();
    const struct {
        std::vector<float> audio;
        std::optional<std::string> language;
        int maxNewTokens;
        std::string text;
    } cases[] = {
        {std::vector<float>(160, 0.1f), std::nullopt, 20, "x"},  // one frame, one audio vector
        {qwen3test::audio(1), std::nullopt, 20, "Hello world"},  // 13 vectors: the default script
        {qwen3test::audio(1, 8), std::nullopt, 20, ""},          // first token 151643
        {qwen3test::audio(1, 16), std::nullopt, 20, ""},         // first token 151645
        {qwen3test::audio(1, 24), std::nullopt, 20, "yz"},       // the text marker cuts
        {qwen3test::audio(2, 8), std::nullopt, 5, repeated("ab", 5)},
        {qwen3test::audio(2, 8), std::nullopt, 1, "ab"},
        {qwen3test::audio(30), "en", 512, repeated("ab", 99)},  // 413 prompt positions leave 99
        {qwen3test::audio(38, 16), std::nullopt, 512, "ab"},    // 496 vectors: one position left
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager->transcribe(c.audio, c.language, c.maxNewTokens), c.text) << c.audio.size();
    }
    // Every transcription starts from a fresh decoder state.
    EXPECT_EQ(manager->transcribe(qwen3test::audio(1), std::nullopt, 20), "Hello world");
}

TEST(Qwen3AsrManager, ResolvesTheLanguageOrGoesWithoutOne) {
    const auto manager = qwen3test::loadedManager();
    testsupport::CapturingLog log;
    const auto audio = qwen3test::audio(1);
    const struct {
        std::optional<std::string> language;
        std::string prompt;
    } cases[] = {{"en", "36"}, {"EnGlish", "36"}, {"yue", "37"}, {std::nullopt, "28"}, {"xx", "28"}};
    for (const auto& c : cases) {
        EXPECT_EQ(manager->transcribe(audio, c.language, 20), "Hello world");
        EXPECT_EQ(qwen3test::transcriptionPrompts(log).back(), c.prompt) << c.language.value_or("none");
    }
    EXPECT_EQ(manager->transcribe(audio, config::Language::english, 20), "Hello world");
    EXPECT_EQ(qwen3test::transcriptionPrompts(log).back(), "36");
    EXPECT_TRUE(log.hasMessage("Unknown language 'xx', using automatic detection"));
    EXPECT_TRUE(log.stderrLines().empty());
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.subsystem, "Korvane");
}

TEST(Qwen3AsrManager, RefusesWhatItCannotTranscribe) {
    const auto manager = qwen3test::loadedManager();
    Qwen3AsrManager empty;
    const struct {
        std::function<void()> call;
        std::string description;
    } cases[] = {
        {[&] { manager->transcribe(std::vector<float>(159, 0.1f), std::nullopt, 20); },
         "Generation failed: Audio too short to extract mel spectrogram"},
        {[&] { empty.transcribe(qwen3test::audio(1), std::nullopt, 20); }, "Generation failed: Models not loaded"},
        {[&] { manager->transcribe(qwen3test::audio(1), std::nullopt, 0); }, "Generation failed: maxNewTokens must be at least 1, not 0"},
        {[&] { manager->transcribe(Qwen3AsrManager::Spectrogram(64, std::vector<float>(100)), std::nullopt, 20); },
         "Generation failed: The spectrogram has 64 bands where 128 are needed"},
        {[&] { manager->transcribe(qwen3test::audio(37, 64), "en", 512); },  // 489 vectors
         "Generation failed: Prompt length 512 exceeds cache capacity 512"},
    };
    for (const auto& c : cases) EXPECT_EQ(thrownError<Qwen3AsrError>(c.call).description(), c.description);
    // A failed call leaves the recognizer working.
    EXPECT_EQ(manager->transcribe(qwen3test::audio(1), std::nullopt, 20), "Hello world");

    testsupport::TemporaryDirectory missing;
    testsupport::CapturingLog quiet;
    thrownError<Qwen3AsrError>([&] { manager->loadModels(missing.path(), ml::ComputeUnits::cpuOnly); });
    EXPECT_TRUE(manager->hasModels());
}

TEST(Qwen3AsrManager, EncodesWindowsOfOneHundredFrames) {
    const auto models = withModels(nullptr, nullptr);
    const struct {
        std::size_t frames;
        std::size_t vectors;
    } cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {100, 13}, {101, 14}, {250, 33}, {399, 52}};
    for (const auto& c : cases) {
        // Band 0 holds the frame's index, so element 2 of a vector is the mean index of its 8 frames.
        Qwen3AsrManager::Spectrogram mel(128, std::vector<float>(c.frames, 0.0f));
        for (std::size_t f = 0; f < c.frames; ++f) mel[0][f] = static_cast<float>(f);
        const auto vectors = Qwen3AsrManager::encodeAudio(mel, models);
        ASSERT_EQ(vectors.size(), c.vectors) << c.frames;
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            ASSERT_EQ(vectors[i].size(), 1024u);
            const std::size_t first = (i / 13) * 100 + (i % 13) * 8;
            double sum = 0;
            for (std::size_t f = first; f < first + 8 && f < std::min(c.frames, (i / 13 + 1) * 100); ++f) sum += static_cast<double>(f);
            EXPECT_FLOAT_EQ(vectors[i][2], static_cast<float>(sum / 8)) << c.frames << " vector " << i;
        }
    }
    EXPECT_TRUE(Qwen3AsrManager::encodeAudio({}, models).empty());

    const Qwen3AsrManager::Spectrogram second(128, std::vector<float>(100, 0.0f));
    const auto wrongOutput =
        withModels(scripted({"mel_input"}, "other", ml::MultiArray({1, 13, 1024}, ml::MultiArrayDataType::float32)), nullptr);
    EXPECT_EQ(thrownError<Qwen3AsrError>([&] { Qwen3AsrManager::encodeAudio(second, wrongOutput); }).description(),
              "Audio encoder failed: No audio_features output");
    const auto shortOutput =
        withModels(scripted({"mel_input"}, "audio_features", ml::MultiArray({1, 12, 1024}, ml::MultiArrayDataType::float32)), nullptr);
    EXPECT_EQ(thrownError<Qwen3AsrError>([&] { Qwen3AsrManager::encodeAudio(second, shortOutput); }).kind(),
              Qwen3AsrError::Kind::encoderFailed);
}

TEST(Qwen3AsrManager, ChecksTheDecodersLogits) {
    const std::vector<std::string> inputs{"hidden_states", "position_cos", "position_sin", "attention_mask"};
    const auto prompt = Qwen3AsrManager::buildPromptTokens(1, std::nullopt);
    Qwen3AsrManager manager;
    const struct {
        std::string output;
        std::size_t count;
        std::string description;
    } cases[] = {
        {"other", 151936, "Decoder failed: Missing logits from stateful decoder"},
        {"logits", 1000, "Decoder failed: The decoder gave 1000 logits where 151936 are needed"},
    };
    for (const auto& c : cases) {
        const auto models =
            withModels(nullptr, scripted(inputs, c.output, ml::MultiArray({1, 1, c.count}, ml::MultiArrayDataType::float32)));
        const auto embeddings = Qwen3AsrManager::embedAndMerge(prompt, {std::vector<float>(1024, 0.5f)}, models);
        EXPECT_EQ(thrownError<Qwen3AsrError>([&] { manager.generate(embeddings, prompt.size(), 10, models); }).description(),
                  c.description);
    }
}

TEST(Qwen3AsrManager, SplicesAudioVectorsIntoThePromptAndMasksCausally) {
    const auto models = withModels(nullptr, nullptr);
    const auto prompt = Qwen3AsrManager::buildPromptTokens(2, std::nullopt);
    const std::vector<std::vector<float>> audio{std::vector<float>(1024, 0.25f), std::vector<float>(1024, 0.75f)};
    const auto merged = Qwen3AsrManager::embedAndMerge(prompt, audio, models);
    ASSERT_EQ(merged.shape(), (ml::MultiArray::Shape{1, 17, 1024}));
    const float* rows = merged.data<const float>();
    EXPECT_EQ(rows[2 * 1024], 198.0f);  // the newline's row
    EXPECT_EQ(rows[9 * 1024 + 1023], 0.25f);
    EXPECT_EQ(rows[10 * 1024], 0.75f);
    EXPECT_EQ(rows[11 * 1024], 0.0f);  // audio end: a row of the (sparse) table

    const auto mask = Qwen3AsrManager::createPrefillMask(3);
    ASSERT_EQ(mask.shape(), (ml::MultiArray::Shape{1, 1, 3, 3}));
    EXPECT_EQ(testsupport::elements(mask), (std::vector<double>{0, -1e9f, -1e9f, 0, 0, -1e9f, 0, 0, 0}));
    const auto step = Qwen3AsrManager::createDecodeMask(5);
    EXPECT_EQ(step.shape(), (ml::MultiArray::Shape{1, 1, 1, 5}));
    EXPECT_EQ(testsupport::elements(step), std::vector<double>(5, 0.0));
}

TEST(Qwen3AsrManager, DecodesByteLevelPieces) {
    Qwen3AsrModels::Vocabulary vocabulary;
    for (const auto& [id, piece] : qwen3test::pieces()) vocabulary.emplace(id, piece);
    const struct {
        std::vector<std::int32_t> ids;
        std::string text;
    } cases[] = {
        {{100, 101}, "Hello world"},
        {{106, 151704, 107, 108}, "yz"},
        {{151704, 151704, 106}, "<asr_text>x"},
        {{104, 100, 104, 101, 104}, "Hello\n world"},
        {{102, 103}, "caf\u00e9"},
        // Invalid bytes become U+FFFD one by one; the rest, spaces included, stays.
        {{102, 103, 105, 101}, "caf\u00e9\ufffd world"},
        {{999, 100, -1}, "Hello"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Qwen3AsrManager::decodeTokens(c.ids, vocabulary), c.text);
    // Characters outside the byte table are dropped.
    vocabulary[7] = "a\u4e2db";
    EXPECT_EQ(Qwen3AsrManager::decodeTokens(std::vector<std::int32_t>{7}, vocabulary), "ab");
}

}  // namespace
