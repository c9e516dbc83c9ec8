#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"
#include "support/CapturingLog.h"
#include "support/Espeak.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
namespace Cloner = korvane::PocketTtsVoiceCloner;
using korvane::PocketTTSError;
using korvane::PocketTtsVoiceData;
using testsupport::pockettts::encoderRowValue;

// The tiny encoder of each output type, loaded once.
const ml::Model& encoder(bool halfOutput) {
    static const auto models = [] {
        static testsupport::TemporaryDirectory folder;
        return std::array<std::shared_ptr<ml::Model>, 2>{testsupport::pockettts::mimiEncoderBundle(false).load(folder / "fp32"),
                                                         testsupport::pockettts::mimiEncoderBundle(true).load(folder / "fp16")};
    }();
    return *models[halfOutput ? 1 : 0];
}

std::string processingText(const std::function<void()>& call) {
    const auto error = testsupport::thrownError<PocketTTSError>(call);
    EXPECT_EQ(error.kind(), PocketTTSError::Kind::processingFailed);
    return error.description();
}

// A stub encoder answering with `output` under `name`.
testsupport::pockettts::StubModel stubEncoder(const std::string& name, ml::MultiArray output) {
    ml::ModelDescription description;
    description.inputs.push_back(testsupport::pockettts::arrayFeature("audio", {1, 1, 240000}));
    description.outputs.push_back(testsupport::pockettts::arrayFeature(name, output.shape(), output.dataType()));
    return testsupport::pockettts::StubModel(description, [name, output](const auto&, std::size_t) {
        return testsupport::pockettts::Arrays{{name, output}};
    });
}

class PocketTtsVoiceClonerTest : public ::testing::Test {
protected:
    bool logged(const std::string& message) const {
        for (const auto& entry : log.entries())
            if (entry.message == message && entry.category == "PocketTtsVoiceCloner" && entry.type == platform::log::OsLogType::info)
                return true;
        return false;
    }

    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
};

TEST_F(PocketTtsVoiceClonerTest, FramesCoverTheRecordingUpToTenSecondsWithBothEncoderTypes) {
    const struct {
        std::size_t samples;
        std::int64_t frames;
        const char* encoding;
    } cases[] = {
        {24000, 13, "Encoding 24000 samples (1.0s) padded/truncated to 240000"},
        {36000, 19, "Encoding 36000 samples (1.5s) padded/truncated to 240000"},
        {288000, 125, "Encoding 240000 samples (12.0s) padded/truncated to 240000"},
    };
    for (const bool half : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.samples) + (half ? " fp16" : " fp32"));
            log.clear();
            const std::vector<float> samples(c.samples, 0.5f);
            const auto voice = Cloner::cloneVoice(samples, encoder(half));
            EXPECT_EQ(voice.promptLength, c.frames);
            ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames) * 1024);
            EXPECT_FALSE(voice.cacheSnapshot);
            EXPECT_TRUE(logged(c.encoding));
            EXPECT_TRUE(logged("Encoded to 125 frames, using " + std::to_string(c.frames)));

            // Frame f is its samples' mean times the encoder's row; the last frame of a short
            // recording is part silence.
            for (std::int64_t f = 0; f < c.frames; ++f) {
                const std::size_t end = std::min<std::size_t>(c.samples, static_cast<std::size_t>(f + 1) * 1920);
                const float mean = 0.5f * static_cast<float>(end - static_cast<std::size_t>(f) * 1920) / 1920;
                for (std::size_t d : {0u, 5u, 1023u})
                    ASSERT_FLOAT_EQ(voice.audioPrompt[static_cast<std::size_t>(f) * 1024 + d], mean * encoderRowValue(d)) << f << " " << d;
            }
        }
    }
}

TEST_F(PocketTtsVoiceClonerTest, RecordingsShorterThanOneSecondAreRefused) {
    const std::vector<float> samples(23999, 0.5f);
    EXPECT_EQ(processingText([&] { Cloner::cloneVoice(samples, encoder(false)); }),
              "Processing failed: Audio too short for voice cloning: 1.0s (minimum 1.0s required)");
    EXPECT_EQ(processingText([&] { Cloner::cloneVoice(std::span<const float>(), encoder(false)); }),
              "Processing failed: Audio too short for voice cloning: 0.0s (minimum 1.0s required)");
}

TEST_F(PocketTtsVoiceClonerTest, RecordingFilesAreDecodedAt24kHz) {
    // espeak-ng speaks at 22050 Hz.
    const fs::path speech = folder / "speech.wav";
    testsupport::speakToWav("Hello, this is a short recording for a cloned voice.", speech);
    const auto decoded = korvane::AudioConverter(24000.0).resampleAudioFile(speech);
    ASSERT_GT(decoded.size(), 24000u);
    const auto voice = Cloner::cloneVoice(speech, encoder(true));
    const auto used = std::min<std::size_t>(decoded.size(), 240000);
    EXPECT_EQ(voice.promptLength, static_cast<std::int64_t>((used + 1919) / 1920));
    EXPECT_TRUE(logged("Encoding " + std::to_string(used) + " samples (" +
                       platform::text::formatFixed(static_cast<double>(decoded.size()) / 24000, 1) + "s) padded/truncated to 240000"));

    // A tone written as a 24 kHz WAV keeps its length.
    std::vector<float> tone(30000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 220 * static_cast<double>(i) / 24000));
    const auto wav = korvane::AudioWAV::data(tone, 24000);
    const fs::path toneFile = folder.write("tone.wav", std::string(wav.begin(), wav.end()));
    EXPECT_EQ(Cloner::cloneVoice(toneFile, encoder(false)).promptLength, 16);
    EXPECT_TRUE(logged("Encoding 30000 samples (1.2s) padded/truncated to 240000"));
}

TEST_F(PocketTtsVoiceClonerTest, UnusableRecordingFilesFailWithTheLoadingPrefix) {
    const auto silence = korvane::AudioWAV::data(std::vector<float>{}, 24000);
    const fs::path empty = folder.write("empty.wav", std::string(silence.begin(), silence.end()));
    EXPECT_EQ(processingText([&] { Cloner::cloneVoice(empty, encoder(false)); }),
              "Processing failed: Failed to load audio file: Processing failed: Audio file contains no samples");

    const fs::path text = folder.write("notes.wav", "not audio at all");
    for (const fs::path& file : {text, folder / "missing.wav"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(
            processingText([&] { Cloner::cloneVoice(file, encoder(false)); }).rfind("Processing failed: Failed to load audio file: ", 0),
            0u);
    }
}

TEST_F(PocketTtsVoiceClonerTest, EncoderOutputsAreReadThroughShapeAndStridesOrRefused) {
    const std::vector<float> samples(48000, 0.5f);  // 25 frames

    // Rows padded to 1030 values: only the first 1024 of each are the frame's.
    ml::MultiArray padded({1, 30, 1024}, ml::MultiArrayDataType::float32, {30 * 1030, 1030, 1});
    for (std::size_t at = 0; at < padded.availableBytes() / 4; ++at)
        padded.data<float>()[at] = at % 1030 < 1024 ? static_cast<float>(at / 1030 * 1024 + at % 1030) : -1.0f;
    auto stridedEncoder = stubEncoder("conditioning", padded);
    const auto voice = Cloner::cloneVoice(samples, stridedEncoder.model());
    EXPECT_EQ(voice.promptLength, 25);
    for (std::size_t i = 0; i < voice.audioPrompt.size(); ++i) ASSERT_EQ(voice.audioPrompt[i], static_cast<float>(i)) << i;
    EXPECT_TRUE(logged("Encoded to 30 frames, using 25"));

    // Fewer frames than the recording covers: all of them.
    auto shortEncoder = stubEncoder("conditioning", ml::MultiArray({1, 7, 1024}, ml::MultiArrayDataType::float32));
    EXPECT_EQ(Cloner::cloneVoice(samples, shortEncoder.model()).promptLength, 7);

    const struct {
        const char* name;
        ml::MultiArray output;
        const char* message;
    } refused[] = {
        {"features", ml::MultiArray({1, 125, 1024}, ml::MultiArrayDataType::float32), "Failed to get conditioning output from encoder"},
        {"conditioning", ml::MultiArray({125, 1024}, ml::MultiArrayDataType::float32),
         "Unexpected encoder conditioning shape [125, 1024] (expected [1, N, 1024])"},
        {"conditioning", ml::MultiArray({1, 125, 512}, ml::MultiArrayDataType::float32),
         "Unexpected encoder conditioning shape [1, 125, 512] (expected [1, N, 1024])"},
        {"conditioning", ml::MultiArray({1, 125, 1024}, ml::MultiArrayDataType::int32),
         "Encoder conditioning holds 128000 int32 values, expected at least 25600 floats"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        auto stub = stubEncoder(c.name, c.output);
        EXPECT_EQ(processingText([&] { Cloner::cloneVoice(samples, stub.model()); }), std::string("Processing failed: ") + c.message);
    }
}

TEST_F(PocketTtsVoiceClonerTest, VoiceFileSizes) {
    const struct {
        std::size_t bytes;
        std::int64_t frames;  // 0: refused
        const char* message;
    } cases[] = {
        {0, 0, "Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)"},
        {8, 0, "Invalid voice file size: 8 bytes (not divisible by embedding dim 1024)"},
        {4100, 0, "Invalid voice file size: 4100 bytes (not divisible by embedding dim 1024)"},
        {4096, 1, "Loaded voice from v.bin: 1 frames (4 KB)"},
        {4097, 1, "Loaded voice from v.bin: 1 frames (4 KB)"},
        {125 * 4096, 125, "Loaded voice from v.bin: 125 frames (500 KB)"},
        {125 * 4096 + 3, 125, "Loaded voice from v.bin: 125 frames (500 KB)"},
        {126 * 4096, 0, "Voice file too large: 126 frames (max 125)"},
        {4096 * 1000, 0, "Voice file too large: 1000 frames (max 125)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes(c.bytes, '\0');
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const float value = static_cast<float>(i / 4);
            std::memcpy(bytes.data() + i, &value, 4);
        }
        const fs::path file = folder.write("v.bin", bytes);
        if (c.frames == 0) {
            EXPECT_EQ(processingText([&] { Cloner::loadVoice(file); }), std::string("Processing failed: ") + c.message);
            continue;
        }
        log.clear();
        const auto voice = Cloner::loadVoice(file);
        EXPECT_EQ(voice.promptLength, c.frames);
        ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames) * 1024);
        EXPECT_EQ(voice.audioPrompt.back(), static_cast<float>(c.frames * 1024 - 1));
        EXPECT_FALSE(voice.cacheSnapshot);
        EXPECT_TRUE(logged(c.message));
    }
    EXPECT_THROW(Cloner::loadVoice(folder / "absent.bin"), platform::SystemError);
}

TEST_F(PocketTtsVoiceClonerTest, SavedVoicesReadBackBitForBit) {
    std::vector<float> prompt(3 * 1024);
    for (std::size_t i = 0; i < prompt.size(); ++i) prompt[i] = std::sin(static_cast<float>(i)) * 1e3f;
    prompt[0] = -0.0f;
    prompt[1] = std::numeric_limits<float>::denorm_min();
    prompt[2] = std::bit_cast<float>(0x7FC01234u);  // a NaN with a payload
    prompt[3] = -std::numeric_limits<float>::infinity();
    const PocketTtsVoiceData voice(prompt, 3, korvane::PocketTtsVoiceCacheSnapshot{{{{1.0f}, 2}}, 1});

    const fs::path file = folder / "cloned.bin";
    folder.write("cloned.bin", "an older voice");
    Cloner::saveVoice(voice, file);
    EXPECT_TRUE(logged("Saved voice to cloned.bin (12 KB)"));
    EXPECT_EQ(fs::file_size(file), 3u * 4096);
    const std::string bytes = testsupport::readText(file);
    EXPECT_EQ(std::memcmp(bytes.data(), prompt.data(), bytes.size()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    const auto loaded = Cloner::loadVoice(file);
    EXPECT_EQ(loaded.promptLength, 3);
    EXPECT_FALSE(loaded.cacheSnapshot);
    ASSERT_EQ(loaded.audioPrompt.size(), prompt.size());
    EXPECT_EQ(std::memcmp(loaded.audioPrompt.data(), prompt.data(), prompt.size() * 4), 0);
}

TEST_F(PocketTtsVoiceClonerTest, PromptsNoFileCouldHoldAreNotSaved) {
    const struct {
        std::size_t values;
        const char* message;
    } cases[] = {
        {0, "Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)"},
        {1000, "Invalid voice file size: 4000 bytes (not divisible by embedding dim 1024)"},
        {126 * 1024, "Voice file too large: 126 frames (max 125)"},
    };
    const fs::path file = folder.write("kept.bin", "previous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        const PocketTtsVoiceData voice(std::vector<float>(c.values, 1.0f), static_cast<std::int64_t>(c.values / 1024), std::nullopt);
        EXPECT_EQ(processingText([&] { Cloner::saveVoice(voice, file); }), std::string("Processing failed: ") + c.message);
        EXPECT_EQ(testsupport::readText(file), "previous");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
