#pragma once

#include <filesystem>

namespace korvane::TtsCacheDirectory {

// The synthesis cache folder, ".cache/korvane" in the user's home folder (read at each call),
// created with its missing parents when nothing is there yet, and checked as the package's own
// (CacheFolder::createPrivate). Anything else already at the path, even a plain file, is returned
// as it is. Throws platform::SystemError when the folder cannot be made or is not the user's.
std::filesystem::path ensure();

}  // namespace korvane::TtsCacheDirectory
