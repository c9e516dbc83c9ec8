#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZhCnFixture.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnManager.h"
#include "korvane/shared/AudioConverter.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmBuffer.h"
#include "support/ThrownError.h"

using korvane::ASRError;
using korvane::CtcZhCnManager;
using korvane::CtcZhCnModels;
using testsupport::thrownError;
namespace fs = std::filesystem;

namespace {

// Samples whose first values and window end set the frames (see ZhCnFixture.h).
std::vector<float> audio(std::size_t count, std::vector<float> head, float tailA = 0, float tailB = 0, float beyond = 0) {
    std::vector<float> samples(count, 0.0f);
    std::copy(head.begin(), head.end(), samples.begin());
    if (count >= zhcntest::window) {
        samples[zhcntest::window - 2] = tailA;
        samples[zhcntest::window - 1] = tailB;
    }
    if (count > zhcntest::window) std::fill(samples.begin() + zhcntest::window, samples.end(), beyond);
    return samples;
}

class CtcZhCnManagerTest : public zhcntest::ZhCnHubTest {};

}  // namespace

TEST_F(CtcZhCnManagerTest, TheWindowTheLengthAndGreedyDecoding) {
    const auto manager = CtcZhCnManager::load();
    EXPECT_EQ(manager->maxAudioSamples(), 240000);
    EXPECT_EQ(manager->sampleRate(), 16000);
    EXPECT_TRUE(CtcZhCnModels::modelsExist(defaultFolder));

    struct Case {
        const char* name;
        std::vector<float> samples;
        std::optional<int> length;
        const char* text;
    };
    const Case cases[] = {
        {"20 s: the first 15 s reach the model", audio(320000, {5, 5, 7000, 5}, 9, 9, 11), std::nullopt, "你 你好 15s"},
        {"1 s: zeros after it", audio(16000, {5, 0, 5, 9}), std::nullopt, "你 你好 1s"},
        {"a length beyond the window", audio(80000, {9}), 300000, "好 15s"},
        {"a length below the samples", audio(80000, {5}), 20000, "你 1s"},
        {"nothing at all", {}, std::nullopt, "0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager->transcribe(c.samples, c.length), c.text);
    }
}

TEST_F(CtcZhCnManagerTest, TheThirtyTwoBitEncoderAndAudioFiles) {
    const auto manager = CtcZhCnManager::load(false);
    EXPECT_TRUE(logged("Loaded preprocessor, encoder (fp32), decoder"));
    EXPECT_EQ(manager->transcribe(audio(32000, {9, 5})), "好 你 fp32:2s");

    // A 48 kHz float file is converted to 16 kHz before the window: past the resampler's first
    // samples the constant comes through, and the length is the converted count.
    const fs::path file = home / "speech.caf";
    {
        std::vector<float> samples(48000 * 3, 5.0f);
        platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, 48000, 1, false),
                                          static_cast<std::uint32_t>(samples.size()));
        buffer.assignChannel(0, samples.data(), static_cast<std::uint32_t>(samples.size()));
        buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
        auto writer = platform::audio::AudioFile::createForWriting(file, buffer.format());
        writer.write(buffer);
        writer.close();
    }
    EXPECT_TRUE(manager->transcribe(file).ends_with("\u4f60 fp32:3s")) << manager->transcribe(file);
    EXPECT_THROW(manager->transcribe(home / "missing.wav"), std::exception);
}

TEST(CtcZhCnManagerContractTest, MissingOutputsAreNamed) {
    testsupport::TemporaryDirectory folder("ravik-zhcn-contract");
    const auto renamed = [&](testsupport::TinyBundle bundle, const std::string& from, const std::string& to) {
        auto text = bundle.programText();
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return bundle.program(text);
    };
    const auto flatDecoder = [] {
        testsupport::TinyBundle b("Decoder");
        b.main("tensor<fp32, [1, 7]> encoder_output",
               "        tensor<fp32, [1, 7]> ctc_logits = identity(x = encoder_output)[name = string(\"ctc_logits\")];", "ctc_logits");
        return b;
    };
    struct Case {
        const char* name;
        testsupport::TinyBundle preprocessor;
        testsupport::TinyBundle encoder;
        testsupport::TinyBundle decoder;
        std::string message;
    };
    const Case cases[] = {
        {"mel", renamed(zhcntest::preprocessor(), "mel_length", "frames"), zhcntest::encoder("Encoder", 100), zhcntest::decoder(),
         "Failed to extract mel or mel_length from preprocessor output"},
        {"encoder_output", zhcntest::preprocessor(), renamed(zhcntest::encoder("Encoder", 100), "encoder_output", "encoded"),
         zhcntest::decoder(), "Failed to extract encoder_output from encoder"},
        {"ctc_logits", zhcntest::preprocessor(), zhcntest::encoder("Encoder", 100), renamed(zhcntest::decoder(), "ctc_logits", "logits"),
         "Failed to extract ctc_logits from decoder"},
        {"rank", zhcntest::preprocessor(), zhcntest::encoder("Encoder", 100), flatDecoder(),
         "ctc_logits has shape [1, 7], expected [1, T, V]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder / c.name;
        CtcZhCnModels models{c.preprocessor.load(dir), c.encoder.load(dir), c.decoder.load(dir), nullptr, {}, {{5, "x"}}, 7000};
        CtcZhCnManager manager(std::move(models), 240000, 16000);
        const auto error = thrownError<ASRError>([&] { manager.transcribe(audio(10, {5})); });
        EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
        EXPECT_EQ(error.description(), "ASR processing failed: " + c.message);
    }
}

// A manager built from a model set without its bundles once dereferenced a null preprocessor.
TEST(CtcZhCnManagerContractTest, ModelsThatAreNotLoadedAreRefused) {
    testsupport::TemporaryDirectory folder("ravik-zhcn-unloaded");
    const auto preprocessor = zhcntest::preprocessor().load(folder.path());
    const auto encoder = zhcntest::encoder("Encoder", 100).load(folder.path());
    const struct {
        const char* missing;
        CtcZhCnModels models;
    } cases[] = {
        {"preprocessor", CtcZhCnModels{}},
        {"encoder", CtcZhCnModels{preprocessor, nullptr, nullptr, nullptr, {}, {}, 7000}},
        {"decoder", CtcZhCnModels{preprocessor, encoder, nullptr, nullptr, {}, {}, 7000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        CtcZhCnManager manager(c.models, CtcZhCnManager::defaultMaxAudioSamples, 16000);
        const auto error = thrownError<ASRError>([&] { manager.transcribe(audio(10, {5})); });
        EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
        EXPECT_EQ(error.description(), std::string("ASR processing failed: CTC zh-CN models are not loaded (no ") + c.missing +
                                           "); load them with CtcZhCnManager::load");
    }
}
