#pragma once

#include <filesystem>

namespace velto {

// The engine over the package's Nemotron streaming recognizer (1120 ms
// chunks). It also owns where that model lives on disk, which the settings
// window uses to show, test and delete it.
class ParakeetStreamingEngine {
public:
    // <data home>/Korvane/Models/nemotron-streaming/1120ms; nothing on disk is
    // created or examined.
    static std::filesystem::path modelCacheDirectory();
    // Both the model's metadata and its 8-bit encoder exist in that folder;
    // only existence is tested.
    static bool isModelDownloaded();
    // Deletes the folder; when the model still tests as present (the folder
    // could not go), its two marker files go one by one. Never fails.
    static void clearCacheDirectory();
};

}  // namespace velto
