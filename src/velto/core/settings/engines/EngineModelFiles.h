#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "velto/core/EnginePreference.h"
#include "velto/core/settings/engines/EngineCatalogue.h"

namespace velto {

// Where each engine's model lives on disk, whether it is there, how large it
// is and its deletion. The on-device engine has none: it is built in.
struct EngineModelFiles {
    // The engine's model folder; nothing for the on-device engine.
    static std::optional<std::filesystem::path> folder(EnginePreference engine);
    // The batch model's files for the 8-bit encoder, or the streaming model's
    // two markers; always for the on-device engine.
    static bool isPresent(EnginePreference engine);
    // builtIn, downloaded with the size in whole mebibytes, or notDownloaded.
    static ModelStatus status(EnginePreference engine);
    // Bytes in the regular files below the folder, hidden ones included;
    // links are not followed. 0 for a folder that cannot be read; entries
    // that cannot be read are left out.
    static std::int64_t directorySize(const std::filesystem::path& folder);
    // Removes the engine's folder with everything in it, and nothing outside
    // it; throws std::filesystem::filesystem_error when that fails.
    static void removeModelFiles(EnginePreference engine);
};

}  // namespace velto
