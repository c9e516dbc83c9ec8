#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/TdtFakeModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/asr/qwen3/Qwen3LogMel.h"
#include "korvane/asr/qwen3/Qwen3StreamingManager.h"
#include "korvane/diarizer/core/DiarizerManager.h"
#include "korvane/diarizer/lseend/LSEENDDiarizer.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/vad/VadManager.h"
#include "platform/audio/PcmBuffer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Two seconds of quiet audio at 16 kHz with one bad sample at `index`, or all NaN.
std::vector<float> audioWith(float bad, std::optional<std::size_t> index) {
    std::vector<float> audio(32000, index ? 0.01f : bad);
    if (index) audio[*index] = bad;
    return audio;
}

}  // namespace

TEST(FiniteAudio, FindsTheFirstBadSampleAndSilencesEvery) {
    std::vector<float> samples = {0, 1, -1, notANumber, 2, -infinity, infinity};
    EXPECT_EQ(firstNonFiniteSample(samples), 3u);
    EXPECT_EQ(firstNonFiniteSample(std::span(samples).first(3)), std::nullopt);
    EXPECT_EQ(firstNonFiniteSample({}), std::nullopt);
    EXPECT_EQ(silenceNonFiniteSamples(samples), 3u);
    EXPECT_EQ(samples, (std::vector<float>{0, 1, -1, 0, 2, 0, 0}));
}

// Every entry point that takes audio refuses a NaN or an infinity with the first bad sample's
// index, before it runs a model or keeps any of the audio: once they gave NaN voice-activity
// probabilities, dropped diarization segments and a normal-looking spectrogram of all-NaN audio.
// The long-file paths find it while converting the file, and leave no temporary file behind.
TEST(FiniteAudio, RecognizersVoiceActivityAndDiarizersRefuseNonFiniteAudio) {
    using Entry = std::function<void(std::span<const float>)>;
    testsupport::TemporaryDirectory files, temporary;
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());
    // The audio as a 16 kHz file of 32-bit floats, which hold NaN and infinities as they are.
    const auto file = [&](std::span<const float> audio) {
        const auto path = files.path() / "audio.wav";
        audiofixtures::writeFile(path, {{audio.begin(), audio.end()}}, 16000, platform::audio::CommonFormat::float32);
        return path;
    };
    struct Family {
        const char* name;
        std::vector<std::pair<const char*, Entry>> entries;
    };
    auto vad = std::make_shared<VadManager>(VadConfig::defaultConfig(), std::shared_ptr<const platform::ml::Model>());
    auto qwen3 = std::make_shared<Qwen3AsrManager>();
    auto qwen3Streaming = std::make_shared<Qwen3StreamingManager>(qwen3);
    auto logMel = std::make_shared<Qwen3LogMel>();
    auto parakeet = std::make_shared<AsrManager>();
    auto loadedParakeet = std::make_shared<AsrManager>(
        ASRConfig::defaultConfig(), tdttest::makeModelSet(AsrModelVersion::v3, {}, [](int) { return tdttest::JointReply(); }).models);
    auto diarizer = std::make_shared<DiarizerManager>();
    auto offline = std::make_shared<OfflineDiarizerManager>(OfflineDiarizerConfig());
    auto sortformer = std::make_shared<SortformerDiarizer>();
    auto lseend = std::make_shared<LSEENDDiarizer>();
    const std::vector<Family> families = {
        {"voice activity",
         {{"process", [=](auto audio) { vad->process(audio); }},
          {"processChunk", [=](auto audio) { vad->processChunk(audio); }},
          {"segmentSpeech", [=](auto audio) { vad->segmentSpeech(audio, VadSegmentationConfig::defaultConfig()); }},
          {"processStreamingChunk",
           [=](auto audio) { vad->processStreamingChunk(audio, VadStreamState::initial(), VadSegmentationConfig::defaultConfig(), true, 1); }}}},
        {"Qwen3",
         {{"log-mel spectrogram", [=](auto audio) { logMel->compute(audio); }},
          {"transcribe", [=](auto audio) { qwen3->transcribe(audio, std::nullopt, 8); }},
          {"streaming addAudio",
           [=](auto audio) {
               try {
                   qwen3Streaming->addAudio(audio);
               } catch (...) {
                   EXPECT_EQ(qwen3Streaming->currentAudioDuration(), 0) << "nothing of the refused audio is kept";
                   throw;
               }
           }}}},
        {"Parakeet",
         {{"transcribe", [=](auto audio) {
               TdtDecoderState state(2);
               parakeet->transcribe(std::vector<float>(audio.begin(), audio.end()), state);
           }},
          {"transcribeDiskBacked", [=](auto audio) {
               TdtDecoderState state(2);
               loadedParakeet->transcribeDiskBacked(file(audio), state);
           }},
          {"streaming appendAudio", [](auto audio) {
               platform::audio::PcmBuffer buffer(*platform::audio::AudioFormat::standard(16000, 1), static_cast<std::uint32_t>(audio.size()));
               std::copy(audio.begin(), audio.end(), buffer.floatChannelData(0));
               buffer.setFrameLength(static_cast<std::uint32_t>(audio.size()));
               std::vector<float> kept;
               try {
                   StreamingAsrUtils::appendAudio(buffer, AudioConverter(16000.0), kept);
               } catch (...) {
                   EXPECT_TRUE(kept.empty());
                   throw;
               }
           }}}},
        {"pyannote diarizer",
         {{"performCompleteDiarization", [=](auto audio) { diarizer->performCompleteDiarization(audio); }},
          {"extractSpeakerEmbedding", [=](auto audio) { diarizer->extractSpeakerEmbedding(audio); }}}},
        {"offline diarizer",
         {{"process", [=](auto audio) { offline->process(std::vector<float>(audio.begin(), audio.end())); }},
          {"process a file", [=](auto audio) { offline->process(file(audio)); }}}},
        {"Sortformer",
         {{"addAudio", [=](auto audio) { sortformer->addAudio(audio, std::nullopt); }},
          {"process", [=](auto audio) { sortformer->process(audio, std::nullopt); }},
          {"processComplete", [=](auto audio) { sortformer->processComplete(audio, 8000.0, std::nullopt, true, {}); }},
          {"enrollSpeaker", [=](auto audio) { sortformer->enrollSpeaker(audio, std::nullopt, "a", false); }}}},
        {"LS-EEND",
         {{"addAudio", [=](auto audio) { lseend->addAudio(audio, std::nullopt); }},
          {"process", [=](auto audio) { lseend->process(audio, std::nullopt); }},
          {"processComplete", [=](auto audio) { lseend->processComplete(audio, std::nullopt, std::nullopt, true, {}); }},
          {"enrollSpeaker", [=](auto audio) { lseend->enrollSpeaker(audio, std::nullopt, "a", false); }}}},
    };
    const struct {
        const char* what;
        std::vector<float> audio;
        std::size_t index;
    } shapes[] = {
        {"all NaN", audioWith(notANumber, std::nullopt), 0},
        {"an infinity inside", audioWith(infinity, 17), 17},
        {"a negative infinity last", audioWith(-infinity, 31999), 31999},
    };
    for (const auto& family : families) {
        for (const auto& [entryName, entry] : family.entries) {
            for (const auto& shape : shapes) {
                SCOPED_TRACE(std::string(family.name) + " " + entryName + ", " + shape.what);
                try {
                    entry(shape.audio);
                    ADD_FAILURE() << "accepted";
                } catch (const NonFiniteAudioError& error) {
                    EXPECT_EQ(error.index(), shape.index);
                    EXPECT_EQ(error.description(), "Audio sample " + std::to_string(shape.index) + " is not a finite number");
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "another error: " << error.what();
                }
                EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
            }
        }
    }
}
