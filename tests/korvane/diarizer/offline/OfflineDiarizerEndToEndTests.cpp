#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "OfflineFixtures.h"
#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/offline/OfflineDiarizerManager.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/diarization/TwoVoices.h"

namespace diarization = testsupport::diarization;

namespace {

// A mono 16-bit WAV file at 16 kHz.
void writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::string bytes = "RIFF";
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(16000, 4), put(32000, 4), put(2, 2), put(16, 2);
    bytes += "data";
    put(data, 4);
    for (float sample : samples) put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767)), 2);
    platform::sys::writeFileAtomically(path, bytes);
}

// The single-window segmentation program run window by window over a batch, as the offline stage
// hands it up to 32 windows at once.
std::shared_ptr<platform::ml::Model> batchedSegmentation(std::shared_ptr<platform::ml::Model> single) {
    constexpr std::size_t window = 160000, frames = diarization::frames;
    return offlinetests::scriptedModel(
        {{"audio", offlinetests::constraint({std::nullopt, 1, window}, {{1, 32}, {1, 1}, {window, window}})}},
        {{"segments", platform::ml::FeatureType::multiArray}}, [single](const platform::ml::FeatureProvider& input) {
            const auto audio = *input.featureValue("audio")->multiArrayValue();
            const std::size_t n = audio.shape()[0];
            platform::ml::MultiArray segments({n, frames, 7}, platform::ml::MultiArrayDataType::float32);
            for (std::size_t i = 0; i < n; ++i) {
                platform::ml::MultiArray row({1, 1, window}, platform::ml::MultiArrayDataType::float32);
                for (std::size_t k = 0; k < window; ++k) row.setValue(k, audio.value(i * window + k));
                const auto output = single->predict(platform::ml::DictionaryFeatureProvider({{"audio", row}}));
                const auto scores = *output.featureValue("segments")->multiArrayValue();
                for (std::size_t k = 0; k < frames * 7; ++k) segments.setValue(i * frames * 7 + k, scores.value(k));
            }
            return std::map<std::string, platform::ml::FeatureValue>{{"segments", segments}};
        });
}

}  // namespace

// The two espeak-ng voices, diarized from a file by programs that tell them apart by pitch.
TEST(OfflineDiarizerEndToEnd, TellsTwoSpokenVoicesApartFromAFile) {
    testsupport::TemporaryDirectory folder;
    korvane::OfflineDiarizerModels models;
    models.segmentationModel = batchedSegmentation(diarization::segmentationProgram().load(folder.path()));
    models.fbankModel = diarization::offlineFbankProgram().load(folder.path());
    models.embeddingModel = diarization::offlineEmbeddingProgram().load(folder.path());
    models.pldaRhoModel = offlinetests::pldaRhoBundle().load(folder.path());
    models.pldaPsi.assign(128, 2.0);

    const auto& recording = diarization::conversation();
    const auto wav = folder.path() / "conversation.wav";
    writeWav(wav, recording.samples);
    // The pitch programs flip single frames to the other voice on unvoiced sounds, which splits a
    // turn into pieces that only merge with their own speaker's neighbours; the last turn is under
    // a second long. Shorter pieces are therefore kept than by default.
    korvane::OfflineDiarizerConfig config;
    config.embedding.minSegmentDurationSeconds = 0.3;
    korvane::OfflineDiarizerManager manager(config);
    manager.initialize(models);
    const auto result = manager.process(wav);

    std::vector<korvane::DERSpeakerSegment> hypothesis;
    std::set<std::string> speakers;
    for (const auto& s : result.segments) {
        hypothesis.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
        speakers.insert(s.speakerId);
    }
    const auto der = korvane::DiarizationDER::compute(diarization::referenceTurns(recording), hypothesis, 0.01, 0.5);
    EXPECT_LE(der.der, 0.2) << "confusion " << der.confusion << ", miss " << der.miss << ", false alarm " << der.falseAlarm;
    EXPECT_EQ(speakers.size(), 2u);
}
