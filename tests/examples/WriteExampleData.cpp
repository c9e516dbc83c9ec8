// Writes into <folder>:
//   Korvane/Models/silero-vad/            the tiny voice-activity model (loud chunks are speech)
//   Korvane/Models/parakeet-tdt-0.6b-v3/  a tiny v3 model set that reads the tokens coded in its audio
//   speech.wav                            1 s of silence, 1.5 s of a loud tone, 1 s of silence
//   coded.wav                             "The quick brown fox." coded for the tiny model set
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "korvane/Repo.h"
#include "korvane/shared/AudioFixtures.h"
#include "platform/audio/AudioFile.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/ml/TdtProgramModels.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_example_data <folder>\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        const fs::path models = folder / "Korvane" / "Models";
        testsupport::diarization::writeVadRepository(models / korvane::folderName(korvane::Repo::vad));
        std::vector<float> speech(16000);
        const auto tone = audiofixtures::sine(440, 16000, 24000);
        speech.insert(speech.end(), tone.begin(), tone.end());
        speech.resize(speech.size() + 16000);
        audiofixtures::writeFile(folder / "speech.wav", {speech}, 16000);

        tdttest::writeCodedModelSet(models, {{1, "\u2581The"}, {2, "\u2581quick"}, {3, "\u2581brown"}, {4, "\u2581fox"}, {5, "."}});
        // Coded values are far outside [-1, 1]: only a float file keeps them.
        const auto coded = tdttest::codedRecording({{5, 1}, {12, 2}, {20, 3}, {30, 4}, {40, 5}}, 64000);
        auto file = platform::audio::AudioFile::createForWriting(
            folder / "coded.wav", *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, 16000, 1, false));
        file.write(audiofixtures::buffer({coded}, 16000));
        file.close();
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
