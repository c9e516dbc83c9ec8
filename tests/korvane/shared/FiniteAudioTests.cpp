#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "korvane/asr/cohere/CohereMelSpectrogram.h"
#include "korvane/asr/cohere/CoherePipeline.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnManager.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/TdtFakeModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/asr/qwen3/Qwen3LogMel.h"
#include "korvane/asr/qwen3/Qwen3StreamingManager.h"
#include "korvane/diarizer/core/DiarizerManager.h"
#include "korvane/diarizer/lseend/LSEENDDiarizer.h"
#include "korvane/diarizer/lseend/LSEENDFixtures.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "korvane/diarizer/offline/OfflineFixtures.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/shared/FiniteAudioSampleSource.h"
#include "korvane/vad/VadManager.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/ml/FunctionModel.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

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

// A model that is never run, announcing the tiny LS-EEND geometry: enough for the diarizer to
// start a recording and read a file.
std::shared_ptr<LSEENDModel> unrunLSEENDModel() {
    platform::ml::ModelDescription description;
    description.userDefinedMetadata["config"] = lseendtest::metadataJSON();
    return std::make_shared<LSEENDModel>(std::make_shared<platform::ml::FunctionModel>(
        description, [](const platform::ml::FeatureProvider&, platform::ml::ModelState*) -> platform::ml::DictionaryFeatureProvider {
            throw std::logic_error("the model ran");
        }));
}

}  // namespace

TEST(FiniteAudio, FindsTheFirstBadSampleAndSilencesEvery) {
    const float beyond = std::nextafter(maxSampleMagnitude, infinity);
    std::vector<float> samples = {0, 1, -maxSampleMagnitude, maxSampleMagnitude, notANumber, 2, -infinity, infinity, beyond, -1e38f};
    EXPECT_EQ(firstUnusableSample(samples), 4u);
    EXPECT_EQ(firstUnusableSample(std::span(samples).first(4)), std::nullopt);
    EXPECT_EQ(firstUnusableSample(std::span(samples).last(2)), 0u);
    EXPECT_EQ(firstUnusableSample({}), std::nullopt);
    // Past the first block of the search too.
    std::vector<float> long_(5000, 0.25f);
    long_[4321] = 1e38f;
    EXPECT_EQ(firstUnusableSample(long_), 4321u);
    EXPECT_EQ(silenceUnusableSamples(samples), 5u);
    EXPECT_EQ(samples, (std::vector<float>{0, 1, -maxSampleMagnitude, maxSampleMagnitude, 0, 2, 0, 0, 0, 0}));
}

// A checked view over a source names a bad sample by its index in the source, whatever window
// the reader asked for, and passes good windows through as they are.
TEST(FiniteAudio, ACheckedSampleSourceRefusesWhatItCopies) {
    std::vector<float> samples(100, 0.5f);
    samples[60] = notANumber;
    const ArrayAudioSampleSource array(samples);
    const FiniteAudioSampleSource checked(array);
    EXPECT_EQ(checked.sampleCount(), 100);

    std::vector<float> window(20, -7.0f);
    checked.copySamples(window.data(), -5, 20);  // five zeros, then samples 0 to 14
    EXPECT_EQ(window, [] {
        std::vector<float> expected(5, 0.0f);
        expected.resize(20, 0.5f);
        return expected;
    }());
    window.assign(20, -7.0f);
    checked.copySamples(window.data(), 95, 20);  // samples past the end are left alone
    EXPECT_EQ(window[4], 0.5f);
    EXPECT_EQ(window[5], -7.0f);

    for (const auto& range : {std::pair<std::int64_t, std::int64_t>{50, 20}, {60, 1}, {55, 100}}) {
        const std::int64_t offset = range.first, count = range.second;
        SCOPED_TRACE(offset);
        window.assign(static_cast<std::size_t>(count), 0.0f);
        const auto error = testsupport::thrownError<NonFiniteAudioError>([&] { checked.copySamples(window.data(), offset, count); });
        EXPECT_EQ(error.index(), 60u);
    }
}

// Every entry point that takes audio, as samples, buffers, files or sample sources, refuses a
// NaN, an infinity or a sample too large to analyse with the first bad sample's index, before
// it runs a model or keeps any of the audio: once they gave NaN voice-activity probabilities,
// dropped diarization segments and a normal-looking spectrogram of all-NaN audio. The file paths
// find it in the converted audio and leave no temporary file behind; a sample source is checked
// as the windows are read.
TEST(FiniteAudio, RecognizersVoiceActivityAndDiarizersRefuseNonFiniteAudio) {
    using Entry = std::function<void(std::span<const float>)>;
    testsupport::TemporaryDirectory files, temporary, models;
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());
    // The audio as a 16 kHz file of 32-bit floats, which hold NaN and infinities as they are.
    const auto file = [&](std::span<const float> audio) {
        const auto path = files.path() / "audio.wav";
        audiofixtures::writeFile(path, {{audio.begin(), audio.end()}}, 16000, platform::audio::CommonFormat::float32);
        return path;
    };
    const auto buffer = [](std::span<const float> audio) { return audiofixtures::buffer({{audio.begin(), audio.end()}}, 16000); };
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
    auto cohere =
        std::make_shared<CoherePipeline>(CohereMelSpectrogram({16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 0x1p-24f, 1e-5f}));
    auto mandarin = std::make_shared<CtcZhCnManager>(CtcZhCnModels{}, CtcZhCnManager::defaultMaxAudioSamples, 16000);
    auto spotter = CtcKeywordSpotter::make(CtcModels{}, 1);
    auto diarizer = std::make_shared<DiarizerManager>();
    auto offline = std::make_shared<OfflineDiarizerManager>(OfflineDiarizerConfig());
    auto loadedOffline = std::make_shared<OfflineDiarizerManager>(offlinetests::tinyConfig());
    loadedOffline->initialize(offlinetests::tinyModels(models.path()));
    auto sortformer = std::make_shared<SortformerDiarizer>();
    auto lseend = std::make_shared<LSEENDDiarizer>();
    auto loadedLSEEND = std::make_shared<LSEENDDiarizer>(unrunLSEENDModel(), std::nullopt);
    const std::vector<Family> families = {
        {"voice activity",
         {{"process", [=](auto audio) { vad->process(audio); }},
          {"process a file", [=](auto audio) { vad->process(file(audio)); }},
          {"process a buffer", [=](auto audio) { vad->process(buffer(audio)); }},
          {"processChunk", [=](auto audio) { vad->processChunk(audio); }},
          {"segmentSpeech", [=](auto audio) { vad->segmentSpeech(audio, VadSegmentationConfig::defaultConfig()); }},
          {"processStreamingChunk",
           [=](auto audio) {
               vad->processStreamingChunk(audio, VadStreamState::initial(), VadSegmentationConfig::defaultConfig(), true, 1);
           }}}},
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
         {{"transcribe",
           [=](auto audio) {
               TdtDecoderState state(2);
               parakeet->transcribe(std::vector<float>(audio.begin(), audio.end()), state);
           }},
          {"transcribe a file",
           [=](auto audio) {
               TdtDecoderState state(2);
               parakeet->transcribe(file(audio), state);
           }},
          {"transcribe a buffer",
           [=](auto audio) {
               TdtDecoderState state(2);
               parakeet->transcribe(buffer(audio), state);
           }},
          {"transcribeWithState",
           [=](auto audio) {
               TdtDecoderState state(2);
               parakeet->transcribeWithState(std::vector<float>(audio.begin(), audio.end()), state);
           }},
          {"transcribeDiskBacked",
           [=](auto audio) {
               TdtDecoderState state(2);
               loadedParakeet->transcribeDiskBacked(file(audio), state);
           }},
          {"streaming appendAudio",
           [=](auto audio) {
               std::vector<float> kept;
               try {
                   StreamingAsrUtils::appendAudio(buffer(audio), AudioConverter(16000.0), kept);
               } catch (...) {
                   EXPECT_TRUE(kept.empty());
                   throw;
               }
           }},
          {"keyword spotting", [=](auto audio) { spotter->spotKeywordsWithLogProbs(audio, CustomVocabularyContext{}, std::nullopt); }}}},
        {"Cohere",
         {{"transcribe", [=](auto audio) { cohere->transcribe(audio, {}, CohereAsrConfig::Language::english, 8, 1, 0); }},
          {"transcribeLong", [=](auto audio) { cohere->transcribeLong(audio, {}, CohereAsrConfig::Language::english, 8, 1, 0); }}}},
        {"Mandarin CTC",
         {{"transcribe", [=](auto audio) { mandarin->transcribe(audio); }},
          {"transcribe a file", [=](auto audio) { mandarin->transcribe(file(audio)); }}}},
        {"pyannote diarizer",
         {{"performCompleteDiarization", [=](auto audio) { diarizer->performCompleteDiarization(audio); }},
          {"extractSpeakerEmbedding", [=](auto audio) { diarizer->extractSpeakerEmbedding(audio); }}}},
        {"offline diarizer",
         {{"process", [=](auto audio) { offline->process(std::vector<float>(audio.begin(), audio.end())); }},
          {"process a file", [=](auto audio) { offline->process(file(audio)); }},
          {"process a sample source",
           [=](auto audio) {
               loadedOffline->process(ArrayAudioSampleSource({audio.begin(), audio.end()}), 0);
           }}}},
        {"Sortformer",
         {{"addAudio", [=](auto audio) { sortformer->addAudio(audio, std::nullopt); }},
          {"process", [=](auto audio) { sortformer->process(audio, std::nullopt); }},
          {"processComplete", [=](auto audio) { sortformer->processComplete(audio, 8000.0, std::nullopt, true, {}); }},
          {"processComplete a file", [=](auto audio) { sortformer->processComplete(file(audio), std::nullopt, true, {}); }},
          {"enrollSpeaker", [=](auto audio) { sortformer->enrollSpeaker(audio, std::nullopt, "a", false); }}}},
        {"LS-EEND",
         {{"addAudio", [=](auto audio) { lseend->addAudio(audio, std::nullopt); }},
          {"process", [=](auto audio) { lseend->process(audio, std::nullopt); }},
          {"processComplete", [=](auto audio) { lseend->processComplete(audio, std::nullopt, std::nullopt, true, {}); }},
          {"processComplete a file", [=](auto audio) { loadedLSEEND->processComplete(file(audio), std::nullopt, true, {}); }},
          {"enrollSpeaker", [=](auto audio) { lseend->enrollSpeaker(audio, std::nullopt, "a", false); }}}},
    };
    const std::string notFinite = " is not a finite number";
    const struct {
        const char* what;
        std::vector<float> audio;
        std::size_t index;
        std::string says;
    } shapes[] = {
        {"all NaN", audioWith(notANumber, std::nullopt), 0, notFinite},
        {"an infinity inside", audioWith(infinity, 17), 17, notFinite},
        {"NaN from sample 100 on",
         [] {
             auto audio = audioWith(0.01f, 0);
             std::fill(audio.begin() + 100, audio.begin() + 140, notANumber);
             return audio;
         }(),
         100, notFinite},
        {"a huge sample", audioWith(1e38f, 2500), 2500,
         " is 1e+38, too large to analyse: a sample's magnitude is at most 4294967296 (full scale is 1)"},
        {"a negative infinity last", audioWith(-infinity, 31999), 31999, notFinite},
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
                    EXPECT_EQ(error.description(), "Audio sample " + std::to_string(shape.index) + shape.says);
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "another error: " << error.what();
                }
                EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
            }
        }
    }
}

// A file at another rate than the analyser's is checked before it is converted: a resampler
// would move a bad sample's index, spread a NaN backwards and scale a huge sample into the bound,
// and a mix of channels would halve one.
TEST(FiniteAudio, FilePathsNameTheBadSampleByItsIndexInTheFile) {
    testsupport::TemporaryDirectory files, temporary;
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());
    auto sortformer = std::make_shared<SortformerDiarizer>();
    auto offline = std::make_shared<OfflineDiarizerManager>(OfflineDiarizerConfig());
    auto lseend = std::make_shared<LSEENDDiarizer>(unrunLSEENDModel(), std::nullopt);
    const std::pair<const char*, std::function<void(const std::filesystem::path&)>> paths[] = {
        {"disk-backed source", [](const auto& file) { AudioSourceFactory().makeDiskBackedSource(file, 16000); }},
        {"LS-EEND", [=](const auto& file) { lseend->processComplete(file, std::nullopt, true, {}); }},
        {"Sortformer", [=](const auto& file) { sortformer->processComplete(file, std::nullopt, true, {}); }},
        {"offline diarizer", [=](const auto& file) { offline->process(file); }},
    };
    const auto quiet = [](std::size_t from, std::size_t to, float bad) {
        std::vector<float> samples(8000, 0.01f);
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.begin() + static_cast<std::ptrdiff_t>(to), bad);
        return samples;
    };
    const std::string notFinite = " is not a finite number";
    const std::string tooLarge = " is 4.3e+09, too large to analyse: a sample's magnitude is at most 4294967296 (full scale is 1)";
    const struct {
        const char* what;
        std::vector<std::vector<float>> channels;
        std::size_t index;
        std::string says;
    } shapes[] = {
        {"NaN at 5000", {quiet(5000, 5001, notANumber)}, 5000, notFinite},
        {"NaN at 100 to 139", {quiet(100, 140, notANumber)}, 100, notFinite},
        {"a huge sample", {quiet(2500, 2501, 4.3e9f)}, 2500, tooLarge},
        {"a huge sample in the right channel", {quiet(0, 0, 0), quiet(700, 701, 4.3e9f)}, 700, tooLarge},
    };
    for (const double rate : {16000.0, 44100.0, 48000.0}) {
        for (const auto& shape : shapes) {
            const auto file = files.path() / "audio.wav";
            audiofixtures::writeFile(file, shape.channels, rate, platform::audio::CommonFormat::float32);
            for (const auto& entry : paths) {
                const auto& read = entry.second;
                SCOPED_TRACE(std::string(entry.first) + " at " + std::to_string(rate) + " Hz, " + shape.what);
                const auto error = testsupport::thrownError<NonFiniteAudioError>([&] { read(file); });
                EXPECT_EQ(error.index(), shape.index);
                EXPECT_EQ(error.description(), "Audio sample " + std::to_string(shape.index) + shape.says);
                EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
            }
        }
    }
}

// The bound on sample magnitudes is where every front end still gives numbers: a full-scale
// square wave at the bound keeps the features finite, while 1e38 already overflows a power
// spectrum into infinities.
TEST(FiniteAudio, FrontEndsStayFiniteUpToTheBound) {
    std::vector<float> loud(32000);
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 3) % 2 ? maxSampleMagnitude : -maxSampleMagnitude;
    const auto allFinite = [](const auto& values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    const auto rowsFinite = [&](const std::vector<std::vector<float>>& rows) {
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), allFinite);
    };

    // The diarizers' and the end-of-utterance recognizer's log-mel front end.
    const auto melFrontEnd = SortformerFeatureLoader::makeMelSpectrogram();
    auto& mel = *melFrontEnd;
    EXPECT_TRUE(allFinite(mel.computeFlat(loud).mel));
    EXPECT_TRUE(allFinite(mel.computeFlatTransposed(loud).mel));
    EXPECT_TRUE(rowsFinite(Qwen3LogMel().compute(loud)));
    EXPECT_TRUE(rowsFinite(CohereMelSpectrogram({16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 0x1p-24f, 1e-5f}).compute(loud).mel));

    std::vector<float> huge(loud.size());
    std::transform(loud.begin(), loud.end(), huge.begin(), [](float v) { return v > 0 ? 1e38f : -1e38f; });
    EXPECT_FALSE(allFinite(mel.computeFlat(huge).mel));
}
