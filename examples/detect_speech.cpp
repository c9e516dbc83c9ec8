// Prints the stretches of speech the voice-activity detector finds in a WAV file, one per line
// as "<start> s - <end> s".
//
//   detect_speech <korvane-folder> <audio.wav>
//
// <korvane-folder> holds the detector model in Models/silero-vad/, as the package's own data
// folder ~/.local/share/Korvane does once the detector has been downloaded there.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "korvane/ModelNames.h"
#include "korvane/Repo.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/vad/VadManager.h"
#include "platform/sys/Error.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: detect_speech <korvane-folder> <audio.wav>\n";
        return 2;
    }
    const fs::path base = argv[1];
    const fs::path audio = argv[2];

    // The detector fetches a missing model from the model hub; a wrong folder should be an
    // error here, not a download.
    const fs::path model = base / "Models" / korvane::folderName(korvane::Repo::vad) / korvane::ModelNames::VAD::sileroVadFile;
    if (!fs::is_directory(base)) {
        std::cerr << "error: model folder " << base << " does not exist\n";
        return 1;
    }
    if (!fs::exists(model)) {
        std::cerr << "error: no voice-activity model at " << model << '\n';
        return 1;
    }

    try {
        korvane::VadManager detector(korvane::VadConfig::defaultConfig(), base);
        // 16 kHz mono, the rate the detector works at.
        const std::vector<float> samples = korvane::AudioConverter().resampleAudioFile(audio);
        for (const korvane::VadSegment& segment : detector.segmentSpeech(samples, korvane::VadSegmentationConfig::defaultConfig()))
            std::printf("%.3f s - %.3f s\n", segment.startTime, segment.endTime);
    } catch (const std::exception& error) {
        std::cerr << "error: " << platform::describe(error) << '\n';
        return 1;
    }
    return 0;
}
