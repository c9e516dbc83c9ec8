// Transcribes a WAV file with the batch recognizer (Parakeet TDT v3).
//
//   transcribe_file <model-folder> <audio.wav>
//
// <model-folder> is the folder of the v3 model set, "parakeet-tdt-0.6b-v3": the one the package
// downloads to ~/.local/share/Korvane/Models/parakeet-tdt-0.6b-v3, or a copy of it.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "platform/sys/Error.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: transcribe_file <model-folder> <audio.wav>\n";
        return 2;
    }
    fs::path folder = argv[1];
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing "/"
    const fs::path audio = argv[2];
    const auto version = korvane::AsrModelVersion::v3;
    const auto precision = korvane::ParakeetEncoderPrecision::int8;

    // Loading fetches missing model files from the model hub; a wrong folder should be an error
    // here, not a 600 MB download. The set is read from the folder named for its version beside
    // the given one, which is the given one when it has that name.
    const fs::path versionFolder = folder.parent_path() / korvane::folderName(korvane::repo(version));
    if (!fs::is_directory(folder)) {
        std::cerr << "error: model folder " << folder << " does not exist\n";
        return 1;
    }
    if (!korvane::AsrModels::modelsExist(folder, version, precision)) {
        std::cerr << "error: no Parakeet TDT v3 model set in " << versionFolder
                  << " (Preprocessor, Encoder, Decoder and JointDecisionv3 .mlmodelc and parakeet_vocab.json)\n";
        return 1;
    }

    try {
        korvane::AsrManager manager;
        manager.loadModels(korvane::AsrModels::load(folder, std::nullopt, version, precision));
        // Each stream carries its own decoder state; a fresh one per recording.
        korvane::TdtDecoderState decoderState(manager.decoderLayerCount());
        const korvane::ASRResult result = manager.transcribe(audio, decoderState);
        std::cout << result.text << '\n';
        std::cerr << result.duration << " s of audio in " << result.processingTime << " s, confidence " << result.confidence << '\n';
    } catch (const std::exception& error) {
        std::cerr << "error: " << platform::describe(error) << '\n';
        return 1;
    }
    return 0;
}
