#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/TdtFakeModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/lseend/LSEENDDiarizer.h"
#include "korvane/diarizer/lseend/LSEENDFixtures.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/OfflineFixtures.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/diarizer/sortformer/SortformerFixtures.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "korvane/shared/AudioStream.h"
#include "korvane/vad/ScriptedDetector.h"
#include "korvane/vad/VadManager.h"
#include "platform/audio/SampleBuffer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using namespace korvane;
namespace fs = std::filesystem;
namespace fx = audiofixtures;

namespace {

std::string refusal(const std::string& rate) {
    return "Audio conversion failed: The sample rate " + rate + " Hz is below the lowest supported rate of 1000 Hz.";
}

std::string aboveRefusal(const std::string& rate) {
    return "Audio conversion failed: The sample rate " + rate + " Hz is above the highest supported rate of 768000 Hz.";
}

}  // namespace

// A header may declare any rate, and resampling from 1 Hz to 16 kHz multiplies the audio by
// 16,000: once a 40 KB file took gigabytes of memory and of temporary file on the disk-backed
// path. Every file path of the package refuses a rate below 1000 Hz, or above 768 kHz up to the
// highest a file can declare, with the converter's error before it converts anything, and leaves
// nothing in the temporary folder; from 1000 Hz to 768 kHz a file converts as before (each
// path's view of the converted length, to its own resolution).
TEST(ConvertibleRate, EveryFilePathRefusesRatesBelow1000HzOrBeyond768kHz) {
    testsupport::TemporaryDirectory files, temporary, models;
    ASRConfig::Parameters asrParameters;
    asrParameters.streamingThreshold = 16000;  // every file of a second or more goes disk-backed
    auto asr = std::make_shared<AsrManager>(
        ASRConfig(asrParameters), tdttest::makeModelSet(AsrModelVersion::v3, {}, [](int) { return tdttest::JointReply(); }).models);
    auto offline = std::make_shared<OfflineDiarizerManager>(offlinetests::tinyConfig());
    offline->initialize(offlinetests::tinyModels(models.path()));
    auto sortformer = std::make_shared<SortformerDiarizer>();
    sortformer->initialize(
        SortformerModels(SortformerConfig::defaultConfig(),
                         sortformertest::scriptedModel(sortformertest::suffixedOutputs(),
                                                       [](const auto& inputs) { return sortformertest::constantOutputs(inputs, 0.1f); }),
                         0));
    auto lseend = std::make_shared<LSEENDDiarizer>(lseendtest::tinyModel(), std::nullopt);
    auto vad = std::make_shared<VadManager>(VadConfig::defaultConfig(), vadtests::ScriptedDetector({0.5f}).model);
    // Only now: the speech synthesiser that makes the voices the tiny LS-EEND model learns from
    // may leave a sound-server folder in the temporary folder.
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());

    struct Path {
        const char* name;
        std::function<double(const fs::path&)> seconds;  // of converted audio, as the path reports it
        double resolution;                               // of that report
        // Shorter audio is converted but not analysed: refused with this text, or none reported.
        double shortest;
        std::string tooShort;
    };
    const Path paths[] = {
        {"AudioConverter::resampleAudioFile",
         [](const auto& file) { return static_cast<double>(AudioConverter().resampleAudioFile(file).size()) / 16000; }, 0.001, 0, ""},
        {"AudioSourceFactory::makeDiskBackedSource",
         [](const auto& file) {
             const auto made = AudioSourceFactory().makeDiskBackedSource(file, 16000);
             made.source.cleanup();
             return static_cast<double>(made.source.sampleCount()) / 16000;
         },
         0.001, 0, ""},
        {"AsrManager",
         [=](const auto& file) {
             TdtDecoderState state(2);
             return asr->transcribe(file, state).duration;
         },
         0.001, 1.0, ASRError::invalidAudioData().description()},
        {"OfflineDiarizerManager",
         [=](const auto& file) {
             int chunks = 0;
             offline->process(file, [&](int, int total) { chunks = total; });
             return chunks * 0.5;  // steps of half a window
         },
         0.5, 1.0, "No speech detected in audio"},
        {"SortformerDiarizer",
         [=](const auto& file) {
             std::int64_t samples = 0;
             sortformer->processComplete(file, std::nullopt, true,
                                         [&](std::int64_t, std::int64_t total, std::int64_t) { samples = total; });
             return static_cast<double>(samples) / 16000;
         },
         0.001, 1.0, ""},
        {"LSEENDDiarizer",
         [=](const auto& file) {
             // In steps of a second, less the 0.7 s of right context drained with silence at the end.
             return lseend->processComplete(file, std::nullopt, true, {})->duration() - 0.7;
         },
         1.0, 0, ""},
        {"VadManager", [=](const auto& file) { return static_cast<double>(vad->process(file).size()) * 4096 / 16000; }, 4096.0 / 16000, 0,
         ""},
    };

    // The refusal of each rate, or none; the audio library reads a WAV header's rate up to 2^31 - 1.
    const std::pair<double, std::string> rates[] = {
        {1, refusal("1")},
        {999, refusal("999")},
        {1000, ""},
        {8000, ""},
        {768000, ""},
        {768001, aboveRefusal("768001")},
        {2147483647, aboveRefusal("2147483647")},
    };
    for (const auto& [rate, refused] : rates) {
        for (const std::size_t channels : {1, 2}) {
            for (const std::size_t frames : {20, 10000}) {
                const fs::path file = files.path() / "audio.wav";
                // A steady level, which the offline pipeline's tiny models take for a voice at any rate.
                fx::writeFile(file, std::vector<std::vector<float>>(channels, std::vector<float>(frames, 0.25f)), rate);
                const double seconds = static_cast<double>(frames) / rate;
                for (const Path& path : paths) {
                    SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(frames) + " frames of " + std::to_string(channels) +
                                 " channels at " + std::to_string(rate) + " Hz");
                    if (!refused.empty()) {
                        const auto error = testsupport::thrownError<AudioConverterError>([&] { path.seconds(file); });
                        EXPECT_EQ(error.kind(), AudioConverterError::Kind::conversionFailed);
                        EXPECT_EQ(error.description(), refused);
                    } else if (seconds < path.shortest && !path.tooShort.empty()) {
                        EXPECT_EQ(testsupport::thrownError<platform::Error>([&] { path.seconds(file); }).description(), path.tooShort);
                    } else {
                        EXPECT_NEAR(path.seconds(file), seconds < path.shortest ? 0 : seconds, path.resolution);
                    }
                    EXPECT_TRUE(fs::is_empty(temporary.path()));
                }
            }
        }
    }
}

// Live buffers are refused the same way, before any of their audio is kept: the converter's
// buffers, the chunked stream's writes and the streaming recognizers' buffer. So are buffers that
// declare a rate beyond any audio's, on which the resampler's set-up once ran without end.
TEST(ConvertibleRate, BuffersBelow1000HzOrBeyond768kHzAreRefusedBeforeTheyAreKept) {
    const std::pair<double, std::string> rates[] = {
        {999.5, refusal("999.5")},
        {768000.5, aboveRefusal("768000.5")},
        {1e15, aboveRefusal("1000000000000000")},
        {1e300, aboveRefusal("1e+300")},
        {std::numeric_limits<double>::max(), aboveRefusal("1.7976931348623157e+308")},
    };
    for (const auto& [rate, refused] : rates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const auto buffer = fx::buffer({fx::sine(220, 1000, 500, 0.3), fx::sine(220, 1000, 500, 0.3)}, rate);
        AudioStream stream(0.01, std::nullopt, 0, AudioStreamChunkingStrategy::useFixedSkip,
                           AudioStreamStartupStrategy::waitForFullChunk, 16000);
        std::vector<float> kept;
        const std::pair<const char*, std::function<void()>> entries[] = {
            {"resampleBuffer", [&] { AudioConverter().resampleBuffer(buffer); }},
            {"resampleSampleBuffer", [&] { AudioConverter().resampleSampleBuffer(platform::audio::SampleBuffer::of(buffer)); }},
            {"AudioStream buffer", [&] { stream.write(buffer); }},
            {"AudioStream sample buffer", [&] { stream.write(platform::audio::SampleBuffer::of(buffer)); }},
            {"streaming appendAudio", [&] { StreamingAsrUtils::appendAudio(buffer, AudioConverter(), kept); }},
        };
        for (const auto& [name, entry] : entries) {
            SCOPED_TRACE(name);
            EXPECT_EQ(testsupport::thrownError<AudioConverterError>(entry).description(), refused);
        }
        EXPECT_FALSE(stream.readChunkIfAvailable());
        EXPECT_TRUE(kept.empty());
        // A rate outside the range is only refused where it would be resampled.
        EXPECT_EQ(AudioConverter(rate).resampleBuffer(buffer).size(), 500u);
    }
}
