#include "korvane/tts/shared/TtsCacheDirectory.h"

#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"

namespace korvane::TtsCacheDirectory {

std::filesystem::path ensure() {
    namespace fs = std::filesystem;
    const fs::path folder = platform::sys::homeDirectory() / ".cache" / "korvane";
    std::error_code ec;
    if (fs::exists(fs::status(folder, ec))) return folder;
    fs::create_directories(folder, ec);
    if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not create folder", folder);
    return folder;
}

}  // namespace korvane::TtsCacheDirectory
