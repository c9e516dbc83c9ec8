#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace korvane::Supertonic3Files {

// tts.json, unicode_indexer.json and voice styles are read whole; nothing real comes near this.
inline constexpr std::size_t maximumFileSize = std::size_t{256} << 20;

// The whole file; throws platform::SystemError when it cannot be read or is larger than
// maximumFileSize.
std::string read(const std::filesystem::path& file);

}  // namespace korvane::Supertonic3Files
