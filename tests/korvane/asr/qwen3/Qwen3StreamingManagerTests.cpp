#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Qwen3Fixture.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3StreamingManager.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

namespace {

using korvane::Qwen3AsrError;
using korvane::Qwen3StreamingConfig;
using korvane::Qwen3StreamingManager;
using testsupport::thrownError;

std::vector<float> seconds(double duration) {
    return std::vector<float>(static_cast<std::size_t>(std::lround(duration * 16000)), 0.01f);
}

TEST(Qwen3StreamingManager, TranscribesOnceEnoughNewAudioHasCome) {
    testsupport::CapturingLog log;
    Qwen3StreamingManager streaming(qwen3test::loadedManager());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(streaming.addAudio(seconds(0.5)));
    EXPECT_EQ(streaming.currentTranscript(), "");
    const auto result = streaming.addAudio(seconds(0.5));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->transcript, "Hello world");
    EXPECT_EQ(result->audioDuration, 2.0);
    EXPECT_FALSE(result->isFinal);
    EXPECT_EQ(streaming.currentTranscript(), "Hello world");
    EXPECT_TRUE(log.hasMessage("Streaming update: 2.0s audio -> \"Hello world...\""));

    // The counter starts again: 1.5 s of new audio is not enough, 2 s is, with the language now set.
    Qwen3StreamingConfig english;
    english.language = korvane::Qwen3AsrConfig::Language::english;
    streaming.configure(english);
    EXPECT_FALSE(streaming.addAudio(seconds(1.5)));
    EXPECT_EQ(streaming.currentAudioDuration(), 3.5);
    EXPECT_TRUE(streaming.addAudio(seconds(0.5)));
    EXPECT_EQ(qwen3test::transcriptionPrompts(log), (std::vector<std::string>{"41", "75"}));  // 26 and 52 audio vectors
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.subsystem, "Korvane");
    EXPECT_TRUE(log.stderrLines().empty());
}

TEST(Qwen3StreamingManager, CutsTheBufferToItsLastSecondsBeforeTranscribing) {
    testsupport::CapturingLog log;
    Qwen3StreamingManager streaming(qwen3test::loadedManager());
    const auto result = streaming.addAudio(seconds(31));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->audioDuration, 30.0);
    EXPECT_TRUE(log.hasMessage("Trimmed 16000 samples to stay under 30.000000s limit"));
    EXPECT_EQ(qwen3test::transcriptionPrompts(log), (std::vector<std::string>{"405"}));

    // Between transcriptions the buffer may hold more than the cap.
    Qwen3StreamingConfig small{1.0, 2.0, 1.0, std::nullopt};
    streaming.configure(small);
    EXPECT_FALSE(streaming.addAudio(seconds(1.5)));
    EXPECT_EQ(streaming.currentAudioDuration(), 31.5);
}

TEST(Qwen3StreamingManager, FinishesWithTheLastTranscriptOrANewOne) {
    testsupport::CapturingLog log;
    Qwen3StreamingManager streaming(qwen3test::loadedManager());
    ASSERT_TRUE(streaming.addAudio(seconds(2)));
    // Nothing new: no transcription, the last transcript comes back and the manager is empty.
    auto final = streaming.finish();
    EXPECT_EQ(final.transcript, "Hello world");
    EXPECT_EQ(final.audioDuration, 2.0);
    EXPECT_TRUE(final.isFinal);
    EXPECT_EQ(qwen3test::transcriptionPrompts(log).size(), 1u);
    EXPECT_EQ(streaming.currentAudioDuration(), 0.0);
    EXPECT_EQ(streaming.currentTranscript(), "");
    EXPECT_TRUE(log.hasMessage("Streaming finished: 2.0s audio"));

    // Below the minimum: no transcription.
    EXPECT_FALSE(streaming.addAudio(seconds(0.5)));
    final = streaming.finish();
    EXPECT_EQ(final.transcript, "");
    EXPECT_EQ(final.audioDuration, 0.5);
    EXPECT_EQ(qwen3test::transcriptionPrompts(log).size(), 1u);

    // New audio at or above the minimum is transcribed, without the cap.
    streaming.configure({1.0, 5.0, 1.0, std::nullopt});
    EXPECT_FALSE(streaming.addAudio(std::vector<float>(160 * 100 + 160 * 8, 0.01f)));
    final = streaming.finish();
    EXPECT_EQ(final.transcript, "");  // 14 audio vectors: the script that ends at once
    EXPECT_EQ(qwen3test::transcriptionPrompts(log), (std::vector<std::string>{"41", "29"}));
}

TEST(Qwen3StreamingManager, ResetEmptiesEverything) {
    Qwen3StreamingManager streaming(qwen3test::loadedManager());
    testsupport::CapturingLog quiet;
    ASSERT_TRUE(streaming.addAudio(seconds(2)));
    EXPECT_FALSE(streaming.addAudio(seconds(1)));
    streaming.reset();
    EXPECT_EQ(streaming.currentTranscript(), "");
    EXPECT_EQ(streaming.currentAudioDuration(), 0.0);
    // The counter went back to 0 as well: 1.5 s more is not enough.
    EXPECT_FALSE(streaming.addAudio(seconds(1.5)));
}

TEST(Qwen3StreamingManager, AFailedTranscriptionKeepsTheStateForTheNextTry) {
    auto asr = std::make_shared<korvane::Qwen3AsrManager>();
    Qwen3StreamingManager streaming(asr);
    EXPECT_EQ(thrownError<Qwen3AsrError>([&] { streaming.addAudio(seconds(2)); }).description(), "Generation failed: Models not loaded");
    EXPECT_EQ(streaming.currentAudioDuration(), 2.0);
    EXPECT_EQ(thrownError<Qwen3AsrError>([&] { streaming.finish(); }).description(), "Generation failed: Models not loaded");
    EXPECT_EQ(streaming.currentAudioDuration(), 2.0);

    testsupport::CapturingLog quiet;
    asr->loadModels(qwen3test::downloadedFolder(), platform::ml::ComputeUnits::cpuOnly);
    const auto retried = streaming.addAudio({});
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->transcript, "Hello world");
}

TEST(Qwen3StreamingManager, RefusesSampleCountsThatAreNoNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Qwen3StreamingConfig cases[] = {
        {nan, 2.0, 30.0, std::nullopt},  {1.0, 2.0, inf, std::nullopt},  {-inf, 2.0, 30.0, std::nullopt},
        {1.0, 2.0, 1e300, std::nullopt}, {1.0, 2.0, 6e14, std::nullopt},  // 9.6e18 samples: past the 64-bit integers
    };
    auto asr = std::make_shared<korvane::Qwen3AsrManager>();
    Qwen3StreamingManager streaming(asr);
    for (const auto& config : cases) {
        EXPECT_THROW(Qwen3StreamingManager(asr, config), std::invalid_argument);
        EXPECT_THROW(streaming.configure(config), std::invalid_argument);
    }
    EXPECT_NO_THROW(streaming.configure({0.0, 0.0, 5e14, std::nullopt}));
}

}  // namespace
