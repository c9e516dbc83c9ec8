#pragma once

#include <filesystem>

namespace platform::sys {

// The user's home folder ($HOME, else the password database).
std::filesystem::path homeDirectory();

// XDG base folders; a relative or empty variable is ignored, as the XDG rules say.
// dataHome() stands in for the platform's "Application Support".
std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache

// $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temporaryDirectory();

}  // namespace platform::sys
