#include <gtest/gtest.h>

#include <cmath>

#include "Supertonic3Fixture.h"
#include "korvane/Repo.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3Manager.h"
#include "support/ThrownError.h"
#include "support/hub/HubSandbox.h"
#include "support/ml/TinyBundle.h"

using korvane::Supertonic3Error;
using korvane::Supertonic3Manager;
namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace {

const std::string indexerJson = [] {
    std::string json = "[";
    for (int i = 0; i < 0x3000; ++i) json += (i ? "," : "") + std::to_string(i);
    return json + "]";
}();

class Supertonic3ManagerTest : public ::testing::Test, protected testsupport::HubSandbox {
protected:
    Supertonic3ManagerTest() { supertonic3tests::writeRepository(cache / "supertonic-3", indexerJson); }

    std::unique_ptr<Supertonic3Manager> manager() const {
        return std::make_unique<Supertonic3Manager>(
            cache.path(), ml::ComputeUnits::cpuOnly,
            Supertonic3Manager::Dependencies{stages.dependencies(), supertonic3tests::cycling({0.5f})});
    }

    std::unique_ptr<Supertonic3Manager> ready() const {
        auto made = manager();
        made->initialize();
        return made;
    }

    Supertonic3Error failure(const std::function<void()>& call) const { return testsupport::thrownError<Supertonic3Error>(call); }

    const korvane::Supertonic3VoiceStyle style = supertonic3tests::realShapedStyle();
    supertonic3tests::FakeStages stages;
};

TEST_F(Supertonic3ManagerTest, JoinsChunksWithPausesAndSumsDurations) {
    stages.durationsPerCall = {{1.2f}, {0.8f}};
    const auto speaking = ready();
    const auto result = speaking->synthesize("First part.\n\nSecond part.", "en", style, 1, 1.0f, 0.3f);
    // 52920 samples, 13230 zeros, 35280 samples; the duration counts the pause, not the samples.
    ASSERT_EQ(result.samples.size(), 52920u + 13230u + 35280u);
    EXPECT_EQ(result.samples[52919], 52920.0f);
    EXPECT_EQ(std::count(result.samples.begin() + 52920, result.samples.begin() + 52920 + 13230, 0.0f), 13230);
    EXPECT_EQ(result.samples[52920 + 13230], 1.0f);
    EXPECT_FLOAT_EQ(result.duration, 2.3f);

    const auto negative = speaking->synthesize("First part.\n\nSecond part.", "en", style, 1, 1.0f, -0.5f);
    EXPECT_EQ(negative.samples.size(), 52920u + 35280u);
    EXPECT_FLOAT_EQ(negative.duration, 1.5f);

    const auto single = speaking->synthesize("Only one.", "en", style, 1, 1.0f, 0.3f);
    EXPECT_EQ(single.samples.size(), 52920u);
    EXPECT_FLOAT_EQ(single.duration, 1.2f);
    EXPECT_TRUE(logged("Supertonic-3 ready (compute units: cpuOnly)"));
}

TEST_F(Supertonic3ManagerTest, TheConfiguredRateSetsPausesAndTrimming) {
    const std::string custom = korvane::Supertonic3Config{{24000, 512}, {6, 24}}.encode();
    supertonic3tests::writeRepository(cache / "supertonic-3", indexerJson, &custom);
    stages.durationsPerCall = {{1.2f}, {0.8f}};
    const auto result = ready()->synthesize("One.\n\nTwo.", "en", style, 0, 1.0f, 0.3f);
    EXPECT_EQ(result.samples.size(), 28800u + 7200u + 19200u);
}

TEST_F(Supertonic3ManagerTest, ChunksCjkTagsShorterAndSplitsWhatWouldNotFit) {
    const auto speaking = ready();
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word ";  // 99 characters once trimmed
    const auto calls = [&](const std::string& text, const std::string& language) {
        stages.calls = {};
        speaking->synthesize(text, language, style, 0, 1.0f, 0.0f);
        return stages.recorded().textIds;
    };
    EXPECT_EQ(calls(words, "en").size(), 1u);
    EXPECT_EQ(calls(words, "ja").size(), 2u);
    EXPECT_EQ(calls(words, "ko").size(), 2u);

    // 90 Hangul syllables are one chunk but 180 scalars: every piece is read whole, closing tag included.
    std::string korean;
    for (int i = 0; i < 30; ++i) korean += "\uAC00\uB098\uB2E4";
    const auto pieces = calls(korean, "ko");
    ASSERT_GE(pieces.size(), 2u);
    for (const auto& ids : pieces) {
        const auto end = std::find(ids.begin(), ids.end(), 0.0);
        ASSERT_NE(end, ids.begin());
        EXPECT_EQ(*(end - 1), '>');
        EXPECT_EQ(*(end - 2), 'o');
        EXPECT_EQ(*(end - 5), '<');
    }
}

TEST_F(Supertonic3ManagerTest, RefusesWhatItCannotSpeak) {
    auto speaking = manager();
    EXPECT_EQ(failure([&] { speaking->synthesize("Hi.", "en", style, -1); }).kind(), Supertonic3Error::Kind::notInitialized);
    speaking->initialize();
    EXPECT_EQ(failure([&] { speaking->synthesize(" \n\t ", "en", style); }).kind(), Supertonic3Error::Kind::emptyText);
    EXPECT_EQ(failure([&] { speaking->synthesize("Hi.", "zh", style); }).kind(), Supertonic3Error::Kind::unsupportedLanguage);
    EXPECT_THROW(speaking->synthesize("Hi.", "en", style, -1), std::invalid_argument);
    for (float pause : {std::nanf(""), INFINITY, 600.5f})
        EXPECT_THROW(speaking->synthesize("Hi.", "en", style, 1, 1.0f, pause), std::invalid_argument) << pause;
    EXPECT_TRUE(stages.recorded().textIds.empty());
    // A failed chunk fails the whole call; the manager stays ready.
    stages.omitted = {"wav"};
    EXPECT_EQ(failure([&] { speaking->synthesize("One.\n\nTwo.", "en", style); }).kind(), Supertonic3Error::Kind::inferenceFailed);
    EXPECT_TRUE(speaking->isAvailable());
}

TEST_F(Supertonic3ManagerTest, InitializesOnceAndCleansUp) {
    auto speaking = manager();
    speaking->cleanup();
    EXPECT_FALSE(speaking->isAvailable());
    speaking->initialize();
    speaking->initialize();
    EXPECT_TRUE(speaking->isAvailable());
    EXPECT_EQ(stages.recorded().loads, 4);
    speaking->cleanup();
    EXPECT_FALSE(speaking->isAvailable());
    EXPECT_EQ(failure([&] { speaking->synthesize("Hi.", "en", style); }).kind(), Supertonic3Error::Kind::notInitialized);
    speaking->initialize();
    EXPECT_EQ(stages.recorded().loads, 8);
    EXPECT_TRUE(fileRequests(korvane::remotePath(korvane::Repo::supertonic3)).empty());
}

TEST_F(Supertonic3ManagerTest, AnUnreadableIndexerDropsTheNewStore) {
    supertonic3tests::writeRepository(cache / "supertonic-3", "{\"a\": 1}");
    auto speaking = manager();
    EXPECT_EQ(failure([&] { speaking->initialize(); }).kind(), Supertonic3Error::Kind::unicodeIndexerLoadFailed);
    EXPECT_FALSE(speaking->isAvailable());
    fs::remove(cache / "supertonic-3/Vocoder.mlmodelc");
    EXPECT_EQ(failure([&] {
                  Supertonic3Manager::downloadAndCreate(cache.path(), ml::ComputeUnits::all, {stages.dependencies(), {}});
              }).kind(),
              Supertonic3Error::Kind::downloadFailed);
}

// Tiny working models: the duration is 1/64 s per tagged scalar, each vector-estimator step adds
// 0.5 to the masked latent, and the vocoder repeats each frame's channel mean over the frame's
// 8 samples (tts.json: 1000 Hz, frames of 4 × 2 samples, 2 × 2 channels).
void writeTinyRepository(const fs::path& folder) {
    const std::string textInputs = "tensor<int32, [1, 128]> text_ids, tensor<fp32, [1, 1, 128]> text_mask, ";
    testsupport::TinyBundle("DurationPredictor")
        .main(textInputs + "tensor<fp32, [1, 8, 16]> style_dp",
              "tensor<fp32, [1]> count = reduce_sum(x = text_mask, axes = tensor<int32, [2]>([1, 2]), keep_dims = false);\n"
              "tensor<fp32, [1]> duration = mul(x = count, y = fp32(0x1p-6));",
              "duration")
        .writeTo(folder);
    testsupport::TinyBundle("TextEncoder")
        .main(textInputs + "tensor<fp32, [1, 50, 256]> style_ttl", "tensor<fp32, [1, 1, 128]> text_emb = identity(x = text_mask);",
              "text_emb")
        .writeTo(folder);
    testsupport::TinyBundle("VectorEstimator")
        .main(
            "tensor<fp32, [1, 4, is0]> noisy_latent, tensor<fp32, [1, 1, 128]> text_emb, tensor<fp32, [1, 50, 256]> style_ttl, "
            "tensor<fp32, [1, 1, is0]> latent_mask, tensor<fp32, [1, 1, 128]> text_mask, tensor<fp32, [1]> current_step, "
            "tensor<fp32, [1]> total_step",
            "tensor<fp32, [1, 4, is0]> masked = mul(x = noisy_latent, y = latent_mask);\n"
            "tensor<fp32, [1, 4, is0]> denoised_latent = add(x = masked, y = fp32(0x1p-1));",
            "denoised_latent")
        .writeTo(folder);
    testsupport::TinyBundle("Vocoder")
        .main("tensor<fp32, [1, 4, is0]> latent",
              "tensor<fp32, [1, 1, is0]> mean = reduce_mean(x = latent, axes = tensor<int32, [1]>([1]), keep_dims = true);\n"
              "tensor<fp32, [1, 8, is0]> frames = tile(x = mean, reps = tensor<int32, [3]>([1, 8, 1]));\n"
              "tensor<fp32, [1, is0, 8]> ordered = transpose(x = frames, perm = tensor<int32, [3]>([0, 2, 1]));\n"
              "tensor<fp32, [1, is1]> wav = reshape(x = ordered, shape = tensor<int32, [2]>([1, -1]));",
              "wav")
        .writeTo(folder);
}

TEST_F(Supertonic3ManagerTest, SpeaksFromTheHubToSamples) {
    testsupport::TemporaryDirectory source;
    writeTinyRepository(source.path());
    source.write("tts.json", korvane::Supertonic3Config{{1000, 4}, {2, 2}}.encode());
    source.write("unicode_indexer.json", indexerJson);
    const std::string repository = korvane::remotePath(korvane::Repo::supertonic3);
    hub.addFolder(repository, source.path());

    // u1 = e^-1/2 and u2 = 0 draw noise of 1.
    const auto speaking = Supertonic3Manager::downloadAndCreate(std::nullopt, ml::ComputeUnits::all,
                                                                {{}, supertonic3tests::cycling({std::exp(-0.5f), 0.0f})});
    const auto result = speaking->synthesize("Hello.\n\nWorld!", "en", supertonic3tests::realShapedStyle(), 2, 1.0f, 0.1f);
    // "<en>Hello.</en>" is 15 scalars: 0.234375 s, 234 samples; then 100 zeros and the second chunk.
    ASSERT_EQ(result.samples.size(), 568u);
    for (std::size_t i = 0; i < 568; ++i) {
        const bool pause = i >= 234 && i < 334;
        EXPECT_NEAR(result.samples[i], pause ? 0.0 : 2.0, 1e-5) << i;
    }
    EXPECT_NEAR(result.duration, 0.56875, 1e-6);
    EXPECT_FALSE(fileRequests(repository).empty());
    EXPECT_TRUE(fs::exists(home / ".cache/korvane/Models/supertonic-3/Vocoder.mlmodelc/model.mil"));
}

}  // namespace
