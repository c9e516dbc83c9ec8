#include "korvane/tts/shared/TtsCacheDirectory.h"

#include <system_error>

#include "korvane/CacheFolder.h"
#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"

namespace korvane::TtsCacheDirectory {

std::filesystem::path ensure() {
    namespace fs = std::filesystem;
    const fs::path folder = platform::sys::homeDirectory() / ".cache" / "korvane";
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) return folder;
    CacheFolder::createPrivate(folder);
    return folder;
}

}  // namespace korvane::TtsCacheDirectory
